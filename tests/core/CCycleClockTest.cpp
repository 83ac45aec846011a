#include "midi/CCycleClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kPeriod = 5'333'333;

struct CycleCase {
    const char* name;
    // When each callback ran, against the cycles' true starts 0, kPeriod, 2 kPeriod, ...
    std::vector<int64_t> lateness;
    // How far each start told may lie from the cycle's true start.
    int64_t tolerance;
};

const std::vector<CycleCase> kCycleCases = {
    {"on time", {0, 0, 0, 0, 0}, 0},
    // The start stays on the grid; the next callback on time puts it right.
    {"one callback 2 ms late", {0, 0, 2'000'000, 0, 0}, 250'000},
    {"callbacks late by turns", {0, 1'500'000, 300'000, 2'500'000, 0, 4'000'000, 100'000}, 500'000},
};

} // namespace

TEST(CCycleClock, AStartStaysOnTheGridOfPeriodsWhenCallbacksRunLate) {
    for (const CycleCase& test : kCycleCases) {
        SCOPED_TRACE(test.name);
        CCycleClock clock;
        for (std::size_t i = 0; i < test.lateness.size(); ++i) {
            SCOPED_TRACE(i);
            const int64_t truth = static_cast<int64_t>(i) * kPeriod;
            const int64_t start = clock.Start(truth + test.lateness[i], kPeriod);
            EXPECT_LE(start, truth + test.lateness[i]) << "a start after its callback";
            EXPECT_NEAR(static_cast<double>(start), static_cast<double>(truth),
                        static_cast<double>(test.tolerance));
        }
    }
}

TEST(CCycleClock, ADriverSlowerThanItsPeriodOrAStallSetsTheGridAnew) {
    CCycleClock clock;
    // Each cycle 0.2 ms longer than its period, as JACK's dummy driver runs on a busy machine:
    // the start follows the callbacks within a period, and never falls further behind.
    int64_t now = 0;
    for (int i = 0; i < 200; ++i) {
        now += kPeriod + 200'000;
        const int64_t start = clock.Start(now, kPeriod);
        EXPECT_LE(start, now);
        EXPECT_GT(start, now - 2'000'000) << i;
    }
    // A stall of ten periods: the next start is the callback's own time.
    now += 10 * kPeriod;
    EXPECT_EQ(clock.Start(now, kPeriod), now);
    // A callback before the grid: a cycle cannot begin after its callback ran.
    now += kPeriod / 2;
    EXPECT_EQ(clock.Start(now, kPeriod), now);
}
