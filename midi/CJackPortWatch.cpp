#include "midi/CJackPortWatch.h"

#include "midi/CSystemMidiInput.h"
#include "midi/JackServer.h"

#include <cstdint>
#include <unistd.h>

namespace {

// Not "Dulcora In": the input's own client takes that name once the port is there.
constexpr const char* kClientName = "Dulcora Watch";

} // namespace

std::unique_ptr<CJackPortWatch> CJackPortWatch::Open(int wakeDescriptor) {
    jack_client_t* client = OpenJackClient(kClientName);
    if (client == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CJackPortWatch> watch(new CJackPortWatch(client, wakeDescriptor));
    if (jack_set_port_registration_callback(client, OnRegistration, watch.get()) != 0) {
        return nullptr;
    }
    jack_on_info_shutdown(client, OnShutdown, watch.get());
    // Only an active client is told of the graph's changes.
    if (jack_activate(client) != 0) {
        return nullptr;
    }
    return watch;
}

CJackPortWatch::CJackPortWatch(jack_client_t* client, int wakeDescriptor)
    : m_pClient(client), m_wakeDescriptor(wakeDescriptor) {}

CJackPortWatch::~CJackPortWatch() {
    jack_client_close(m_pClient);
}

std::vector<std::string> CJackPortWatch::ListPorts() {
    if (m_bServerGone) {
        return {};
    }
    return ListJackMidiPorts(m_pClient, JackPortIsOutput);
}

void CJackPortWatch::OnRegistration(jack_port_id_t id, int registered, void* self) {
    auto& watch = *static_cast<CJackPortWatch*>(self);
    if (registered == 0) {
        return;
    }
    // Dulcora's own ports are never an input: the input's own port, registered by an open that
    // then failed, would else make the next open at once, and so on.
    jack_port_t* port = jack_port_by_id(watch.m_pClient, id);
    if (port == nullptr || CSystemMidiInput::IsOwnPort(jack_port_name(port))) {
        return;
    }
    watch.m_bChanged = true;
    watch.Wake();
}

void CJackPortWatch::OnShutdown(jack_status_t, const char*, void* self) {
    auto& watch = *static_cast<CJackPortWatch*>(self);
    watch.m_bServerGone = true;
    watch.Wake();
}

void CJackPortWatch::Wake() const {
    if (m_wakeDescriptor >= 0) {
        const uint64_t one = 1;
        // A full counter is already readable: nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
    }
}
