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
    /// Blocks the thread (no events handled) until the counter reaches `counter`.
    virtual void SleepUntil(int64_t counter) = 0;
};
