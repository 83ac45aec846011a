#pragma once

#include "midi/IMidiInput.h"

#include <jack/ringbuffer.h>

#include <atomic>

/// The lock-free queue between the thread that receives an input's messages and the
/// user-interface thread: one writer, one reader, nothing allocated or locked while pushing.
/// A push into a full queue loses that message, and the reader is told.
class CMidiInputQueue {
public:
    /// Room for `capacity` messages; `wakeDescriptor` (an eventfd, or -1) is signalled by Wake.
    CMidiInputQueue(int capacity, int wakeDescriptor);
    ~CMidiInputQueue();
    CMidiInputQueue(const CMidiInputQueue&) = delete;
    CMidiInputQueue& operator=(const CMidiInputQueue&) = delete;

    /// Writer side. False when the queue was full.
    bool Push(const MidiInputMessage& message);
    /// Writer side: tells the reader that something waits.
    void Wake() const;
    /// Reader side.
    bool Pop(MidiInputMessage& message);
    /// Reader side: true when a push has found the queue full since the last call.
    bool TakeDropped() { return m_bDropped.exchange(false); }

private:
    jack_ringbuffer_t* m_pRing;
    int m_wakeDescriptor;
    std::atomic<bool> m_bDropped{false};
};
