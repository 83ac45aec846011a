/*
 * Opens a JACK client inside the registry's turn and keeps two handles on it: the shared entry,
 * which knows whether it is still open, and the raw pointer. The registry may close the client on
 * a later opening, and the raw pointer does not change then. So other threads ask the entry,
 * through CUse, before they touch it.
 */
#include "midi/CJackClient.h"

#include <mutex>

namespace {

void Silent(const char*) {}

jack_client_t* OpenQuietly(const char* name) {
    // libjack's handlers are the process's; openings take turns in the registry.
    const auto previousError = jack_error_callback;
    const auto previousInfo = jack_info_callback;
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    jack_client_t* client = jack_client_open(name, JackNoStartServer, nullptr);
    jack_set_error_function(previousError);
    jack_set_info_function(previousInfo);
    return client;
}

} // namespace

CJackClient::CUse::CUse(CJackClients::CEntry* entry, jack_client_t* client) {
    if (entry == nullptr) {
        return;
    }
    bool open = false;
    // The lock stays held as long as this object lives, even when the client turns out closed;
    // closing needs the same mutex and waits.
    m_lock = entry->Hold(open);
    m_pClient = open ? client : nullptr;
}

CJackClient CJackClient::Open(const char* name, std::function<void()> stopped) {
    CJackClient opened;
    opened.m_pEntry = CJackClients::Open(
        [&](CJackClients::CEntry& entry) -> std::function<void()> {
            jack_client_t* client = OpenQuietly(name);
            if (client == nullptr) {
                // An empty closer makes the registry return no entry, so both handles stay null.
                return {};
            }
            // Before any other client may open: libjack frees this one on the next opening once
            // its server has stopped, and the registry must have heard of it first.
            jack_on_info_shutdown(client, OnShutdown, &entry);
            opened.m_pClient = client;
            return [client] { jack_client_close(client); };
        },
        std::move(stopped));
    return opened;
}

CJackClient::CJackClient(CJackClient&& other) noexcept
    : m_pEntry(std::move(other.m_pEntry)), m_pClient(other.m_pClient) {
    other.m_pClient = nullptr;
}

CJackClient& CJackClient::operator=(CJackClient&& other) noexcept {
    if (this != &other) {
        reset();
        m_pEntry = std::move(other.m_pEntry);
        m_pClient = other.m_pClient;
        other.m_pClient = nullptr;
    }
    return *this;
}

void CJackClient::SetStopped(std::function<void()> stopped) {
    if (m_pEntry != nullptr) {
        m_pEntry->SetTold(std::move(stopped));
    }
}

void CJackClient::reset() {
    if (m_pEntry != nullptr) {
        // Waits for the registry's lock and for any CUse, so a thread holding a CUse of this
        // client must drop it first.
        m_pEntry->Close();
        m_pEntry.reset();
    }
    m_pClient = nullptr;
}

void CJackClient::OnShutdown(jack_status_t /*code*/, const char* /*reason*/, void* entry) {
    // Flag first: an opening that follows the telling then already closes the dead clients.
    CJackClients::ServerStopped();
    static_cast<CJackClients::CEntry*>(entry)->Tell();
}
