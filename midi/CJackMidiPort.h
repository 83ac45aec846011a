#pragma once

#include "midi/CCycleClock.h"
#include "midi/CTimedMessageQueue.h"
#include "midi/IMidiPort.h"
#include "midi/JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

/// Dulcora's JACK MIDI output, connected to one input port of another program. A message sent
/// ahead with its time is written at its own frame of the cycle that holds that time; one sent
/// at once goes at the start of the next cycle, in the order it was sent.
class CJackMidiPort : public IMidiPort {
public:
    /// The client's name, under which the port appears.
    static constexpr const char* kClientName = "Dulcora";

    /// Connects "Dulcora:MIDI Out" to `target` ("client:port"); nullptr without a server, the
    /// port or a connection. The port goes on `client` (named kClientName and not yet active)
    /// where one is given, else on a client of its own.
    static std::unique_ptr<CJackMidiPort> Open(const std::string& target,
                                               JackClient client = nullptr);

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

private:
    explicit CJackMidiPort(JackClient client);

    static int Process(jack_nframes_t frames, void* self);
    static void OnShutdown(void* self);

    JackClient m_pClient;
    jack_port_t* m_pPort = nullptr;
    CTimedMessageQueue m_queue;
    // The process thread's own.
    CCycleClock m_cycleClock;
    std::atomic<bool> m_bServerGone{false};
};
