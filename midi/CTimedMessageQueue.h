#pragma once

#include <jack/ringbuffer.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/// Short messages handed from one sending thread to one playing thread (a JACK or audio
/// callback), each at once or with the steady-clock time it is due. The playing thread takes
/// what is due in order of time; what was sent at once goes first, in the order it was sent.
class CTimedMessageQueue {
public:
    struct Message {
        int64_t due = 0;
        uint32_t word = 0;
        // Sent without a time: played before anything still waiting for its time.
        bool atOnce = false;
        // A mark in the queue rather than a message: what waits ahead of it is withdrawn.
        bool withdraw = false;
    };

    CTimedMessageQueue();
    ~CTimedMessageQueue();
    CTimedMessageQueue(const CTimedMessageQueue&) = delete;
    CTimedMessageQueue& operator=(const CTimedMessageQueue&) = delete;

    /// False when the queue's memory could not be had; nothing is queued then.
    bool IsValid() const { return m_pSent != nullptr; }

    // The sending thread.
    void Send(uint32_t word);
    void SendAt(uint32_t word, int64_t due);
    /// Drops what waits for a time still to come, except its releases (note-offs, a lifted
    /// pedal, all notes or sound off), which are played at once with what is already due.
    void Withdraw();
    /// True once everything sent has been played or withdrawn.
    bool IsDrained() const { return m_nDone.load() == m_nSent.load(); }

    // The playing thread.
    /// Offers `play` every message sent at once and every one due before `until`, in order,
    /// until it returns false for one, which stays queued.
    template <typename Play> void PlayUntil(int64_t until, Play&& play) {
        TakeSent();
        std::size_t done = 0;
        for (; done < m_nWaiting; ++done) {
            const Message& message = m_waiting[done];
            if ((!message.atOnce && message.due >= until) || !play(message)) {
                break;
            }
        }
        RemoveFirst(done);
    }

private:
    void Push(const Message& message);
    // The playing thread's own: moves what was sent into the time-ordered waiting list.
    void TakeSent();
    // Keeps what was sent at once, what was due by `withdrawn`, and the releases.
    void WithdrawWaiting(int64_t withdrawn);
    void Insert(const Message& message);
    void RemoveFirst(std::size_t count);

    jack_ringbuffer_t* m_pSent;
    // Counted by the sender and by the playing thread: everything sent has been played once
    // the two agree.
    std::atomic<uint64_t> m_nSent{0};
    std::atomic<uint64_t> m_nDone{0};
    // Messages in order of their times, the earliest first.
    static constexpr std::size_t kWaitingCapacity = 2048;
    std::array<Message, kWaitingCapacity> m_waiting{};
    std::size_t m_nWaiting = 0;
};
