#include "midi/CJackMidiPort.h"

#include "midi/JackServer.h"
#include "midi/MidiNumbers.h"
#include "midi/ShortMessage.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace MidiNumbers;

constexpr const char* kClientName = "Dulcora";
constexpr const char* kPortName = "MIDI Out";
constexpr int kControllerAllSoundOff = 120;
constexpr int kControllerAllNotesOff = 123;
// Thousands of messages: a panic and more while the server is slow to take them.
constexpr std::size_t kQueueBytes = 1 << 17;
// What the sender may wake late by, beyond the period that a message must be ahead: a few
// milliseconds on a machine whose every core is busy.
constexpr int64_t kLateWakeMarginNs = 8'000'000;
// How long closing waits for what is queued to leave.
constexpr auto kFlushTimeout = std::chrono::milliseconds(200);

int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What ends a sound: kept when what is ahead is withdrawn.
bool IsRelease(uint32_t word) {
    const int kind = static_cast<int>(word & 0xF0);
    const int data1 = static_cast<int>(word >> 8 & 0x7F);
    const int data2 = static_cast<int>(word >> 16 & 0x7F);
    if (kind == kNoteOff || (kind == kNoteOn && data2 == 0)) {
        return true;
    }
    return kind == kControlChange &&
           ((data1 == kSustain && data2 < 64) || data1 == kControllerAllSoundOff ||
            data1 == kControllerAllNotesOff);
}

} // namespace

