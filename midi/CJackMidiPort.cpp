#include "midi/CJackMidiPort.h"

#include "midi/JackServer.h"
#include "midi/MidiNumbers.h"
#include "midi/ShortMessage.h"
#include "midi/SteadyTime.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace MidiNumbers;

constexpr const char* kPortName = "MIDI Out";
// How long closing waits for what is queued to leave.
constexpr auto kFlushTimeout = std::chrono::milliseconds(200);

} // namespace

std::unique_ptr<CJackMidiPort> CJackMidiPort::Open(const std::string& target, JackClient client) {
    if (client == nullptr) {
        client.reset(OpenJackClient(kClientName));
    }
    if (client == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CJackMidiPort> port(new CJackMidiPort(std::move(client)));
    jack_client_t* const own = port->m_pClient.get();
    port->m_pPort = jack_port_register(own, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port->m_pPort == nullptr || !port->m_queue.IsValid() ||
        jack_set_process_callback(own, Process, port.get()) != 0) {
        return nullptr;
    }
    jack_on_shutdown(own, OnShutdown, port.get());
    const int connectionsBefore = CountJackConnections(own, target);
    if (jack_activate(own) != 0 ||
        jack_connect(own, jack_port_name(port->m_pPort), target.c_str()) != 0) {
        return nullptr;
    }
    // JACK drops what is written before a new connection carries data: the start-up state of
    // the channels would be lost.
    WaitForNewJackConnection(own, target, connectionsBefore);
    return port;
}

CJackMidiPort::CJackMidiPort(JackClient client) : m_pClient(std::move(client)) {}

CJackMidiPort::~CJackMidiPort() {
    const auto deadline = std::chrono::steady_clock::now() + kFlushTimeout;
    while (!m_bServerGone && !m_queue.IsDrained() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last cycle's events reach the connected port within that cycle.
    if (!m_bServerGone) {
        const double period = static_cast<double>(jack_get_buffer_size(m_pClient.get())) /
                              static_cast<double>(jack_get_sample_rate(m_pClient.get()));
        std::this_thread::sleep_for(std::chrono::duration<double>(period));
    }
    // The process callback stops before the queue it reads goes.
    m_pClient.reset();
}

void CJackMidiPort::SendShortMsg(uint32_t word) {
    if (!m_bServerGone) {
        m_queue.Send(word);
    }
}

void CJackMidiPort::SendShortMsgAt(uint32_t word, int64_t due) {
    if (!m_bServerGone) {
        m_queue.SendAt(word, due);
    }
}

void CJackMidiPort::WithdrawPending() {
    if (!m_bServerGone) {
        m_queue.Withdraw();
    }
}

void CJackMidiPort::Reset() {
    for (uint32_t channel = 0; channel < 16; ++channel) {
        const uint32_t status = static_cast<uint32_t>(kControlChange) + channel;
        SendShortMsg(status | kAllNotesOff << 8);
        SendShortMsg(status | kAllSoundOff << 8);
    }
}

int64_t CJackMidiPort::LookAhead() const {
    const auto rate = static_cast<int64_t>(jack_get_sample_rate(m_pClient.get()));
    const auto period = static_cast<int64_t>(jack_get_buffer_size(m_pClient.get()));
    return (rate > 0 ? period * 1'000'000'000 / rate : 0) + kSenderLateWakeNs;
}

int CJackMidiPort::Process(jack_nframes_t frames, void* self) {
    auto& port = *static_cast<CJackMidiPort*>(self);
    void* buffer = jack_port_get_buffer(port.m_pPort, frames);
    jack_midi_clear_buffer(buffer);
    // Frames count from when this cycle began, told from when it runs, on the clock the times
    // were given in. JACK's own time of a cycle is a filtered estimate that lags tens of
    // milliseconds behind a driver that ran late, and a message placed by it was held that long.
    const auto rate = std::max<int64_t>(jack_get_sample_rate(port.m_pClient.get()), 1);
    const int64_t cycleNs = static_cast<int64_t>(frames) * 1'000'000'000 / rate;
    const int64_t start = port.m_cycleClock.Start(SteadyNanoseconds(), cycleNs);
    jack_nframes_t last = 0;
    port.m_queue.PlayUntil(start + cycleNs, [&](const CTimedMessageQueue::Message& message) {
        const int64_t ahead = message.atOnce ? 0 : message.due - start;
        auto at = ahead > 0 ? static_cast<jack_nframes_t>(ahead * rate / 1'000'000'000) : 0;
        // Events of a cycle go in order of their frames; one already late goes first.
        at = std::max(at, last);
        const ShortMessage bytes = ShortMessage::FromWord(message.word);
        if (bytes.size > 0 &&
            jack_midi_event_write(buffer, at, bytes.bytes.data(), bytes.size) != 0) {
            return false;
        }
        last = at;
        return true;
    });
    return 0;
}

void CJackMidiPort::OnShutdown(void* self) {
    static_cast<CJackMidiPort*>(self)->m_bServerGone = true;
}
