/*
 * Holds timed messages in a queue sorted by due time and sends each from its own thread when its
 * time comes. One mutex guards both the queue and the port, since callers' threads send too.
 * Immediate sends, resets and withdrawals first flush what is already due, so nothing overdue is
 * overtaken.
 */
#include "midi/CSenderThreadPort.h"

#include "midi/ShortMessage.h"
#include "midi/SteadyTime.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

namespace {

// Below JACK's and the audio's, which must never wait for a MIDI sender.
constexpr int kRealTimePriority = 5;
// The kernel's default of 50 µs lets a timed wait end that much late.
constexpr unsigned long kTimerSlackNs = 1'000;

} // namespace

// The thread may run before this constructor returns, so the members Run uses must be declared
// ahead of m_thread.
CSenderThreadPort::CSenderThreadPort(std::unique_ptr<IMidiPort> port)
    : m_pPort(std::move(port)), m_thread([this] { Run(); }) {}

CSenderThreadPort::~CSenderThreadPort() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so that Run cannot miss it between testing the flag and starting to
        // wait.
        m_bStopping = true;
        SendDue(SteadyNanoseconds());
        SendReleasesAndDropTheRest();
    }
    m_wake.notify_one();
    m_thread.join();
}

void CSenderThreadPort::SendShortMsg(uint32_t word) {
    const std::lock_guard lock(m_mutex);
    SendDue(SteadyNanoseconds());
    m_pPort->SendShortMsg(word);
}

void CSenderThreadPort::Reset() {
    const std::lock_guard lock(m_mutex);
    SendDue(SteadyNanoseconds());
    // Messages not yet due stay queued and would sound after the reset; a caller that wants
    // silence withdraws them first.
    m_pPort->Reset();
}

int64_t CSenderThreadPort::LookAhead() const {
    // The thread itself wakes within tens of microseconds of a message's time.
    return kSenderLateWakeNs;
}

void CSenderThreadPort::SendShortMsgAt(uint32_t word, int64_t due) {
    bool earliest = false;
    {
        const std::lock_guard lock(m_mutex);
        // Equal times keep their order of arrival: a new 20 among 10, 20 and 30 goes in just
        // before 30.
        const auto at =
            std::upper_bound(m_waiting.begin(), m_waiting.end(), due,
                             [](int64_t time, const Waiting& w) { return time < w.due; });
        earliest = at == m_waiting.begin();
        m_waiting.insert(at, {due, word});
    }
    // Only a new earliest time changes how long the thread sleeps.
    if (earliest) {
        m_wake.notify_one();
    }
}

void CSenderThreadPort::WithdrawPending() {
    const std::lock_guard lock(m_mutex);
    SendDue(SteadyNanoseconds());
    SendReleasesAndDropTheRest();
}

void CSenderThreadPort::Run() {
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    const sched_param priority{kRealTimePriority};
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    std::unique_lock lock(m_mutex);
    while (!m_bStopping) {
        if (m_waiting.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const int64_t next = m_waiting.front().due;
        if (SteadyNanoseconds() < next) {
            m_wake.wait_until(
                lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next)));
            // The front is read anew after every wake, as it may have been withdrawn or an earlier
            // message put before it.
            continue;
        }
        SendDue(SteadyNanoseconds());
    }
}

// The caller holds the mutex. A message due exactly now counts: at 20, those due at 10 and 20
// leave and 30 stays.
void CSenderThreadPort::SendDue(int64_t now) {
    const auto end = std::find_if(m_waiting.begin(), m_waiting.end(),
                                  [now](const Waiting& w) { return w.due > now; });
    for (auto it = m_waiting.begin(); it != end; ++it) {
        m_pPort->SendShortMsg(it->word);
    }
    m_waiting.erase(m_waiting.begin(), end);
}

void CSenderThreadPort::SendReleasesAndDropTheRest() {
    for (const Waiting& waiting : m_waiting) {
        // Releases go out ahead of their time, since dropping them would leave notes already
        // started sounding on.
        if (IsRelease(waiting.word)) {
            m_pPort->SendShortMsg(waiting.word);
        }
    }
    m_waiting.clear();
}
