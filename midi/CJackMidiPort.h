#pragma once

#include "midi/IMidiPort.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

/// Dulcora's JACK MIDI output, connected to one input port of another program. A message sent
/// ahead with its time is written at its own frame of the cycle that holds that time; one sent
/// at once goes at the start of the next cycle, in the order it was sent.
class CJackMidiPort : public IMidiPort {
public:
    /// Connects "Dulcora:MIDI Out" to `target` ("client:port"); nullptr without a server, the
    /// port or a connection.
    static std::unique_ptr<CJackMidiPort> Open(const std::string& target);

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
    struct Message {
        int64_t due = 0;
        uint32_t word = 0;
        // Sent without a time: at the start of the next cycle, after what is due before it.
        bool atOnce = false;
        // A mark in the queue rather than a message: what waits ahead of it is withdrawn.
        bool withdraw = false;
    };

    explicit CJackMidiPort(jack_client_t* client);

    void Push(const Message& message);
    static int Process(jack_nframes_t frames, void* self);
    static void OnShutdown(void* self);
    // Process thread: moves what was sent into the time-ordered waiting list.
    void TakeSent();
    void Withdraw();
    void Insert(const Message& message);

    jack_client_t* m_pClient;
    jack_port_t* m_pPort = nullptr;
    jack_ringbuffer_t* m_pSent;
    std::atomic<bool> m_bServerGone{false};
    // Counted by the sender and by the process thread: everything sent has been written once
    // the two agree.
    std::atomic<uint64_t> m_nSent{0};
    std::atomic<uint64_t> m_nWritten{0};
    // The process thread's own: messages in order of their times, the earliest first.
    static constexpr std::size_t kWaitingCapacity = 2048;
    std::array<Message, kWaitingCapacity> m_waiting{};
    std::size_t m_nWaiting = 0;
};
