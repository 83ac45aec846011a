#include "midi/JackServer.h"

#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace {

void Silent(const char*) {}

// A short-lived client for questions about the server, which never starts one.
class CJackProbe {
public:
    CJackProbe() {
        // libjack reports a missing server as an error on stderr; here it is an answer.
        const auto previousError = jack_error_callback;
        const auto previousInfo = jack_info_callback;
        jack_set_error_function(Silent);
        jack_set_info_function(Silent);
        m_pClient = jack_client_open("Dulcora probe", JackNoStartServer, nullptr);
        jack_set_error_function(previousError);
        jack_set_info_function(previousInfo);
    }
    ~CJackProbe() {
        if (m_pClient != nullptr) {
            jack_client_close(m_pClient);
        }
    }
    CJackProbe(const CJackProbe&) = delete;
    CJackProbe& operator=(const CJackProbe&) = delete;

    jack_client_t* Client() const { return m_pClient; }

private:
    jack_client_t* m_pClient = nullptr;
};

constexpr int kPeriodsToSettle = 3;

} // namespace

bool IsJackServerRunning() {
    return CJackProbe().Client() != nullptr;
}

int CountJackConnections(const std::string& port) {
    CJackProbe probe;
    if (probe.Client() == nullptr) {
        return 0;
    }
    jack_port_t* handle = jack_port_by_name(probe.Client(), port.c_str());
    return handle != nullptr ? jack_port_connected(handle) : 0;
}

void WaitForNewJackConnection(const std::string& port, int connectionsBefore) {
    CJackProbe probe;
    if (probe.Client() == nullptr) {
        return;
    }
    jack_port_t* handle = jack_port_by_name(probe.Client(), port.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (handle != nullptr && jack_port_connected(handle) <= connectionsBefore &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double period = static_cast<double>(jack_get_buffer_size(probe.Client())) /
                          static_cast<double>(jack_get_sample_rate(probe.Client()));
    std::this_thread::sleep_for(std::chrono::duration<double>(kPeriodsToSettle * period));
}

std::vector<std::string> ListJackMidiPorts(unsigned long flags) {
    std::vector<std::string> names;
    CJackProbe probe;
    if (probe.Client() == nullptr) {
        return names;
    }
    const char** ports = jack_get_ports(probe.Client(), nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
        names.emplace_back(*port);
    }
    jack_free(static_cast<void*>(ports));
    return names;
}
