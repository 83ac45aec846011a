/*
 * Answers questions about the JACK server: whether it runs, which MIDI ports it has, how its clock
 * relates to the steady clock, and when a new connection has taken hold. Some functions work on
 * the caller's client; IsJackServerRunning and the listing without a client open a probe for the
 * one question. Without a server, that listing is empty, just as with a server that has no
 * matching ports.
 */
#include "midi/JackServer.h"
#include "midi/SteadyTime.h"

#include <jack/jack.h>

#include <chrono>
#include <limits>
#include <thread>

namespace {

// A short-lived client for questions about the server, which never starts one.
CJackClient OpenProbe() {
    return CJackClient::Open("Dulcora probe");
}

constexpr int kPeriodsToSettle = 3;

} // namespace

// JACK's microseconds and the steady clock run on different kernel clocks. A thread preempted
// between the two reads would shift the difference, so the closest of a few pairs counts.
int64_t SteadyMinusJackNanoseconds() {
    constexpr int kTries = 3;
    constexpr int64_t kCloseEnoughNs = 20'000;
    int64_t difference = 0;
    int64_t closest = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < kTries && closest > kCloseEnoughNs; ++i) {
        const int64_t before = SteadyNanoseconds();
        const auto jack = static_cast<int64_t>(jack_get_time()) * 1000;
        const int64_t after = SteadyNanoseconds();
        if (after - before < closest) {
            closest = after - before;
            // Takes JACK's reading as made midway: before 5,000,000, after 5,010,000 and JACK
            // 3,000,000 give 2,005,000, wrong by about half the gap at most. Adding the result to
            // a JACK time in nanoseconds gives steady time.
            difference = before + (after - before) / 2 - jack;
        }
    }
    return difference;
}

bool IsJackServerRunning() {
    return OpenProbe() != nullptr;
}

bool IsJackClientConnected(jack_client_t* client) {
    // The client's handle stays non-null after its server has gone, so the server is asked for the
    // client's own name; no answer means it is cut off.
    char* uuid = jack_get_uuid_for_client_name(client, jack_get_client_name(client));
    const bool connected = uuid != nullptr;
    jack_free(uuid);
    return connected;
}

int CountJackConnections(jack_client_t* client, const std::string& port) {
    jack_port_t* handle = jack_port_by_name(client, port.c_str());
    return handle != nullptr ? jack_port_connected(handle) : 0;
}

void WaitForNewJackConnection(jack_client_t* client, const std::string& port,
                              int connectionsBefore) {
    jack_port_t* handle = jack_port_by_name(client, port.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // connectionsBefore must be counted before connecting, or the loop runs its full second. After
    // that second, or for a missing port, the function goes on without telling the caller.
    while (handle != nullptr && jack_port_connected(handle) <= connectionsBefore &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double period = static_cast<double>(jack_get_buffer_size(client)) /
                          static_cast<double>(jack_get_sample_rate(client));
    // With 1024 frames at 48,000 Hz a period is 21.3 ms, so this sleeps 64 ms.
    std::this_thread::sleep_for(std::chrono::duration<double>(kPeriodsToSettle * period));
}

std::vector<std::string> ListJackMidiPorts(jack_client_t* client, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
        // Copied into strings because the array is freed below; it is null when nothing matches.
        names.emplace_back(*port);
    }
    jack_free(static_cast<void*>(ports));
    return names;
}

std::vector<std::string> ListJackMidiPorts(unsigned long flags) {
    const CJackClient probe = OpenProbe();
    if (probe == nullptr) {
        return {};
    }
    return ListJackMidiPorts(probe.get(), flags);
}
