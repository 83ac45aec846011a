#include "CSequencerTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// A port that takes messages ahead with their times gets each playback entry and each click
// before it is due, stamped with the exact time it is due, however late the loop wakes.

namespace {

constexpr int64_t kAhead = Milliseconds(8);

// A loop that wakes up to 5 ms late, differently each time.
int64_t Late(int& pass) {
    return Milliseconds((pass++ * 7) % 6);
}

bool IsClickOn(uint32_t word) {
    return (word & 0xFF) == 0x99;
}

} // namespace

TEST(CMidiSequencerAhead, EveryEntryIsHandedOverBeforeItsTimeWithItsExactTime) {
    CSequencerRig rig(kAhead);
    int pass = 0;
    rig.latency = [&] { return Late(pass); };
    // The defaults count 240 ticks a second: entries at 0, 0.5 s, 0.5 s, 0.625 s and 1 s.
    ASSERT_TRUE(rig.sequencer->LoadTake(MakeTake({{0, 0xC3, 5, 0},
                                                  {120, 0x93, 60, 100},
                                                  {0, 0x93, 64, 100},
                                                  {30, 0x93, 60, 0},
                                                  {90, 0x93, 64, 0}})));
    // The take starts a look-ahead after the command, so that its first entries go ahead too.
    const int64_t start = rig.clock.now + kAhead;
    rig.Play();
    const std::vector<int64_t> due{0, Milliseconds(500), Milliseconds(500), Milliseconds(625),
                                   Milliseconds(1000)};
    const std::vector<uint32_t> words{Word(0xC3, 5, 0), NoteOnWord(4, 60, 100),
                                      NoteOnWord(4, 64, 100), NoteOnWord(4, 60, 0),
                                      NoteOnWord(4, 64, 0)};
    ASSERT_GE(rig.sent.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.sent[i].word, words[i]);
        EXPECT_EQ(rig.sent[i].due, start + due[i]);
        EXPECT_LE(rig.sent[i].time, start + due[i]);
        EXPECT_GE(rig.sent[i].time, start + due[i] - kAhead);
    }
    // Nothing is withdrawn before the last entry is due; the end still silences everything.
    ASSERT_FALSE(rig.withdrawals.empty());
    EXPECT_GE(rig.withdrawals.front(), start + due.back());
    EXPECT_EQ(rig.WordsFrom(rig.sent[words.size()].time), AllSoundOffWords());
}

// Entries handed over before a faster tempo is chosen stay ahead of those after it: the ports
// send in order of the times given, and a note-off due before its own note-on would leave the
// note sounding.
TEST(CMidiSequencerAhead, ATempoChangedDuringPlaybackKeepsEveryNoteOffAfterItsNoteOn) {
    // Short notes, 2 ticks long, 10 ticks apart, at 240 ticks a second.
    std::vector<SeqEvent> entries;
    for (int i = 0; i < 20; ++i) {
        entries.push_back({static_cast<uint32_t>(i == 0 ? 0 : 8), 0x90, 60, 100});
        entries.push_back({2, 0x90, 60, 0});
    }
    // The change comes at every point of a note's 42 ms: somewhere a note-on has been handed
    // over and its note-off not yet.
    for (int64_t change = Milliseconds(300); change < Milliseconds(342);
         change += Milliseconds(2)) {
        SCOPED_TRACE(change);
        CSequencerRig rig(Milliseconds(25));
        ASSERT_TRUE(rig.sequencer->LoadTake(MakeTake(entries)));
        rig.At(rig.clock.now + change, [&] { rig.settings.Temp = 480; });
        rig.Play();
        std::vector<int64_t> dues;
        for (const CSequencerRig::Sent& s : rig.sent) {
            if ((s.word & 0xF0) == 0x90) {
                dues.push_back(s.due);
            }
        }
        ASSERT_EQ(dues.size(), entries.size());
        EXPECT_TRUE(std::is_sorted(dues.begin(), dues.end()));
    }
}

TEST(CMidiSequencerAhead, EachClickLeavesOnceAheadWithItsBeatsTimeAndItsAccent) {
    CSequencerRig rig(kAhead);
    int pass = 0;
    rig.latency = [&] { return Late(pass); };
    rig.settings.MetroAttack = 1;
    const int64_t stop = BeatTime(6, 120) + Milliseconds(100);
    rig.At(stop, [&] { rig.sequencer->Stop(); });
    rig.Record();
    std::vector<CSequencerRig::Sent> clicks;
    for (const CSequencerRig::Sent& s : rig.sent) {
        if (IsClickOn(s.word)) {
            clicks.push_back(s);
        }
    }
    ASSERT_EQ(clicks.size(), 6u);
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        SCOPED_TRACE(i);
        const int64_t beat = BeatTime(static_cast<int64_t>(i) + 1, 120);
        EXPECT_EQ(clicks[i].due, beat);
        EXPECT_LE(clicks[i].time, beat);
        EXPECT_GE(clicks[i].time, beat - kAhead);
        // Beat 5 is the downbeat of bar 1.
        EXPECT_EQ(clicks[i].word >> 16, i == 4 ? 100u : 60u);
    }
    // The beat is still counted when it comes.
    EXPECT_GE(rig.repaints[5].time, BeatTime(5, 120));
    EXPECT_EQ(rig.repaints[5].curBar, 1);
    // The stop withdraws what was ahead at once.
    EXPECT_EQ(rig.withdrawals, (std::vector<int64_t>{stop}));
}

TEST(CMidiSequencerAhead, AfterAStallTheClickSentAheadStandsForTheHiddenBeats) {
    CSequencerRig rig(kAhead);
    // Held from just after the click of beat 2 was sent ahead until past beat 4.
    rig.At(BeatTime(2, 120) - Milliseconds(4), [&] { rig.clock.now = Milliseconds(2100); });
    rig.At(Milliseconds(2700), [&] { rig.sequencer->Stop(); });
    rig.Record();
    std::vector<int64_t> dues;
    for (const CSequencerRig::Sent& s : rig.sent) {
        if (IsClickOn(s.word)) {
            dues.push_back(s.due);
        }
    }
    // Beats 3 and 4 pass in the stall without a burst; beat 5 is sent ahead again.
    EXPECT_EQ(dues, (std::vector<int64_t>{BeatTime(1, 120), BeatTime(2, 120), BeatTime(5, 120)}));
}

TEST(CMidiSequencerAhead, APortWithoutTimesOrAClockThatIsNotSteadyGetsEverythingAtOnce) {
    for (const bool steady : {false, true}) {
        SCOPED_TRACE(steady);
        CSequencerRig rig(steady ? 0 : kAhead);
        rig.clock.steady = steady;
        rig.At(BeatTime(2, 120) + 1, [&] { rig.sequencer->Stop(); });
        rig.Record();
        ASSERT_FALSE(rig.sent.empty());
        for (const CSequencerRig::Sent& s : rig.sent) {
            EXPECT_EQ(s.due, -1);
        }
    }
}
