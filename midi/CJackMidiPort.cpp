#include "midi/CJackMidiPort.h"

#include "midi/JackServer.h"
#include "midi/MidiNumbers.h"
#include "midi/ShortMessage.h"
#include "midi/SteadyTime.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

using namespace MidiNumbers;

constexpr const char* kPortName = "MIDI Out";
// How long closing waits for what is queued to leave.
constexpr auto kFlushTimeout = std::chrono::milliseconds(200);
// How often a gone server is asked for again, and the port's connections looked at. Asking
// opens a client only once a server answers: a refused opening leaves nothing behind.
constexpr auto kWatchInterval = std::chrono::milliseconds(250);
// How long a new client may wait for its first cycle. A client opened while the server was still
// starting was now and then never woken at all, on these machines.
constexpr auto kFirstCycleTimeout = std::chrono::milliseconds(500);

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::unique_ptr<CJackMidiPort> CJackMidiPort::Open(const std::string& target, CJackClient client) {
    if (client == nullptr) {
        client = CJackClient::Open(kClientName);
    }
    if (client == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CJackMidiPort> port(new CJackMidiPort(std::move(client), target));
    if (!port->m_queue.IsValid() || !port->Start() || !port->IsTargetConnected()) {
        return nullptr;
    }
    port->m_watcher =
        std::jthread([raw = port.get()](const std::stop_token& stop) { raw->Watch(stop); });
    return port;
}

CJackMidiPort::CJackMidiPort(CJackClient client, std::string target)
    : m_strTarget(std::move(target)), m_pClient(std::move(client)), m_remembered{m_strTarget} {}

CJackMidiPort::~CJackMidiPort() {
    m_watcher.request_stop();
    Wake();
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
    const bool serving = m_pClient != nullptr && m_away != Away::kServer;
    const auto deadline = std::chrono::steady_clock::now() + kFlushTimeout;
    while (serving && m_away != Away::kServer && !m_queue.IsDrained() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The last cycle's events reach the connected port within that cycle.
    if (serving && m_away != Away::kServer) {
        double period = 0;
        if (const CJackClient::CUse use = m_pClient.Use(); use.get() != nullptr) {
            period = static_cast<double>(jack_get_buffer_size(use.get())) /
                     static_cast<double>(jack_get_sample_rate(use.get()));
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(period));
    }
    // The process callback stops before the queue it reads goes.
    m_pClient.reset();
}

bool CJackMidiPort::Start() {
    jack_client_t* const own = m_pClient.get();
    m_pPort = jack_port_register(own, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (m_pPort == nullptr || jack_set_process_callback(own, Process, this) != 0 ||
        jack_set_port_registration_callback(own, OnPortRegistration, this) != 0 ||
        jack_set_port_connect_callback(own, OnPortConnect, this) != 0) {
        return false;
    }
    m_pClient.SetStopped([this] { OnServerStopped(); });
    m_nRate = std::max<int64_t>(jack_get_sample_rate(own), 1);
    const auto period = static_cast<int64_t>(jack_get_buffer_size(own));
    m_nLookAheadNs = period * 1'000'000'000 / m_nRate + kSenderLateWakeNs;
    // A new server's cycles have a grid of their own.
    m_cycleClock = CCycleClock();
    if (jack_activate(own) != 0) {
        return false;
    }
    ConnectRemembered(own);
    return true;
}

bool CJackMidiPort::IsCycling() {
    const uint64_t before = m_nCycles;
    const auto deadline = std::chrono::steady_clock::now() + kFirstCycleTimeout;
    while (m_nCycles == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_nCycles != before;
}

bool CJackMidiPort::IsTargetConnected() {
    // -1 answers a port that is no more: not connected.
    return m_pPort != nullptr && jack_port_connected_to(m_pPort, m_strTarget.c_str()) > 0;
}

bool CJackMidiPort::ConnectRemembered(jack_client_t* own) {
    std::vector<std::string> remembered;
    {
        const std::lock_guard lock(m_mutex);
        remembered = m_remembered;
    }
    const int targetBefore = CountJackConnections(own, m_strTarget);
    bool newTarget = false;
    for (const std::string& name : remembered) {
        if (jack_port_by_name(own, name.c_str()) != nullptr &&
            jack_port_connected_to(m_pPort, name.c_str()) == 0 &&
            jack_connect(own, jack_port_name(m_pPort), name.c_str()) == 0) {
            newTarget = newTarget || name == m_strTarget;
        }
    }
    // JACK drops what is written before a new connection carries data: the start-up state of
    // the channels would be lost.
    if (newTarget) {
        WaitForNewJackConnection(own, m_strTarget, targetBefore);
    }
    return IsTargetConnected();
}

void CJackMidiPort::RememberConnections(jack_client_t* own) {
    std::vector<std::string> now;
    const char** connections = jack_port_get_connections(m_pPort);
    for (const char** name = connections; name != nullptr && *name != nullptr; ++name) {
        now.emplace_back(*name);
    }
    jack_free(static_cast<void*>(connections));
    const std::lock_guard lock(m_mutex);
    // A connection the user took away is forgotten; one whose port went (its program quit, its
    // server stopping) is made again once the port is back. The target always is.
    std::erase_if(m_remembered, [&](const std::string& name) {
        return name != m_strTarget && !Contains(now, name) &&
               jack_port_by_name(own, name.c_str()) != nullptr;
    });
    for (std::string& name : now) {
        if (!Contains(m_remembered, name)) {
            m_remembered.push_back(std::move(name));
        }
    }
}

void CJackMidiPort::Watch(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, stop, kWatchInterval, [this] { return m_bWoken; });
            m_bWoken = false;
        }
        if (stop.stop_requested()) {
            return;
        }
        if (m_away == Away::kServer) {
            if (!Reopen()) {
                continue;
            }
            const CJackClient::CUse use = m_pClient.Use();
            const bool connected = use.get() != nullptr && IsTargetConnected();
            const std::lock_guard lock(m_mutex);
            if (!m_bShutdown) {
                m_away = connected ? Away::kNone : Away::kTarget;
                m_nReturns += connected ? 1 : 0;
                m_bReopenForTarget = !connected;
            }
            continue;
        }
        bool targetBack = false;
        if (const CJackClient::CUse use = m_pClient.Use(); use.get() != nullptr) {
            targetBack = jack_port_by_name(use.get(), m_strTarget.c_str()) != nullptr;
        }
        // A client that a restarted server took before the target came is not heard by it: the
        // target's wake-ups went astray on these machines, all or some of them. A client opened
        // after the target is.
        if (m_away == Away::kTarget && m_bReopenForTarget && targetBack) {
            if (!Reopen()) {
                // No client now: the server's path opens one again, as after a stop.
                const std::lock_guard lock(m_mutex);
                m_away = Away::kServer;
                continue;
            }
            m_bReopenForTarget = false;
        }
        const CJackClient::CUse use = m_pClient.Use();
        if (use.get() == nullptr) {
            continue;
        }
        if (m_away == Away::kTarget) {
            WatchTarget(use.get());
        } else {
            WatchServing(use.get());
        }
    }
}

void CJackMidiPort::WatchTarget(jack_client_t* own) {
    RememberConnections(own);
    const bool connected = ConnectRemembered(own);
    const std::lock_guard lock(m_mutex);
    if (connected && !m_bShutdown) {
        m_away = Away::kNone;
        ++m_nReturns;
    }
}

void CJackMidiPort::WatchServing(jack_client_t* own) {
    RememberConnections(own);
    const bool targetGone = jack_port_by_name(own, m_strTarget.c_str()) == nullptr;
    const std::lock_guard lock(m_mutex);
    if (targetGone && !m_bShutdown) {
        m_away = Away::kTarget;
        m_lastAway = Away::kTarget;
    }
}

bool CJackMidiPort::Reopen() {
    // A client of a server that has gone is closed before another opens: closing it after a
    // new server's client has opened in this process crashes libjack.
    m_pClient.reset();
    m_pPort = nullptr;
    // Nothing plays what waited when the client went; it is not for the new one.
    m_queue.PlayUntil(std::numeric_limits<int64_t>::max(),
                      [](const CTimedMessageQueue::Message&) { return true; });
    {
        const std::lock_guard lock(m_mutex);
        m_bShutdown = false;
    }
    m_pClient = CJackClient::Open(kClientName);
    if (m_pClient == nullptr) {
        return false;
    }
    if (!Start() || !IsCycling()) {
        m_pClient.reset();
        return false;
    }
    return true;
}

void CJackMidiPort::Wake() {
    {
        const std::lock_guard lock(m_mutex);
        m_bWoken = true;
    }
    m_wake.notify_all();
}

void CJackMidiPort::SendShortMsg(uint32_t word) {
    if (m_away == Away::kNone) {
        m_queue.Send(word);
    }
}

void CJackMidiPort::SendShortMsgAt(uint32_t word, int64_t due) {
    if (m_away == Away::kNone) {
        m_queue.SendAt(word, due);
    }
}

void CJackMidiPort::WithdrawPending() {
    if (m_away == Away::kNone) {
        m_queue.Withdraw();
    }
}

void CJackMidiPort::Reset() {
    for (uint32_t channel = 0; channel < 16; ++channel) {
        const uint32_t status = static_cast<uint32_t>(kControlChange) + channel;
        SendShortMsg(status | kAllNotesOff << 8);
        SendShortMsg(status | kAllSoundOff << 8);
    }
}

int64_t CJackMidiPort::LookAhead() const {
    return m_nLookAheadNs.load();
}

IMidiPort::State CJackMidiPort::GetState() {
    return m_away == Away::kNone ? State::kOpen : State::kAway;
}

std::string CJackMidiPort::AwayNotice() {
    switch (m_away.load()) {
    case Away::kServer:
        return "JACKサーバーが停止しました。再開を待っています…";
    case Away::kTarget:
        return "接続先 " + m_strTarget + " が閉じました。再開を待っています…";
    case Away::kNone:
        break;
    }
    return {};
}

std::string CJackMidiPort::ReturnNotice() {
    return m_lastAway == Away::kTarget ? "接続先 " + m_strTarget + " が再開しました。"
                                       : "JACKサーバーが再開しました。";
}

int CJackMidiPort::Process(jack_nframes_t frames, void* self) {
    auto& port = *static_cast<CJackMidiPort*>(self);
    port.m_nCycles.fetch_add(1, std::memory_order_relaxed);
    void* buffer = jack_port_get_buffer(port.m_pPort, frames);
    jack_midi_clear_buffer(buffer);
    // Frames count from when this cycle began, told from when it runs, on the clock the times
    // were given in. JACK's own time of a cycle is a filtered estimate that lags tens of
    // milliseconds behind a driver that ran late, and a message placed by it was held that long.
    const int64_t rate = port.m_nRate;
    const int64_t cycleNs = static_cast<int64_t>(frames) * 1'000'000'000 / rate;
    const int64_t start = port.m_cycleClock.Start(SteadyNanoseconds(), cycleNs);
    jack_nframes_t last = 0;
    port.m_queue.PlayUntil(start + cycleNs, [&](const CTimedMessageQueue::Message& message) {
        const int64_t ahead = message.atOnce ? 0 : message.due - start;
        auto at = ahead > 0 ? static_cast<jack_nframes_t>(ahead * rate / 1'000'000'000) : 0;
        // Events of a cycle go in order of their frames; one already late goes first.
        at = std::max(at, last);
        const ShortMessage bytes = ShortMessage::FromWord(message.word);
        if (bytes.size > 0 &&
            jack_midi_event_write(buffer, at, bytes.bytes.data(), bytes.size) != 0) {
            return false;
        }
        last = at;
        return true;
    });
    return 0;
}

void CJackMidiPort::OnServerStopped() {
    {
        const std::lock_guard lock(m_mutex);
        m_away = Away::kServer;
        m_lastAway = Away::kServer;
        m_bShutdown = true;
        m_bWoken = true;
    }
    m_wake.notify_all();
}

void CJackMidiPort::OnPortRegistration(jack_port_id_t /*port*/, int /*registered*/, void* self) {
    static_cast<CJackMidiPort*>(self)->Wake();
}

void CJackMidiPort::OnPortConnect(jack_port_id_t /*a*/, jack_port_id_t /*b*/, int /*connected*/,
                                  void* self) {
    static_cast<CJackMidiPort*>(self)->Wake();
}
