#pragma once

#include "midi/IMidiPort.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// Gives a port that only sends at once a thread of its own, which holds what is handed over
/// ahead and sends each message at its time: the sender's thread (the user interface's) need
/// not wake on time. The thread asks for a real-time priority and a fine timer, and goes on
/// without them where the system refuses.
class CSenderThreadPort : public IMidiPort {
public:
    explicit CSenderThreadPort(std::unique_ptr<IMidiPort> port);
    /// Sends the releases still waiting, drops the rest, and stops the thread.
    ~CSenderThreadPort() override;
    CSenderThreadPort(const CSenderThreadPort&) = delete;
    CSenderThreadPort& operator=(const CSenderThreadPort&) = delete;

    /// At once, after what is already due.
    void SendShortMsg(uint32_t word) override;
    void Reset() override;
    int64_t LookAhead() const override;
    void SendShortMsgAt(uint32_t word, int64_t due) override;
    void WithdrawPending() override;

private:
    struct Waiting {
        int64_t due;
        uint32_t word;
    };

    void Run();
    // Under the lock.
    void SendDue(int64_t now);
    void SendReleasesAndDropTheRest();

    std::unique_ptr<IMidiPort> m_pPort;
    // Guards the waiting messages, the stop and every message to the port.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // In order of their times, the earliest first; equal times in the order they came.
    std::vector<Waiting> m_waiting;
    bool m_bStopping = false;
    std::thread m_thread;
};
