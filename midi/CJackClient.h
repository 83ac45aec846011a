#pragma once

#include "midi/CJackClients.h"

#include <jack/jack.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

/// One of Dulcora's JACK clients, opened and closed through CJackClients: it leaves the server
/// when it goes, unless it was closed already because its server stopped.
class CJackClient {
public:
    /// The client while it is in use: the registry does not close it meanwhile. nullptr once
    /// it was closed.
    class CUse {
    public:
        explicit CUse(CJackClients::CEntry* entry, jack_client_t* client);
        jack_client_t* get() const { return m_pClient; }

    private:
        std::unique_lock<std::mutex> m_lock;
        jack_client_t* m_pClient = nullptr;
    };

    CJackClient() = default;
    /// A client of the running server under `name` (or a numbered variant of it), without
    /// starting a server and without libjack's messages on stderr; empty without a server.
    /// `stopped` is told once when the server stops (from libjack's thread: briefly, no JACK
    /// call) or when the client is closed for that before libjack told it.
    static CJackClient Open(const char* name, std::function<void()> stopped = {});

    ~CJackClient() { reset(); }
    CJackClient(CJackClient&& other) noexcept;
    CJackClient& operator=(CJackClient&& other) noexcept;
    CJackClient(const CJackClient&) = delete;
    CJackClient& operator=(const CJackClient&) = delete;

    /// The client itself, for setting it up and in its own callbacks, where it is open. Any
    /// other thread holds it through Use().
    jack_client_t* get() const { return m_pClient; }
    CUse Use() const { return CUse(m_pEntry.get(), m_pClient); }
    /// Who is told of the server's stop from now on, as by Open.
    void SetStopped(std::function<void()> stopped);
    /// Leaves the server, unless that was done already.
    void reset();
    bool operator==(std::nullptr_t) const { return m_pClient == nullptr; }
    explicit operator bool() const { return m_pClient != nullptr; }

private:
    static void OnShutdown(jack_status_t code, const char* reason, void* entry);

    std::shared_ptr<CJackClients::CEntry> m_pEntry;
    jack_client_t* m_pClient = nullptr;
};
