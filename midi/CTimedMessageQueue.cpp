/*
 * Carries messages through a lock-free ring from the sending thread to the playing thread, which
 * sorts them by time in a fixed array of its own. Push is the only writer of the ring and TakeSent
 * its only reader, so neither side waits for the other. A withdrawal travels through the same ring
 * and thus acts only on what was sent before it.
 */
#include "midi/CTimedMessageQueue.h"

#include "midi/ShortMessage.h"
#include "midi/SteadyTime.h"

#include <algorithm>
#include <chrono>

namespace {

// Thousands of messages: a panic and more while the playing thread is slow to take them.
constexpr std::size_t kQueueBytes = 1 << 17;

} // namespace

CTimedMessageQueue::CTimedMessageQueue() : m_pSent(jack_ringbuffer_create(kQueueBytes)) {}

CTimedMessageQueue::~CTimedMessageQueue() {
    if (m_pSent != nullptr) {
        jack_ringbuffer_free(m_pSent);
    }
}

void CTimedMessageQueue::Send(uint32_t word) {
    Push({SteadyNanoseconds(), word, true, false});
}

void CTimedMessageQueue::SendAt(uint32_t word, int64_t due) {
    Push({due, word, false, false});
}

void CTimedMessageQueue::Withdraw() {
    Push({SteadyNanoseconds(), 0, true, true});
}

void CTimedMessageQueue::Push(const Message& message) {
    // The ring holds plain bytes: a message written in part would shift every later one. One that
    // does not fit is dropped uncounted, so IsDrained can still come true.
    if (m_pSent == nullptr || jack_ringbuffer_write_space(m_pSent) < sizeof message) {
        return;
    }
    jack_ringbuffer_write(m_pSent, reinterpret_cast<const char*>(&message), sizeof message);
    ++m_nSent;
}

void CTimedMessageQueue::TakeSent() {
    if (m_pSent == nullptr) {
        return;
    }
    Message message;
    // Room is checked before reading, so with a full list the rest stays in the ring, and Insert
    // has a free slot.
    while (m_nWaiting < m_waiting.size() &&
           jack_ringbuffer_read(m_pSent, reinterpret_cast<char*>(&message), sizeof message) ==
               sizeof message) {
        if (message.withdraw) {
            WithdrawWaiting(message.due);
            ++m_nDone;
        } else {
            Insert(message);
        }
    }
}

void CTimedMessageQueue::WithdrawWaiting(int64_t withdrawn) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_nWaiting; ++i) {
        Message message = m_waiting[i];
        // What was due by the withdrawal is played, though the playing thread came late for it.
        if (message.atOnce || message.due <= withdrawn || IsRelease(message.word)) {
            // With a withdrawal at 100, a note-on due at 90 and a note-off due at 150 both stay
            // and play at once; a note-on due at 150 goes.
            message.atOnce = true;
            m_waiting[kept++] = message;
        } else {
            ++m_nDone;
        }
    }
    m_nWaiting = kept;
}

void CTimedMessageQueue::Insert(const Message& message) {
    // After everything due at the same time or before: messages come mostly in time order.
    std::size_t at = m_nWaiting;
    // Nothing passes a message marked at once: a release due at 150 but withdrawn to play now
    // would otherwise wait behind a new message due at 120.
    while (at > 0 && m_waiting[at - 1].due > message.due && !m_waiting[at - 1].atOnce) {
        --at;
    }
    std::move_backward(m_waiting.begin() + static_cast<std::ptrdiff_t>(at),
                       m_waiting.begin() + static_cast<std::ptrdiff_t>(m_nWaiting),
                       m_waiting.begin() + static_cast<std::ptrdiff_t>(m_nWaiting) + 1);
    m_waiting[at] = message;
    ++m_nWaiting;
}

void CTimedMessageQueue::RemoveFirst(std::size_t count) {
    std::move(m_waiting.begin() + static_cast<std::ptrdiff_t>(count),
              m_waiting.begin() + static_cast<std::ptrdiff_t>(m_nWaiting), m_waiting.begin());
    m_nWaiting -= count;
    // Counted only after PlayUntil has played them, so IsDrained does not come true early.
    m_nDone += count;
}
