#include "midi/CJackMidiInput.h"

#include <jack/midiport.h>

#include <chrono>

namespace {

constexpr const char* kClientName = "Dulcora In";
constexpr const char* kPortName = "MIDI In";
// A burst of a thousand messages and more while the user-interface thread is busy.
constexpr int kQueueCapacity = 8192;

void Silent(const char*) {}

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<CJackMidiInput> CJackMidiInput::Open(const std::string& source,
                                                     int wakeDescriptor) {
    // libjack reports a missing server on stderr; here it is an answer.
    const auto previousError = jack_error_callback;
    jack_set_error_function(Silent);
    jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, nullptr);
    jack_set_error_function(previousError);
    if (client == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CJackMidiInput> input(new CJackMidiInput(client, source, wakeDescriptor));
    input->m_pPort =
        jack_port_register(client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (input->m_pPort == nullptr || jack_set_process_callback(client, Process, input.get()) != 0 ||
        jack_set_port_registration_callback(client, OnPortRegistration, input.get()) != 0) {
        return nullptr;
    }
    jack_on_shutdown(client, OnShutdown, input.get());
    if (jack_activate(client) != 0 ||
        jack_connect(client, source.c_str(), jack_port_name(input->m_pPort)) != 0) {
        return nullptr;
    }
    return input;
}

CJackMidiInput::CJackMidiInput(jack_client_t* client, std::string source, int wakeDescriptor)
    : m_pClient(client), m_source(std::move(source)), m_queue(kQueueCapacity, wakeDescriptor) {}

CJackMidiInput::~CJackMidiInput() {
    jack_client_close(m_pClient);
}

int CJackMidiInput::Process(jack_nframes_t frames, void* self) {
    auto& input = *static_cast<CJackMidiInput*>(self);
    void* buffer = jack_port_get_buffer(input.m_pPort, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    if (count == 0) {
        return 0;
    }
    // JACK's microseconds and the steady clock run on different kernel clocks; read together
    // once a cycle, their difference carries a frame's time over to the sequencer's clock.
    const int64_t steadyNow = SteadyNanoseconds();
    const auto jackNow = static_cast<int64_t>(jack_get_time());
    const int64_t offset = steadyNow - jackNow * 1000;
    const jack_nframes_t start = jack_last_frame_time(input.m_pClient);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3 ||
            event.buffer[0] < 0x80 || event.buffer[0] >= 0xF0) {
            continue;
        }
        MidiInputMessage message;
        const auto usecs =
            static_cast<int64_t>(jack_frames_to_time(input.m_pClient, start + event.time));
        message.counter = usecs * 1000 + offset;
        message.size = static_cast<uint8_t>(event.size);
        for (std::size_t b = 0; b < event.size; ++b) {
            message.bytes[b] = event.buffer[b];
        }
        input.m_queue.Push(message);
    }
    input.m_queue.Wake();
    return 0;
}

void CJackMidiInput::OnPortRegistration(jack_port_id_t, int registered, void* self) {
    if (registered == 0) {
        auto& input = *static_cast<CJackMidiInput*>(self);
        input.m_bPortsChanged = true;
        input.m_queue.Wake();
    }
}

void CJackMidiInput::OnShutdown(void* self) {
    auto& input = *static_cast<CJackMidiInput*>(self);
    input.m_bServerGone = true;
    input.m_queue.Wake();
}

bool CJackMidiInput::Read(MidiInputMessage& message) {
    return m_queue.Pop(message);
}

bool CJackMidiInput::IsLost() {
    if (m_bServerGone) {
        return true;
    }
    // A port of the source's client may go while the source itself stays.
    if (m_bPortsChanged.exchange(false)) {
        m_bLost = jack_port_by_name(m_pClient, m_source.c_str()) == nullptr ||
                  jack_port_connected_to(m_pPort, m_source.c_str()) == 0;
    }
    return m_bLost;
}
