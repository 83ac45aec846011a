/*
 * Converts between the steady clock's own time points and nanosecond counts; both methods use the
 * clock's epoch, so a value from Now plus a wait can go to SleepUntil.
 */
#include "sequencer/CSteadyClock.h"

#include <chrono>
#include <thread>

int64_t CSteadyClock::Now() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
}

void CSteadyClock::SleepUntil(int64_t counter) {
    const std::chrono::steady_clock::time_point due(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(counter)));
    std::this_thread::sleep_until(due);
}
