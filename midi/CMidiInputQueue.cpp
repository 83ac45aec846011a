#include "midi/CMidiInputQueue.h"

#include <cstdint>
#include <unistd.h>

CMidiInputQueue::CMidiInputQueue(int capacity, int wakeDescriptor)
    : m_pRing(
          jack_ringbuffer_create(static_cast<std::size_t>(capacity) * sizeof(MidiInputMessage))),
      m_wakeDescriptor(wakeDescriptor) {
    // Locked into memory, so the writer never waits for a page.
    jack_ringbuffer_mlock(m_pRing);
}

CMidiInputQueue::~CMidiInputQueue() {
    jack_ringbuffer_free(m_pRing);
}

bool CMidiInputQueue::Push(const MidiInputMessage& message) {
    if (jack_ringbuffer_write_space(m_pRing) < sizeof message) {
        m_bDropped.store(true, std::memory_order_relaxed);
        return false;
    }
    jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(&message), sizeof message);
    return true;
}

void CMidiInputQueue::Wake() const {
    if (m_wakeDescriptor >= 0) {
        const uint64_t one = 1;
        // A full counter is already readable: nothing is lost when this write fails.
        [[maybe_unused]] const ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
    }
}

bool CMidiInputQueue::Pop(MidiInputMessage& message) {
    if (jack_ringbuffer_read_space(m_pRing) < sizeof message) {
        return false;
    }
    jack_ringbuffer_read(m_pRing, reinterpret_cast<char*>(&message), sizeof message);
    return true;
}
