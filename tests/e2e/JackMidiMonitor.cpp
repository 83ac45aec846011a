// A JACK MIDI input for the end-to-end tests that prints every event it receives, one line
// each: its time and the bytes in hexadecimal. jack_midi_dump keeps only 127 events per period,
// fewer than Dulcora's start-up burst.
//
// Usage: dulcora_jack_monitor [CLIENT] [--microseconds]; it registers CLIENT:input and prints
// "ready". The time is the event's absolute frame, or with --microseconds JACK's microsecond
// clock when the cycle that delivered it ran, and the event's place in the cycle: the dummy
// driver loses frames against real time when its cycles are short or the machine is loaded.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

struct Event {
    uint64_t time;
    uint32_t size;
    unsigned char bytes[4];
};

jack_port_t* g_port = nullptr;
jack_ringbuffer_t* g_events = nullptr;
std::atomic<bool> g_running{true};
bool g_bMicroseconds = false;

int Process(jack_nframes_t frames, void* client) {
    void* buffer = jack_port_get_buffer(g_port, frames);
    const jack_nframes_t start = jack_last_frame_time(static_cast<jack_client_t*>(client));
    const jack_time_t now = jack_get_time();
    const jack_nframes_t rate = jack_get_sample_rate(static_cast<jack_client_t*>(client));
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t midi;
        if (jack_midi_event_get(&midi, buffer, i) != 0 || midi.size > 4) {
            continue;
        }
        Event event{};
        event.size = static_cast<uint32_t>(midi.size);
        std::memcpy(event.bytes, midi.buffer, midi.size);
        event.time = g_bMicroseconds ? now + static_cast<uint64_t>(midi.time) * 1'000'000 / rate
                                     : static_cast<uint64_t>(start) + midi.time;
        if (jack_ringbuffer_write_space(g_events) >= sizeof event) {
            jack_ringbuffer_write(g_events, reinterpret_cast<const char*>(&event), sizeof event);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "dulcora-monitor";
    g_bMicroseconds = argc > 2 && std::strcmp(argv[2], "--microseconds") == 0;
    jack_status_t status;
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "cannot connect to the JACK server\n");
        return 1;
    }
    g_events = jack_ringbuffer_create(1 << 20);
    g_port = jack_port_register(client, "input", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, Process, client);
    std::signal(SIGTERM, [](int) { g_running = false; });
    std::signal(SIGINT, [](int) { g_running = false; });
    if (g_port == nullptr || jack_activate(client) != 0) {
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("ready\n");
    while (g_running) {
        Event event;
        while (jack_ringbuffer_read_space(g_events) >= sizeof event) {
            jack_ringbuffer_read(g_events, reinterpret_cast<char*>(&event), sizeof event);
            std::printf("%llu", static_cast<unsigned long long>(event.time));
            for (uint32_t i = 0; i < event.size; ++i) {
                std::printf(" %02x", event.bytes[i]);
            }
            std::printf("\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    jack_client_close(client);
    jack_ringbuffer_free(g_events);
    return 0;
}
