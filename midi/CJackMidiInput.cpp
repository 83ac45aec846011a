#include "midi/CJackMidiInput.h"

#include "midi/JackServer.h"

#include <jack/midiport.h>

#include <algorithm>

namespace {

constexpr const char* kClientName = "Dulcora In";
constexpr const char* kPortName = "MIDI In";
// A burst of a thousand messages and more while the user-interface thread is busy.
constexpr int kQueueCapacity = 8192;

} // namespace

std::unique_ptr<CJackMidiInput> CJackMidiInput::Open(const std::string& source,
                                                     int wakeDescriptor) {
    std::unique_ptr<CJackMidiInput> input(new CJackMidiInput(source, wakeDescriptor));
    input->m_client =
        CJackClient::Open(kClientName, [raw = input.get()] { raw->OnServerStopped(); });
    jack_client_t* client = input->m_client.get();
    if (client == nullptr) {
        return nullptr;
    }
    input->m_pPort =
        jack_port_register(client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (input->m_pPort == nullptr || jack_set_process_callback(client, Process, input.get()) != 0 ||
        jack_set_port_connect_callback(client, OnPortConnect, input.get()) != 0) {
        return nullptr;
    }
    if (jack_activate(client) != 0 ||
        jack_connect(client, source.c_str(), jack_port_name(input->m_pPort)) != 0) {
        return nullptr;
    }
    return input;
}

CJackMidiInput::CJackMidiInput(std::string source, int wakeDescriptor)
    : m_source(std::move(source)), m_queue(kQueueCapacity, wakeDescriptor) {}

CJackMidiInput::~CJackMidiInput() {
    // The process callback stops before the queue it fills goes.
    m_client.reset();
}

int CJackMidiInput::Process(jack_nframes_t frames, void* self) {
    auto& input = *static_cast<CJackMidiInput*>(self);
    input.m_nCycles.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(input.m_pPort, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    if (count == 0) {
        return 0;
    }
    // Read together once a cycle, the clocks' difference carries a frame's time over to the
    // sequencer's clock.
    const int64_t offset = SteadyMinusJackNanoseconds();
    const jack_nframes_t start = jack_last_frame_time(input.m_client.get());
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 3 ||
            event.buffer[0] < 0x80 || event.buffer[0] >= 0xF0) {
            continue;
        }
        MidiInputMessage message;
        const auto usecs =
            static_cast<int64_t>(jack_frames_to_time(input.m_client.get(), start + event.time));
        // The two clocks are read a few microseconds apart, differently each cycle: the last
        // event of one cycle could else be stamped after the first of the next.
        message.counter = std::max(usecs * 1000 + offset, input.m_nLastCounter);
        input.m_nLastCounter = message.counter;
        message.size = static_cast<uint8_t>(event.size);
        for (std::size_t b = 0; b < event.size; ++b) {
            message.bytes[b] = event.buffer[b];
        }
        input.m_queue.Push(message);
    }
    input.m_queue.Wake();
    return 0;
}

void CJackMidiInput::OnPortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self) {
    // Told by the server itself: the graph that clients read changes only at the next cycle, so
    // asking it whether the source is still connected can answer with the old connection.
    // Another program's connection to the port coming and going is no loss: only the chosen
    // source's.
    auto& input = *static_cast<CJackMidiInput*>(self);
    if (connected != 0) {
        return;
    }
    jack_port_t* from = jack_port_by_id(input.m_client.get(), a);
    jack_port_t* to = jack_port_by_id(input.m_client.get(), b);
    const auto isSource = [&](jack_port_t* port) {
        return port != nullptr && input.m_source == jack_port_name(port);
    };
    if ((to == input.m_pPort && isSource(from)) || (from == input.m_pPort && isSource(to))) {
        input.m_bDisconnected = true;
        input.m_queue.Wake();
    }
}

void CJackMidiInput::OnServerStopped() {
    m_bServerGone = true;
    m_queue.Wake();
}

bool CJackMidiInput::Read(MidiInputMessage& message) {
    return m_queue.Pop(message);
}

bool CJackMidiInput::IsLost() {
    return m_bServerGone || m_bDisconnected || IsStalled();
}

bool CJackMidiInput::IsStalled() {
    // libjack keeps one table of the clients' wake-ups for all the clients of a process. Another
    // client of ours that hears late (on a busy machine) of another program's client going can
    // drop the entry of the number the input has just taken over from that client: the server
    // goes on triggering the input, which never wakes again, connected and deaf. The watch
    // closes before the input opens for that reason; a new client mends what is left.
    const CJackClient::CUse use = m_client.Use();
    if (use.get() == nullptr) {
        return true;
    }
    const jack_nframes_t now = jack_frame_time(use.get());
    const uint64_t cycles = m_nCycles.load(std::memory_order_relaxed);
    if (cycles != m_nCyclesSeen || m_nFrameSeen == 0) {
        m_nCyclesSeen = cycles;
        m_nFrameSeen = now;
        return false;
    }
    // Counted in the server's frames, so that a server held up itself is not taken for it.
    return now - m_nFrameSeen > 2 * jack_get_sample_rate(use.get());
}
