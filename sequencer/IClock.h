#pragma once

#include <cstdint>

/// The high-resolution clock of the sequencer: a counter and its frequency. Tests use a fake.
class IClock {
public:
    virtual ~IClock() = default;
    /// The counter now.
    virtual int64_t Now() = 0;
    /// Counts per second.
    virtual int64_t Frequency() = 0;
    /// True when the counter is std::chrono::steady_clock's nanoseconds, the time a port takes
    /// with a message sent ahead.
    virtual bool CountsSteadyNanoseconds() const { return false; }
    /// Blocks the thread (no events handled) until the counter reaches `counter`.
    virtual void SleepUntil(int64_t counter) = 0;
};
