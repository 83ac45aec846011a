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
    std::unique_ptr<CJackPortWatch> watch(new CJackPortWatch(wakeDescriptor));
    watch->m_client =
        CJackClient::Open(kClientName, [raw = watch.get()] { raw->OnServerStopped(); });
    jack_client_t* client = watch->m_client.get();
    if (client == nullptr ||
        jack_set_port_registration_callback(client, OnRegistration, watch.get()) != 0) {
        return nullptr;
    }
    // Only an active client is told of the graph's changes.
    if (jack_activate(client) != 0) {
        return nullptr;
    }
    return watch;
}

CJackPortWatch::CJackPortWatch(int wakeDescriptor) : m_wakeDescriptor(wakeDescriptor) {}

CJackPortWatch::~CJackPortWatch() {
    // Its callbacks end before the watch they tell goes.
    m_client.reset();
}

std::vector<std::string> CJackPortWatch::ListPorts() {
    const CJackClient::CUse use = m_client.Use();
    if (m_bServerGone || use.get() == nullptr) {
        return {};
    }
    return ListJackMidiPorts(use.get(), JackPortIsOutput);
}

void CJackPortWatch::OnRegistration(jack_port_id_t id, int registered, void* self) {
    auto& watch = *static_cast<CJackPortWatch*>(self);
    if (registered == 0) {
        return;
    }
    // Dulcora's own ports are never an input: the input's own port, registered by an open that
    // then failed, would else make the next open at once, and so on.
    jack_port_t* port = jack_port_by_id(watch.m_client.get(), id);
    if (port == nullptr || CSystemMidiInput::IsOwnPort(jack_port_name(port))) {
        return;
    }
    watch.m_bChanged = true;
    watch.Wake();
}

void CJackPortWatch::OnServerStopped() {
    m_bServerGone = true;
    Wake();
}

void CJackPortWatch::Wake() const {
    if (m_wakeDescriptor >= 0) {
        const uint64_t one = 1;
        // A full counter is already readable: nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
    }
}
