#pragma once

#include "midi/CJackClient.h"

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/// One JACK client kept open while a chosen input is missing, told by the server of every port
/// registered and of the server's end, so that the missing port is looked for only when one
/// came, without a client made for each look (each makes the server reorder its graph).
class CJackPortWatch {
public:
    /// nullptr without a server. The server's word turns `wakeDescriptor` (an eventfd) readable.
    static std::unique_ptr<CJackPortWatch> Open(int wakeDescriptor);

    ~CJackPortWatch();
    CJackPortWatch(const CJackPortWatch&) = delete;
    CJackPortWatch& operator=(const CJackPortWatch&) = delete;

    /// True when a port has been registered since the last call.
    bool TakeChanges() { return m_bChanged.exchange(false); }
    /// True once the server has stopped: the watch hears nothing more.
    bool IsServerGone() const { return m_bServerGone; }
    /// The readable MIDI ports, as this client sees them.
    std::vector<std::string> ListPorts();

private:
    explicit CJackPortWatch(int wakeDescriptor);

    static void OnRegistration(jack_port_id_t port, int registered, void* self);
    void OnServerStopped();
    void Wake() const;

    CJackClient m_client;
    int m_wakeDescriptor;
    std::atomic<bool> m_bChanged{false};
    std::atomic<bool> m_bServerGone{false};
};