std::unique_ptr<CJackMidiPort> CJackMidiPort::Open(const std::string& target) {
    jack_client_t* client = OpenJackClient(kClientName);
    if (client == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CJackMidiPort> port(new CJackMidiPort(client));
    port->m_pPort =
        jack_port_register(client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (port->m_pPort == nullptr || port->m_pSent == nullptr ||
        jack_set_process_callback(client, Process, port.get()) != 0) {
        return nullptr;
    }
    jack_on_shutdown(client, OnShutdown, port.get());
    const int connectionsBefore = CountJackConnections(target);
    if (jack_activate(client) != 0 ||
        jack_connect(client, jack_port_name(port->m_pPort), target.c_str()) != 0) {
        return nullptr;
    }
    // JACK drops what is written before a new connection carries data: the start-up state of
    // the channels would be lost.
    WaitForNewJackConnection(target, connectionsBefore);
    return port;
}

CJackMidiPort::CJackMidiPort(jack_client_t* client)
    : m_pClient(client), m_pSent(jack_ringbuffer_create(kQueueBytes)) {}

CJackMidiPort::~CJackMidiPort() {
    const auto deadline = std::chrono::steady_clock::now() + kFlushTimeout;
    while (!m_bServerGone && m_nWritten.load() != m_nSent.load() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last cycle's events reach the connected port within that cycle.
    if (!m_bServerGone) {
        const double period = static_cast<double>(jack_get_buffer_size(m_pClient)) /
                              static_cast<double>(jack_get_sample_rate(m_pClient));
        std::this_thread::sleep_for(std::chrono::duration<double>(period));
    }
    jack_client_close(m_pClient);
    if (m_pSent != nullptr) {
        jack_ringbuffer_free(m_pSent);
    }
}

void CJackMidiPort::SendShortMsg(uint32_t word) {
    Push({SteadyNow(), word, true, false});
}

void CJackMidiPort::SendShortMsgAt(uint32_t word, int64_t due) {
    Push({due, word, false, false});
}

void CJackMidiPort::WithdrawPending() {
    Push({SteadyNow(), 0, true, true});
}

void CJackMidiPort::Reset() {
    for (uint32_t channel = 0; channel < 16; ++channel) {
        const uint32_t status = static_cast<uint32_t>(kControlChange) + channel;
        SendShortMsg(status | kControllerAllNotesOff << 8);
        SendShortMsg(status | kControllerAllSoundOff << 8);
    }
}

int64_t CJackMidiPort::LookAhead() const {
    const auto rate = static_cast<int64_t>(jack_get_sample_rate(m_pClient));
    const auto period = static_cast<int64_t>(jack_get_buffer_size(m_pClient));
    return (rate > 0 ? period * 1'000'000'000 / rate : 0) + kLateWakeMarginNs;
}

void CJackMidiPort::Push(const Message& message) {
    if (m_bServerGone || jack_ringbuffer_write_space(m_pSent) < sizeof message) {
        return;
    }
    jack_ringbuffer_write(m_pSent, reinterpret_cast<const char*>(&message), sizeof message);
    ++m_nSent;
}

int CJackMidiPort::Process(jack_nframes_t frames, void* self) {
    auto& port = *static_cast<CJackMidiPort*>(self);
    void* buffer = jack_port_get_buffer(port.m_pPort, frames);
    jack_midi_clear_buffer(buffer);
    port.TakeSent();
    if (port.m_nWaiting == 0) {
        return 0;
    }
    // Frames count from when this cycle runs, on the clock the times were given in. JACK's own
    // time of a cycle is a filtered estimate that lags tens of milliseconds behind a driver that
    // ran late, and a message placed by it was held that long.
    const int64_t now = SteadyNow();
    const auto rate = static_cast<int64_t>(jack_get_sample_rate(port.m_pClient));
    const int64_t cycleNs =
        static_cast<int64_t>(frames) * 1'000'000'000 / std::max<int64_t>(rate, 1);
    jack_nframes_t last = 0;
    std::size_t done = 0;
    for (; done < port.m_nWaiting; ++done) {
        const Message& message = port.m_waiting[done];
        jack_nframes_t at = 0;
        if (!message.atOnce) {
            const int64_t ahead = message.due - now;
            if (ahead >= cycleNs) {
                break;
            }
            at = ahead > 0 ? static_cast<jack_nframes_t>(ahead * rate / 1'000'000'000) : 0;
        }
        // Events of a cycle go in order of their frames; one already late goes first.
        at = std::max(at, last);
        const ShortMessage bytes = ShortMessage::FromWord(message.word);
        if (bytes.size > 0 &&
            jack_midi_event_write(buffer, at, bytes.bytes.data(), bytes.size) != 0) {
            break;
        }
        last = at;
    }
    std::move(port.m_waiting.begin() + static_cast<std::ptrdiff_t>(done),
              port.m_waiting.begin() + static_cast<std::ptrdiff_t>(port.m_nWaiting),
              port.m_waiting.begin());
    port.m_nWaiting -= done;
    port.m_nWritten += done;
    return 0;
}

void CJackMidiPort::TakeSent() {
    Message message;
    while (m_nWaiting < m_waiting.size() &&
           jack_ringbuffer_read(m_pSent, reinterpret_cast<char*>(&message), sizeof message) ==
               sizeof message) {
        if (message.withdraw) {
            Withdraw();
            ++m_nWritten;
        } else {
            Insert(message);
        }
    }
}

void CJackMidiPort::Withdraw() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_nWaiting; ++i) {
        Message message = m_waiting[i];
        if (message.atOnce || IsRelease(message.word)) {
            message.atOnce = true;
            m_waiting[kept++] = message;
        } else {
            ++m_nWritten;
        }
    }
    m_nWaiting = kept;
}

void CJackMidiPort::Insert(const Message& message) {
    // After everything due at the same time or before: messages come mostly in time order.
    std::size_t at = m_nWaiting;
    while (at > 0 && m_waiting[at - 1].due > message.due && !m_waiting[at - 1].atOnce) {
        --at;
    }
    std::move_backward(m_waiting.begin() + static_cast<std::ptrdiff_t>(at),
                       m_waiting.begin() + static_cast<std::ptrdiff_t>(m_nWaiting),
                       m_waiting.begin() + static_cast<std::ptrdiff_t>(m_nWaiting) + 1);
    m_waiting[at] = message;
    ++m_nWaiting;
}

void CJackMidiPort::OnShutdown(void* self) {
    static_cast<CJackMidiPort*>(self)->m_bServerGone = true;
}
