// A keyboard on JACK for the end-to-end tests: registers CLIENT:out, prints "ready", and sends
// what it reads on stdin, one message a line: "NEW OFFSET HEX...". NEW 1 puts the message into a
// cycle of its own, 0 into the cycle of the message before; OFFSET is its frame in that cycle.
// Each message sent is printed as "sent MICROSECONDS HEX...", the JACK time of its frame. The
// client closes (the keyboard is unplugged) at the end of stdin or on SIGTERM.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Event {
    uint32_t startsCycle;
    uint32_t offset;
    uint32_t size;
    unsigned char bytes[4];
    uint64_t usecs;
};

jack_client_t* g_client = nullptr;
jack_port_t* g_port = nullptr;
jack_ringbuffer_t* g_toSend = nullptr;
jack_ringbuffer_t* g_sent = nullptr;
std::atomic<bool> g_running{true};

int Process(jack_nframes_t frames, void*) {
    void* buffer = jack_port_get_buffer(g_port, frames);
    jack_midi_clear_buffer(buffer);
    const jack_nframes_t start = jack_last_frame_time(g_client);
    bool first = true;
    Event event;
    while (jack_ringbuffer_peek(g_toSend, reinterpret_cast<char*>(&event), sizeof event) ==
           sizeof event) {
        if (event.startsCycle != 0 && !first) {
            break;
        }
        jack_ringbuffer_read_advance(g_toSend, sizeof event);
        first = false;
        const jack_nframes_t offset = std::min<jack_nframes_t>(event.offset, frames - 1);
        jack_midi_event_write(buffer, offset, event.bytes, event.size);
        event.usecs = jack_frames_to_time(g_client, start + offset);
        jack_ringbuffer_write(g_sent, reinterpret_cast<const char*>(&event), sizeof event);
    }
    return 0;
}

void PrintSent() {
    Event event;
    while (jack_ringbuffer_read(g_sent, reinterpret_cast<char*>(&event), sizeof event) ==
           sizeof event) {
        std::printf("sent %llu", static_cast<unsigned long long>(event.usecs));
        for (uint32_t i = 0; i < event.size; ++i) {
            std::printf(" %02x", event.bytes[i]);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "dulcora-keys";
    g_client = jack_client_open(name, JackNoStartServer, nullptr);
    if (g_client == nullptr) {
        std::fprintf(stderr, "cannot connect to the JACK server\n");
        return 1;
    }
    g_toSend = jack_ringbuffer_create(1 << 18);
    g_sent = jack_ringbuffer_create(1 << 18);
    g_port = jack_port_register(g_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(g_client, Process, nullptr);
    std::signal(SIGTERM, [](int) { g_running = false; });
    if (g_port == nullptr || jack_activate(g_client) != 0) {
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("ready\n");
    std::thread printer([] {
        while (g_running) {
            PrintSent();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::string line;
    while (g_running && std::getline(std::cin, line)) {
        std::istringstream words(line);
        Event event{};
        unsigned int value = 0;
        words >> event.startsCycle >> event.offset;
        while (event.size < 3 && words >> std::hex >> value) {
            event.bytes[event.size++] = static_cast<unsigned char>(value);
        }
        if (event.size > 0) {
            jack_ringbuffer_write(g_toSend, reinterpret_cast<const char*>(&event), sizeof event);
        }
    }
    // What is queued goes out before the keyboard is unplugged.
    while (g_running && jack_ringbuffer_read_space(g_toSend) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_running = false;
    printer.join();
    PrintSent();
    jack_client_close(g_client);
    jack_ringbuffer_free(g_toSend);
    jack_ringbuffer_free(g_sent);
    return 0;
}
