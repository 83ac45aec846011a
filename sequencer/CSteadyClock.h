/*
 * Ties the steady clock to the clock interface; the fixed frequency holds only while Now and
 * SleepUntil count in nanoseconds.
 */
#pragma once

#include "sequencer/IClock.h"

/// The program's clock: std::chrono::steady_clock counted in nanoseconds.
class CSteadyClock : public IClock {
public:
    static constexpr int64_t kFrequency = 1'000'000'000;

    int64_t Now() override;
    int64_t Frequency() override { return kFrequency; }
    bool CountsSteadyNanoseconds() const override { return true; }
    void SleepUntil(int64_t counter) override;
};
