/*
 * Checks that rounding does not build up over long runs. Each test schedules key events on the
 * rig's simulated clock with At, lets Record or Play run the sequencer's loop, and then compares
 * what the rig logged with times worked out from the start. RecordRandomNotes supplies the first
 * two tests with a take of about ten minutes; the last needs only the metronome.
 */
#include "CSequencerTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Tempo 97 and resolution 96 give 155.2 ticks per second, truncated to 155, and a beat of
// 618,556,701.03 ns: nothing divides evenly.
constexpr int kTemp = 97;
constexpr int kBase = 96;
constexpr int64_t kTicksPerSecond = kBase * kTemp / 60;
constexpr int64_t kDownbeat = BeatTime(5, kTemp);
constexpr int kNotes = 1000;

int64_t TicksBetween(int64_t from, int64_t to) {
    return (to - from) * kTicksPerSecond / kNanosecondsPerSecond;
}

// Records kNotes presses and releases at random times over ten minutes after the downbeat; returns
// the times.
std::vector<int64_t> RecordRandomNotes(CSequencerRig& rig) {
    rig.settings.Temp = kTemp;
    rig.settings.Base = kBase;
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<int64_t> offset(0, 600 * kNanosecondsPerSecond);
    std::vector<int64_t> times(kNotes);
    for (int64_t& time : times) {
        time = kDownbeat + 1 + offset(random);
    }
    std::sort(times.begin(), times.end());
    for (int i = 0; i < kNotes; ++i) {
        // Notes come in pairs: i = 0 presses 60 and i = 1 releases it, 2 and 3 do the same with
        // 61. As kNotes is even, no key is held at the stop, which would add releases to the take.
        rig.At(times[static_cast<std::size_t>(i)],
               [&rig, i] { rig.sequencer->RecordNote(1, 60 + i / 2 % 12, i % 2 == 0 ? 100 : 0); });
    }
    rig.At(times.back() + 1, [&rig] { rig.sequencer->Stop(); });
    rig.Record();
    return times;
}

} // namespace

TEST(CMidiSequencerDrift, RecordedDeltasAddUpToTheElapsedTicks) {
    CSequencerRig rig;
    const std::vector<int64_t> times = RecordRandomNotes(rig);
    ASSERT_EQ(rig.sequencer->GetTakeLength(), 128u + kNotes);
    int64_t sum = 0;
    for (int i = 0; i < kNotes; ++i) {
        sum += rig.sequencer->GetEvents()[128u + static_cast<uint32_t>(i)].time;
        const int64_t elapsed = TicksBetween(kDownbeat, times[static_cast<std::size_t>(i)]);
        // The bound is on the running sum, not on the single delta: losing half a tick per note
        // would put the last sum some 500 ticks off.
        ASSERT_LE(std::abs(sum - elapsed), 1) << "note " << i;
    }
}

TEST(CMidiSequencerDrift, PlaybackSendsEveryEntryWithinATickOfItsDueTime) {
    CSequencerRig rig;
    RecordRandomNotes(rig);
    // Each wait of the pump returns up to 5 ms late, a little less than a tick of 6.45 ms.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> late(0, Milliseconds(5));
    rig.latency = [&] { return late(random); };
    const std::size_t recorded = rig.sent.size();
    const int64_t start = rig.clock.now;
    rig.Play();

    const int64_t tick = kNanosecondsPerSecond / kTicksPerSecond;
    ASSERT_EQ(rig.sent.size(), recorded + 128 + kNotes + 16);
    int64_t absolute = 0;
    for (uint32_t i = 0; i < 128u + kNotes; ++i) {
        absolute += rig.sequencer->GetEvents()[i].time;
        // The first nanosecond at which the tick is reached, so the division rounds up: tick 1 is
        // due at 6,451,613 ns, because one nanosecond earlier the count is still 0.
        const int64_t due =
            start + (absolute * kNanosecondsPerSecond + kTicksPerSecond - 1) / kTicksPerSecond;
        const int64_t sentAt = rig.sent[recorded + i].time;
        ASSERT_GE(sentAt, due) << "entry " << i;
        ASSERT_LT(sentAt - due, tick) << "entry " << i;
    }
}

TEST(CMidiSequencerDrift, BeatsStayOnTheGridAfterAThousandPeriods) {
    CSequencerRig rig;
    rig.settings.Temp = kTemp;
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int64_t> late(0, Milliseconds(3));
    rig.latency = [&] { return late(random); };
    const int64_t stop = BeatTime(1001, kTemp) + Milliseconds(100);
    rig.At(stop, [&] { rig.sequencer->Stop(); });
    rig.Record();

    std::vector<int64_t> clicks;
    for (const CSequencerRig::Sent& s : rig.sent) {
        // A click begins with the note-off of the one before, so this word marks a beat.
        if (s.word == NoteOffWord(10, 31)) {
            clicks.push_back(s.time);
        }
    }
    // Every beat's click, and the stop ending the last one.
    ASSERT_EQ(clicks.size(), 1002u);
    EXPECT_GE(clicks.back(), stop);
    for (std::size_t k = 0; k + 1 < clicks.size(); ++k) {
        const int64_t grid = BeatTime(static_cast<int64_t>(k) + 1, kTemp);
        ASSERT_GE(clicks[k], grid) << "beat " << k + 1;
        // Timing each beat from the late wake-up before it would add about 1.5 ms a beat, 1.5 s by
        // the end.
        ASSERT_LE(clicks[k] - grid, Milliseconds(3)) << "beat " << k + 1;
    }
    // Beat 1001 comes 1000 beats after the first, with bar 0 as the count-in: 1000 / 4 = bar 250,
    // beat 1.
    EXPECT_EQ(rig.settings.curBar, 250);
    EXPECT_EQ(rig.settings.curBeat, 1);
}
