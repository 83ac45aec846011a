#pragma once

#include "midi/CCycleClock.h"
#include "midi/CTimedMessageQueue.h"
#include "midi/IMidiPort.h"
#include "midi/JackServer.h"

#include <jack/jack.h>

#include <string>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Dulcora's JACK MIDI output, connected to one input port of another program. A message sent
/// ahead with its time is written at its own frame of the cycle that holds that time; one sent
/// at once goes at the start of the next cycle, in the order it was sent.
///
/// The port outlives its server and its target: while either is gone it is away and drops what
/// is sent. A thread of its own opens a new client once a server answers again, with the same
/// names and every connection the port had, and connects the target again once a port of its
/// name is back.
class CJackMidiPort : public IMidiPort {
public:
    /// The client's name, under which the port appears.
    static constexpr const char* kClientName = "Dulcora";

    /// Connects "Dulcora:MIDI Out" to `target` ("client:port"); nullptr without a server, the
    /// port or a connection. The port goes on `client` (named kClientName and not yet active)
    /// where one is given, else on a client of its own.
    static std::unique_ptr<CJackMidiPort> Open(const std::string& target, CJackClient client = {});

    /// Sends what is still waiting, then leaves the server.
    ~CJackMidiPort() override;
    CJackMidiPort(const CJackMidiPort&) = delete;
    CJackMidiPort& operator=(const CJackMidiPort&) = delete;

    void SendShortMsg(uint32_t word) override;
    /// All notes off and all sound off on every channel.
    void Reset() override;
    /// One period and a margin for the sender waking late.
    int64_t LookAhead() const override;
    void SendShortMsgAt(uint32_t word, int64_t due) override;
    void WithdrawPending() override;
    State GetState() override;
    int GetReturnCount() override { return m_nReturns.load(); }
    std::string AwayNotice() override;
    std::string ReturnNotice() override;

private:
    enum class Away { kNone, kServer, kTarget };

    CJackMidiPort(CJackClient client, std::string target);

    // On `m_pClient`: registers the port, activates it and connects what it should be connected
    // to. False when the server refuses.
    bool Start();
    // The recovery thread's steps on the open client `own`, held by it.
    void WatchServing(jack_client_t* own);
    void WatchTarget(jack_client_t* own);
    // Closes the client and opens a new one on the server that runs now, started; false while
    // none answers.
    bool Reopen();
    // The recovery thread: watches for the server's going, the target's going and their return.
    void Watch(const std::stop_token& stop);
    // Connects every remembered port that exists and is not connected; true once the target is.
    bool ConnectRemembered(jack_client_t* own);
    // Takes the port's connections as they are now; a port gone rather than disconnected stays.
    void RememberConnections(jack_client_t* own);
    bool IsTargetConnected();
    // Whether the server runs the port's cycles, waiting at most a while for the first.
    bool IsCycling();

    static int Process(jack_nframes_t frames, void* self);
    void OnServerStopped();
    static void OnPortRegistration(jack_port_id_t port, int registered, void* self);
    static void OnPortConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
    void Wake();

    const std::string m_strTarget;
    // Swapped only by the recovery thread while no process callback runs on it.
    CJackClient m_pClient;
    jack_port_t* m_pPort = nullptr;
    CTimedMessageQueue m_queue;
    // The process thread's own.
    CCycleClock m_cycleClock;
    std::atomic<Away> m_away{Away::kNone};
    // What was away the last time, for telling its return.
    std::atomic<Away> m_lastAway{Away::kNone};
    std::atomic<int> m_nReturns{0};
    // Cycles the process callback has run, to tell a client that the server never wakes.
    std::atomic<uint64_t> m_nCycles{0};
    std::atomic<int64_t> m_nLookAheadNs{0};
    // The server's sample rate, set before the client is active: the process callback must not
    // ask a client that may be closing.
    int64_t m_nRate = 1;

    // Guards the remembered connections and the wake-up.
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_bWoken = false;
    // Set by the server's going; an opening that saw it come again stays away.
    bool m_bShutdown = false;
    // Full names of the ports this one was connected to, the target among them.
    std::vector<std::string> m_remembered;
    // The recovery thread's own: the client was opened on a restarted server before the target.
    bool m_bReopenForTarget = false;
    std::jthread m_watcher;
};
