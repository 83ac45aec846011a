// A JACK audio input for the end-to-end tests that records one output port into a file, each
// block of samples with the absolute frame time of its first sample, and tells the current
// frame time on request, so that a test can place its own actions on the same clock.
//
// Usage: dulcora_AudioCapture CLIENT SOURCE-PORT FILE
// It prints "ready" once SOURCE-PORT is connected. Every line read from stdin is answered with
// the current frame time; the end of stdin or SIGTERM ends the recording.
// FILE holds blocks: frame and sample count (uint32 each), the microsecond time when the cycle
// ran (uint64), then the samples (float32), all in host byte order.
#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct BlockHeader {
    jack_nframes_t frame;
    jack_nframes_t count;
    // JACK's microsecond clock when the cycle ran: the dummy driver's frames fall behind real
    // time on a loaded machine.
    uint64_t usecs;
};

jack_port_t* g_port = nullptr;
jack_ringbuffer_t* g_samples = nullptr;
std::atomic<bool> g_running{true};
std::atomic<bool> g_overrun{false};

int Process(jack_nframes_t frames, void* client) {
    const auto* samples =
        static_cast<const jack_default_audio_sample_t*>(jack_port_get_buffer(g_port, frames));
    const BlockHeader header{jack_last_frame_time(static_cast<jack_client_t*>(client)), frames,
                             jack_get_time()};
    const std::size_t bytes = frames * sizeof *samples;
    if (jack_ringbuffer_write_space(g_samples) < sizeof header + bytes) {
        g_overrun = true;
        return 0;
    }
    jack_ringbuffer_write(g_samples, reinterpret_cast<const char*>(&header), sizeof header);
    jack_ringbuffer_write(g_samples, reinterpret_cast<const char*>(samples), bytes);
    return 0;
}

void Drain(std::FILE* file, std::vector<char>& buffer) {
    const std::size_t available = jack_ringbuffer_read_space(g_samples);
    if (available == 0) {
        return;
    }
    buffer.resize(available);
    jack_ringbuffer_read(g_samples, buffer.data(), available);
    std::fwrite(buffer.data(), 1, available, file);
}

// Reads what stdin holds and answers each complete line; false at the end of stdin.
bool AnswerRequests(jack_client_t* client, std::string& pending) {
    char chunk[256];
    const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
        return false;
    }
    pending.append(chunk, static_cast<std::size_t>(got));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        pending.erase(0, end + 1);
        std::printf("%u\n", jack_frame_time(client));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CLIENT SOURCE-PORT FILE\n", argv[0]);
        return 2;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    jack_status_t status;
    jack_client_t* client = jack_client_open(argv[1], JackNoStartServer, &status);
    if (client == nullptr) {
        std::fprintf(stderr, "cannot connect to the JACK server\n");
        return 1;
    }
    // About twenty seconds of samples, so that a slow disk never loses a block.
    g_samples = jack_ringbuffer_create(4 << 20);
    g_port = jack_port_register(client, "input", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, Process, client);
    std::signal(SIGTERM, [](int) { g_running = false; });
    std::signal(SIGINT, [](int) { g_running = false; });
    if (g_port == nullptr || jack_activate(client) != 0 ||
        jack_connect(client, argv[2], jack_port_name(g_port)) != 0) {
        std::fprintf(stderr, "cannot record %s\n", argv[2]);
        jack_client_close(client);
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("ready\n");
    std::vector<char> buffer;
    std::string pending;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (g_running) {
        if (poll(&input, 1, 2) > 0 && !AnswerRequests(client, pending)) {
            break;
        }
        Drain(file, buffer);
    }
    jack_deactivate(client);
    Drain(file, buffer);
    jack_client_close(client);
    jack_ringbuffer_free(g_samples);
    const bool complete = std::fclose(file) == 0 && !g_overrun;
    if (!complete) {
        std::fprintf(stderr, "the recording is incomplete\n");
    }
    return complete ? 0 : 1;
}
