/*
 * Pins down the sequencer's recording, metronome, playback, stopping and closing to the exact
 * nanosecond and word. A test sets the rig's settings, schedules calls with At, and then lets
 * Record or Play run the loop on a simulated clock until it ends; the rig logs words, repaints,
 * passes and pauses for the checks that follow. Most expected values rest on the defaults: 240
 * ticks a second, a beat each half second, four beats of count-in, and 128 set-up entries stored
 * at the downbeat, so that notes after it start at index 128.
 */
#include "CSequencerTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// With the default tempo of 120 a beat lasts half a second.
constexpr int64_t Beat120(int64_t k) {
    // Beat 1 comes one period after the start, not at it: Beat120(1) is 0.5 s, and Beat120(5), the
    // downbeat with four beats to the bar, is 2.5 s.
    return BeatTime(k, 120);
}

// The last three fields are int so that expected values can be sums such as 0xC0 + n; braces would
// refuse to narrow those to a byte.
struct Entry {
    uint32_t time;
    int status;
    int data1;
    int data2;
};

// Returns a copy, so a take can be compared with what the sequencer holds after a later run. It
// stops at the take length; tests that look for entries stored behind the take ask
// GetEvents().Size() instead.
std::vector<Entry> Take(const CMidiSequencer& sequencer) {
    std::vector<Entry> take;
    for (uint32_t i = 0; i < sequencer.GetTakeLength(); ++i) {
        const SeqEvent& e = sequencer.GetEvents()[i];
        take.push_back({e.time, e.status, e.data1, e.data2});
    }
    return take;
}

bool operator==(const Entry& a, const Entry& b) {
    return a.time == b.time && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

// GoogleTest calls this for failure messages; the status and data bytes are shown in hex, the
// delta in decimal.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << e.time << ", " << std::hex << e.status << " " << e.data1 << " " << e.data2
        << std::dec << "}";
}

// The set-up block at the downbeat, in its order: program, banks, volume, pan, reverb, chorus,
// pitch bend for every channel.
std::vector<Entry> SetupBlock(const CSettings& settings, uint32_t firstDelta) {
    std::vector<Entry> block;
    for (int n = 0; n < 16; ++n) {
        const ChannelParams& c = settings.channels[static_cast<std::size_t>(n)];
        // The settings count programs from 1, the program change message from 0. This first entry
        // of channel 1 is the one that carries firstDelta.
        block.push_back({firstDelta, 0xC0 + n, c.program - 1, 0});
        block.push_back({0, 0xB0 + n, 0, c.bankMsb});
        block.push_back({0, 0xB0 + n, 32, c.bankLsb});
        block.push_back({0, 0xB0 + n, 7, c.volume});
        block.push_back({0, 0xB0 + n, 10, c.pan});
        block.push_back({0, 0xB0 + n, 91, c.reverb});
        block.push_back({0, 0xB0 + n, 93, c.chorus});
        // The 14-bit bend goes out as two 7-bit halves, the low one first: 0x1234 becomes 0x34 and
        // 0x24.
        block.push_back({0, 0xE0 + n, c.pitchBend & 0x7F, (c.pitchBend >> 7) & 0x7F});
        // The rest of the block stands on the same tick, so its deltas are 0, through the other 15
        // channels as well.
        firstDelta = 0;
    }
    return block;
}

} // namespace

TEST(CMidiSequencerTicks, NoteDeltaAfterTheDownbeatFollowsTempoBaseAndDoubleSpeed) {
    struct Case {
        int base;
        int temp;
        int doubleRec;
        int64_t after;
        uint32_t delta;
    };
    // The rate is Base * Temp / 60 ticks a second, halved by DoubleRec. The defaults give 240, so
    // 500 ms are 120 ticks, or 60 at double speed, and 490 ms are 117.6, cut to 117. Base 1 with
    // Temp 30 would give half a tick a second, which is cut to 0.
    const Case cases[] = {
        {120, 120, 0, Milliseconds(500), 120},
        {120, 120, 1, Milliseconds(500), 60},
        {120, 120, 0, Milliseconds(490), 117},
        // 155.2 ticks per second, truncated.
        {96, 97, 0, Milliseconds(1000), 155},
        // A resolution of 0 counts as 1: two ticks per second at tempo 120.
        {0, 120, 0, Milliseconds(500), 1},
        // Less than one tick per second: the line stands still, nothing divides by zero.
        {1, 30, 0, Milliseconds(5000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Base " + std::to_string(c.base) + " Temp " + std::to_string(c.temp) +
                     " DoubleRec " + std::to_string(c.doubleRec));
        CSequencerRig rig;
        rig.settings.Base = c.base;
        rig.settings.Temp = c.temp;
        rig.settings.DoubleRec = c.doubleRec;
        // DoubleRec changes the ticks but not the beats, so the downbeat depends on the tempo
        // alone.
        const int64_t downbeat = BeatTime(5, c.temp);
        rig.At(downbeat + c.after, [&] { rig.sequencer->RecordNote(1, 60, 100); });
        rig.At(downbeat + c.after + 1, [&] { rig.sequencer->Stop(); });
        rig.Record();
        // The block, the note, and the release that the stop adds because the key is still held.
        ASSERT_EQ(rig.sequencer->GetTakeLength(), 130u);
        EXPECT_EQ(rig.sequencer->GetEvents()[128].time, c.delta);
        EXPECT_EQ(rig.sequencer->GetEvents()[128].status, 0x90);
    }
}

TEST(CMidiSequencerRecording, CountInBarAndDownbeatFollowTheBeatsPerBar) {
    // What one beat must show: its number from the start, the counters after it, and whether its
    // click is the accent. Bar 0 is the count-in.
    struct Click {
        int beat;
        int curBar;
        int curBeat;
        bool accented;
    };
    struct Case {
        int beatsPerBar;
        std::vector<Click> clicks;
    };
    const Case cases[] = {
        {4,
         {{1, 0, 1, false},
          {2, 0, 2, false},
          {3, 0, 3, false},
          {4, 0, 4, false},
          {5, 1, 1, true},
          {6, 1, 2, false},
          {7, 1, 3, false},
          {8, 1, 4, false},
          {9, 2, 1, true}}},
        {3,
         {{1, 0, 1, false},
          {2, 0, 2, false},
          {3, 0, 3, false},
          {4, 1, 1, true},
          {5, 1, 2, false},
          {6, 1, 3, false},
          {7, 2, 1, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Beat " + std::to_string(c.beatsPerBar));
        CSequencerRig rig;
        rig.settings.Beat = static_cast<int8_t>(c.beatsPerBar);
        // Values of its own for channel 2, so that a block built from defaults or from the wrong
        // channel does not match.
        rig.settings.channels[1] = {5, 1, 2, 100, 90, 40, 50, 30, 0x1234, 0};
        // The count-in lasts one bar, so the downbeat is beat 5 with four beats to the bar and
        // beat 4 with three.
        const int64_t downbeat = Beat120(c.beatsPerBar + 1);
        std::vector<uint32_t> countBefore;
        rig.At(downbeat - 1, [&] { countBefore.push_back(rig.sequencer->GetCount()); });
        rig.At(downbeat + 1, [&] { countBefore.push_back(rig.sequencer->GetCount()); });
        // Half a beat after the last click listed, so that no further beat comes before the stop.
        const int64_t stop = Beat120(c.clicks.back().beat) + Milliseconds(250);
        rig.At(stop, [&] { rig.sequencer->Stop(); });
        rig.Record();

        std::vector<CSequencerRig::Sent> expectedWords;
        // The start itself repaints once, before any beat, with both counters at 0.
        std::vector<CSequencerRig::Repaint> expectedRepaints{{0, SEQ_RECORDING, 0, 0}};
        for (const Click& click : c.clicks) {
            const int64_t time = Beat120(click.beat);
            // A click first ends the note of the click before, even at beat 1 when none has
            // sounded, then starts its own. The 0 in the second place is not compared below.
            expectedWords.push_back({time, 0, NoteOffWord(10, 31)});
            expectedWords.push_back(
                {time, 0, click.accented ? NoteOnWord(10, 31, 100) : NoteOnWord(10, 31, 60)});
            expectedRepaints.push_back({time, SEQ_RECORDING, click.curBar, click.curBeat});
        }
        // The stop ends the last click.
        expectedWords.push_back({stop, 0, NoteOffWord(10, 31)});
        // The stop leaves the counters where they were: both cases end on the first beat of bar 2.
        expectedRepaints.push_back({stop, SEQ_IDLE, 2, 1});
        ASSERT_EQ(rig.sent.size(), expectedWords.size());
        for (std::size_t i = 0; i < expectedWords.size(); ++i) {
            EXPECT_EQ(rig.sent[i].time, expectedWords[i].time) << "word " << i;
            EXPECT_EQ(rig.sent[i].word, expectedWords[i].word) << "word " << i;
        }
        ASSERT_EQ(rig.repaints.size(), expectedRepaints.size());
        for (std::size_t i = 0; i < expectedRepaints.size(); ++i) {
            EXPECT_EQ(rig.repaints[i].time, expectedRepaints[i].time) << "repaint " << i;
            EXPECT_EQ(rig.repaints[i].seqState, expectedRepaints[i].seqState) << "repaint " << i;
            EXPECT_EQ(rig.repaints[i].curBar, expectedRepaints[i].curBar) << "repaint " << i;
            EXPECT_EQ(rig.repaints[i].curBeat, expectedRepaints[i].curBeat) << "repaint " << i;
        }
        // The block arrives exactly at the downbeat.
        EXPECT_EQ(countBefore, (std::vector<uint32_t>{0, 128}));
        EXPECT_EQ(Take(*rig.sequencer), SetupBlock(rig.settings, 0));
        EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
    }
}

// MetroOff silences the port entirely, including the note-off a stop otherwise sends, but beats
// are still counted: beat 9 is eight beats after the first, which is bar 2, beat 1. The block
// depends on that count, not on the click.
TEST(CMidiSequencerRecording, SilentMetronomeStillCountsAndAppendsTheBlock) {
    CSequencerRig rig;
    rig.settings.MetroOff = 1;
    rig.At(Beat120(9) + 1, [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_TRUE(rig.sent.empty());
    EXPECT_EQ(rig.settings.curBar, 2);
    EXPECT_EQ(rig.settings.curBeat, 1);
    EXPECT_EQ(rig.sequencer->GetTakeLength(), 128u);
}

TEST(CMidiSequencerRecording, AccentOnlyWhenSetAndEachClickEndsTheNoteOfTheOneBefore) {
    struct Case {
        int metroAttack;
        std::vector<uint32_t> downbeatAndNext;
    };
    // The words of beats 5 and 6 and of the stop. Without the accent, AttackTone 37 plays no part.
    // With it, beat 5 ends 31 and starts 37, so beat 6 must end 37, not its own note 31; a fixed
    // note-off would leave the accent sounding.
    const Case cases[] = {
        {0,
         {NoteOffWord(10, 31), NoteOnWord(10, 31, 60), NoteOffWord(10, 31), NoteOnWord(10, 31, 60),
          NoteOffWord(10, 31)}},
        {1,
         {NoteOffWord(10, 31), NoteOnWord(10, 37, 100), NoteOffWord(10, 37), NoteOnWord(10, 31, 60),
          NoteOffWord(10, 31)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("MetroAttack " + std::to_string(c.metroAttack));
        CSequencerRig rig;
        rig.settings.MetroAttack = c.metroAttack;
        rig.settings.AttackTone = 37;
        rig.settings.Tone = 31;
        rig.At(Beat120(6) + 1, [&] { rig.sequencer->Stop(); });
        rig.Record();
        EXPECT_EQ(rig.WordsFrom(Beat120(5)), c.downbeatAndNext);
    }
}

TEST(CMidiSequencerRecording, NoClickIsLeftSoundingAfterTheStop) {
    // The accent's note of its own, a port that takes the next click ahead (withdrawn at the
    // stop, with the note-off of the click that sounds), and a stop just before a beat or
    // while the accented downbeat (beat 5) sounds.
    struct Case {
        const char* name;
        int attackTone;
        int64_t lookAhead;
        int64_t stop;
    };
    constexpr int64_t kAhead = Milliseconds(8);
    // In the fifth case the accent is handed over 8 ms before beat 5 and the stop comes 4 ms
    // before it. The accent is withdrawn together with the note-off that was to end beat 4's
    // click, so the stop has to end note 31 itself.
    const Case cases[] = {
        {"one note, at once, during the accent", 31, 0, Beat120(5) + Milliseconds(100)},
        {"two notes, at once, during the accent", 37, 0, Beat120(5) + Milliseconds(100)},
        {"one note, ahead, during the accent", 31, kAhead, Beat120(5) + Milliseconds(100)},
        {"two notes, ahead, during the accent", 37, kAhead, Beat120(5) + Milliseconds(100)},
        {"two notes, ahead, the accent waiting", 37, kAhead, Beat120(5) - Milliseconds(4)},
        {"two notes, ahead, the next click waiting", 37, kAhead, Beat120(6) - Milliseconds(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig(c.lookAhead);
        rig.settings.MetroAttack = 1;
        rig.settings.Tone = 31;
        rig.settings.AttackTone = static_cast<int8_t>(c.attackTone);
        rig.At(c.stop, [&] { rig.sequencer->Stop(); });
        rig.Record();

        // What the port plays, in the order of its times; what was ahead of the stop is
        // withdrawn.
        std::vector<CSequencerRig::Sent> played;
        for (const CSequencerRig::Sent& s : rig.sent) {
            // A negative due marks a word sent at once. A word due after the stop was still
            // waiting in the port and is never played.
            if (s.due < 0 || s.due <= c.stop) {
                played.push_back(s);
            }
        }
        const auto at = [](const CSequencerRig::Sent& s) { return s.due < 0 ? s.time : s.due; };
        // The sort has to be stable: a click's note-off and note-on share one time, and swapping
        // them would end the new note instead of the old one.
        std::stable_sort(played.begin(), played.end(),
                         [&](const CSequencerRig::Sent& a, const CSequencerRig::Sent& b) {
                             return at(a) < at(b);
                         });
        std::vector<int> sounding;
        for (const CSequencerRig::Sent& s : played) {
            // Status, note and velocity lie in the word from the lowest byte up: note 37 at
            // velocity 100 on channel 10 is 0x642599.
            const int status = static_cast<int>(s.word & 0xFF);
            const int note = static_cast<int>((s.word >> 8) & 0x7F);
            // A note-on with velocity 0 counts as a release, as MIDI defines it.
            const bool on = status == 0x99 && (s.word >> 16) > 0;
            if (on) {
                sounding.push_back(note);
            } else if (status == 0x89 || status == 0x99) {
                // Removes each entry of this note, since one note-off ends it however often it was
                // struck.
                std::erase(sounding, note);
            }
        }
        EXPECT_EQ(sounding, std::vector<int>{});
    }
}

TEST(CMidiSequencerRecording, SettingsOutsideThePageRangesAreClampedWhereUsed) {
    // One setting out of range, the words expected at clickAt, and the time at which the block
    // must arrive. Beat values move the downbeat, so they need that time as well as the click.
    struct Case {
        const char* name;
        std::function<void(CSettings&)> set;
        int64_t clickAt;
        std::vector<uint32_t> clickWords;
        int64_t downbeat;
    };
    const std::vector<uint32_t> ordinary{NoteOffWord(10, 31), NoteOnWord(10, 31, 60)};
    const std::vector<uint32_t> accented{NoteOffWord(10, 31), NoteOnWord(10, 31, 100)};
    // Temp 0 puts the beats a minute apart and the downbeat at five minutes; 1000 is held at 480,
    // a beat every 125 ms. With Beat at 1 the count-in is a single beat, so beat 2 is already the
    // accented downbeat.
    const Case cases[] = {
        {"Temp 0 counts as 1", [](CSettings& s) { s.Temp = 0; }, BeatTime(1, 1), ordinary,
         BeatTime(5, 1)},
        {"negative Temp counts as 1", [](CSettings& s) { s.Temp = -40; }, BeatTime(1, 1), ordinary,
         BeatTime(5, 1)},
        {"Temp 1000 counts as 480", [](CSettings& s) { s.Temp = 1000; }, BeatTime(1, 480), ordinary,
         BeatTime(5, 480)},
        {"Beat 0 counts as 1", [](CSettings& s) { s.Beat = 0; }, Beat120(2), accented, Beat120(2)},
        {"negative Beat counts as 1", [](CSettings& s) { s.Beat = -3; }, Beat120(2), accented,
         Beat120(2)},
        {"MetroCh 0 counts as 1",
         [](CSettings& s) { s.MetroCh = 0; },
         Beat120(1),
         {NoteOffWord(1, 31), NoteOnWord(1, 31, 60)},
         Beat120(5)},
        {"MetroCh 17 counts as 16",
         [](CSettings& s) { s.MetroCh = 17; },
         Beat120(1),
         {NoteOffWord(16, 31), NoteOnWord(16, 31, 60)},
         Beat120(5)},
        {"click note and velocity outside their ranges",
         [](CSettings& s) {
             // The note is raised to 1 and the velocity cut to 127; the note-off has to use the
             // same corrected note.
             s.Tone = -5;
             s.Velocity = 300;
         },
         Beat120(1),
         {NoteOffWord(10, 1), NoteOnWord(10, 1, 127)},
         Beat120(5)},
        {"accent note and velocity outside their ranges",
         [](CSettings& s) {
             // The note is raised to 1 and the velocity to 0. The note-off before it still names
             // 31, the note of the ordinary click of beat 4.
             s.AttackTone = 0;
             s.AttackVel = -9;
         },
         Beat120(5),
         {NoteOffWord(10, 31), NoteOnWord(10, 1, 0)},
         Beat120(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        c.set(rig.settings);
        std::vector<uint32_t> countAround;
        rig.At(c.downbeat - 1, [&] { countAround.push_back(rig.sequencer->GetCount()); });
        rig.At(c.downbeat + 1, [&] {
            countAround.push_back(rig.sequencer->GetCount());
            rig.sequencer->Stop();
        });
        rig.Record();
        std::vector<uint32_t> click;
        for (const CSequencerRig::Sent& s : rig.sent) {
            // An exact match works because the rig wakes the loop without delay unless a test sets
            // a latency.
            if (s.time == c.clickAt) {
                click.push_back(s.word);
            }
        }
        EXPECT_EQ(click, c.clickWords);
        EXPECT_EQ(countAround, (std::vector<uint32_t>{0, 128}));
    }
}

TEST(CMidiSequencerRecording, PassesWaitForTheNextBeatInsteadOfSpinning) {
    CSequencerRig rig;
    rig.At(Beat120(20) + 1, [&] { rig.sequencer->Stop(); });
    // The stop comes one nanosecond after beat 20, so a loop that polled the clock between beats
    // would show up as extra passes.
    rig.Record();
    // One pass per beat and one for the stop; every wait asked for the next beat.
    EXPECT_EQ(rig.passes, 21);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(rig.dues[k], Beat120(static_cast<int64_t>(k) + 1));
    }
}

TEST(CMidiSequencerRecording, NotesAreStoredOnlyWhileRecordingAndOnlyAsNotes) {
    CSequencerRig rig;
    // Still idle: the note must neither be stored nor create a take.
    rig.sequencer->RecordNote(1, 60, 100);
    EXPECT_FALSE(rig.sequencer->HasTake());
    EXPECT_EQ(rig.sequencer->GetEvents().Size(), 0u);
    rig.At(Beat120(6), [&] {
        // Channel 16 is the highest one accepted. Channels 0 and 17, note 128 and velocity 128 lie
        // just outside and are dropped.
        rig.sequencer->RecordNote(16, 60, 100);
        rig.sequencer->RecordNote(16, 60, 0);
        rig.sequencer->RecordNote(0, 60, 100);
        rig.sequencer->RecordNote(17, 60, 100);
        rig.sequencer->RecordNote(1, 128, 100);
        rig.sequencer->RecordNote(1, 60, 128);
        rig.sequencer->Stop();
        // Stop has been called but the loop has not returned yet; from that call on, notes are no
        // longer stored.
        rig.sequencer->RecordNote(1, 62, 100);
    });
    rig.Record();
    const std::vector<Entry> take = Take(*rig.sequencer);
    // The block, the press and its release. The key is up again, so the stop adds nothing.
    ASSERT_EQ(take.size(), 130u);
    EXPECT_EQ(take[128], (Entry{120, 0x9F, 60, 100}));
    EXPECT_EQ(take[129], (Entry{0, 0x9F, 60, 0}));
    // The take is all there is: nothing was stored behind it, in the pass of the stop or after.
    EXPECT_EQ(rig.sequencer->GetEvents().Size(), 130u);
    rig.sequencer->RecordNote(1, 64, 100);
    EXPECT_EQ(rig.sequencer->GetEvents().Size(), 130u);

    // Keys played during a playback must not change the take that is playing.
    rig.At(rig.clock.now + Milliseconds(10), [&] {
        rig.sequencer->RecordNote(1, 60, 100);
        rig.sequencer->Stop();
    });
    rig.Play();
    EXPECT_EQ(rig.sequencer->GetEvents().Size(), 130u);
    EXPECT_EQ(Take(*rig.sequencer), take);
}

TEST(CMidiSequencerRecording, CountInNotesCountFromTheStartAndTheBlockCarriesTheRest) {
    CSequencerRig rig;
    // At 240 ticks a second the calls fall on ticks 270, 540, 660 and 720. With the block at 600
    // between the second and the third, the deltas are 270, 270, 60, 60 and 60.
    rig.At(Milliseconds(1125), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    rig.At(Milliseconds(2250), [&] { rig.sequencer->RecordNote(1, 60, 0); });
    rig.At(Milliseconds(2750), [&] { rig.sequencer->RecordNote(1, 62, 100); });
    rig.At(Milliseconds(3000), [&] {
        rig.sequencer->RecordNote(1, 62, 0);
        rig.sequencer->Stop();
    });
    rig.Record();
    const std::vector<Entry> take = Take(*rig.sequencer);
    ASSERT_EQ(take.size(), 132u);
    EXPECT_EQ(take[0], (Entry{270, 0x90, 60, 100}));
    EXPECT_EQ(take[1], (Entry{270, 0x90, 60, 0}));
    // The downbeat is at 600 ticks, 60 after the release.
    const std::vector<Entry> block(take.begin() + 2, take.begin() + 130);
    // Only the first entry of the block carries the 60 ticks. If it carried the full 600,
    // everything after it would come 540 ticks late.
    EXPECT_EQ(block, SetupBlock(rig.settings, 60));
    EXPECT_EQ(take[130], (Entry{60, 0x90, 62, 100}));
    EXPECT_EQ(take[131], (Entry{60, 0x90, 62, 0}));
}

TEST(CMidiSequencerRecording, KeysHeldAtTheStopAreReleasedInTheTakeButOnlyTheClickIsEnded) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] {
        rig.sequencer->RecordNote(1, 64, 100);
        rig.sequencer->RecordNote(3, 60, 90);
        // Pressed and released before the stop, so note 67 must not be released a second time.
        rig.sequencer->RecordNote(1, 67, 100);
        rig.sequencer->RecordNote(1, 67, 0);
    });
    rig.At(Beat120(6) + Milliseconds(250), [&] { rig.sequencer->Stop(); });
    rig.Record();
    const std::vector<Entry> take = Take(*rig.sequencer);
    ASSERT_EQ(take.size(), 134u);
    // The first release carries the 250 ms since the last entry, 60 ticks; the second falls on the
    // same tick. The port hears neither, only the end of the click.
    EXPECT_EQ(take[132], (Entry{60, 0x90, 64, 0}));
    EXPECT_EQ(take[133], (Entry{0, 0x92, 60, 0}));
    EXPECT_EQ(rig.WordsFrom(Beat120(6) + 1), (std::vector<uint32_t>{NoteOffWord(10, 31)}));
}

TEST(CMidiSequencerRecording, ANoteHeldTwiceIsReleasedAtTheStopForEveryHoldLeft) {
    // The mouse and a PC key, or keys of both manuals, may hold one note. Every release is
    // stored as it comes; the stop releases the holds that are left.
    struct Case {
        const char* name;
        std::vector<int> velocities;
        std::size_t releasesAtTheStop;
    };
    // The holds of a note are counted and never drop below zero. In the last case the count runs
    // 1, 0, 0, 1; if the spare release made it -1, the last press would bring it to 0 and the note
    // would be left held in the take.
    const Case cases[] = {
        {"held twice, released once", {100, 100, 0}, 1},
        {"held twice, still held", {100, 100}, 2},
        {"held twice, released twice", {100, 100, 0, 0}, 0},
        {"released before the take held it, then held", {0, 100}, 1},
        {"one release too many, then held again", {100, 0, 0, 100}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        rig.At(Beat120(6), [&] {
            for (const int velocity : c.velocities) {
                rig.sequencer->RecordNote(1, 60, velocity);
            }
        });
        rig.At(Beat120(6) + Milliseconds(250), [&] { rig.sequencer->Stop(); });
        rig.Record();
        const std::vector<Entry> take = Take(*rig.sequencer);
        // The index of the first release the stop adds; before it stand the block and the entries
        // as they were played.
        const std::size_t played = 128 + c.velocities.size();
        ASSERT_EQ(take.size(), played + c.releasesAtTheStop);
        for (std::size_t i = 0; i < c.releasesAtTheStop; ++i) {
            // The stop comes 250 ms after the presses, which the first release carries as 60
            // ticks; a second one shares its tick.
            EXPECT_EQ(take[played + i], (Entry{i == 0 ? 60u : 0u, 0x90, 60, 0})) << i;
        }
    }
}

TEST(CMidiSequencerRecording, ATempoChangeTakesEffectAtOnceWithoutBreakingTheTimeLine) {
    CSequencerRig rig;
    // Beat 3 was due at 1.5 s and moves to 2.0 s, one new period after beat 2. Ticks already
    // counted must stay: at the new rate, counting 1.2 s from the start would give 144 instead of
    // 288 and turn the line back.
    rig.At(Milliseconds(1200), [&] { rig.settings.Temp = 60; });
    rig.At(Milliseconds(4500), [&] {
        rig.sequencer->RecordNote(1, 60, 100);
        rig.sequencer->Stop();
    });
    rig.Record();
    // Beats at 0.5 and 1.0 s at tempo 120, then a second apart from the last one; the stop ends
    // the last click.
    std::vector<int64_t> clicks;
    for (const CSequencerRig::Sent& s : rig.sent) {
        if (s.word == NoteOffWord(10, 31)) {
            clicks.push_back(s.time);
        }
    }
    EXPECT_EQ(clicks,
              (std::vector<int64_t>{Milliseconds(500), Milliseconds(1000), Milliseconds(2000),
                                    Milliseconds(3000), Milliseconds(4000), Milliseconds(4500)}));
    // 288 ticks up to the change, then 120 per second: the downbeat at 624, the note at 684,
    // half a beat after it at the new tempo.
    ASSERT_EQ(rig.sequencer->GetTakeLength(), 130u);
    EXPECT_EQ(rig.sequencer->GetEvents()[128].time, 60u);
}

TEST(CMidiSequencerRecording, AfterAStallOnlyTheLatestBeatClicksAndTheGridGoesOn) {
    CSequencerRig rig;
    // A modal dialog holds the loop from 1.05 s to 2.2 s (beats at 1.5 and 2.0 s are hidden),
    // and again across the downbeat at 2.5 s until 3.1 s.
    rig.At(Milliseconds(1050), [&] { rig.clock.now = Milliseconds(2200); });
    rig.At(Milliseconds(2300), [&] { rig.clock.now = Milliseconds(3100); });
    rig.At(Milliseconds(3250), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    rig.At(Milliseconds(3600), [&] { rig.sequencer->Stop(); });
    rig.Record();
    std::vector<int64_t> clicks;
    for (const CSequencerRig::Sent& s : rig.sent) {
        if (s.word == NoteOffWord(10, 31)) {
            clicks.push_back(s.time);
        }
    }
    // The late clicks at 2.2 and 3.1 s do not shift the grid: the next beat is at 3.5 s, not half
    // a second after 3.1 s. The last entry is the note-off of the stop.
    EXPECT_EQ(clicks,
              (std::vector<int64_t>{Milliseconds(500), Milliseconds(1000), Milliseconds(2200),
                                    Milliseconds(3100), Milliseconds(3500), Milliseconds(3600)}));
    // The click at 3.1 s stands for the beat at 3.0 s, the second of bar 1: ordinary.
    EXPECT_EQ(rig.WordsFrom(Milliseconds(3100))[1], NoteOnWord(10, 31, 60));
    // Repaint 0 is the start, 1 and 2 are beats 1 and 2, and 3 and 4 are the two late ones. The
    // counters jump to the latest beat, as if the hidden ones had been counted.
    EXPECT_EQ(rig.repaints[3].curBar, 0);
    EXPECT_EQ(rig.repaints[3].curBeat, 4);
    EXPECT_EQ(rig.repaints[4].curBar, 1);
    EXPECT_EQ(rig.repaints[4].curBeat, 2);
    // The block stands at the downbeat's tick (600): the note at 3.25 s is 180 ticks later.
    ASSERT_EQ(rig.sequencer->GetTakeLength(), 130u);
    // Had the block been stored at the tick at which the loop woke, 744 at 3.1 s, the delta would
    // be 36.
    EXPECT_EQ(rig.sequencer->GetEvents()[128].time, 180u);
}

TEST(CMidiSequencerRecording, StopDuringTheCountInLeavesAnEmptyTakeThatPlaysNothing) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] {
        rig.sequencer->RecordNote(1, 60, 100);
        rig.sequencer->Stop();
    });
    rig.Record();
    ASSERT_EQ(rig.sequencer->GetTakeLength(), 130u);

    const int64_t second = rig.clock.now;
    // Half way through the count-in, before the downbeat at 2.5 s. The take of the first recording
    // is gone by then, and no block has been stored for the new one.
    rig.At(second + Milliseconds(1250), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_EQ(rig.sequencer->GetTakeLength(), 0u);
    // An empty take is still a take: playback starts, ends at once, and sends all sound off after
    // the usual pause of 100 ms.
    EXPECT_TRUE(rig.sequencer->HasTake());

    const int64_t play = rig.clock.now;
    const std::size_t sentBefore = rig.sent.size();
    rig.Play();
    std::vector<uint32_t> played;
    for (std::size_t i = sentBefore; i < rig.sent.size(); ++i) {
        played.push_back(rig.sent[i].word);
    }
    EXPECT_EQ(played, AllSoundOffWords());
    EXPECT_EQ(rig.sent.back().time, play + Milliseconds(100));
    EXPECT_TRUE(rig.sequencer->HasTake());
    EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
}

// Unlike an empty take, no take at all leaves playback without any effect: no state change, no
// repaint, no pause and no all sound off.
TEST(CMidiSequencerPlayback, WithoutATakeNothingHappens) {
    CSequencerRig rig;
    rig.Play();
    EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
    EXPECT_TRUE(rig.sent.empty());
    EXPECT_TRUE(rig.repaints.empty());
    EXPECT_TRUE(rig.clock.sleeps.empty());
}

TEST(CMidiSequencerPlayback, ChordsAndTheBlockGoOutInOnePassInTakeOrder) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] {
        rig.sequencer->RecordNote(1, 60, 100);
        rig.sequencer->RecordNote(1, 64, 100);
        rig.sequencer->RecordNote(1, 67, 100);
    });
    rig.At(Beat120(7), [&] {
        // Released in another order than pressed, so a playback that sorted the notes of one tick
        // would be noticed.
        rig.sequencer->RecordNote(1, 67, 0);
        rig.sequencer->RecordNote(1, 60, 0);
        rig.sequencer->RecordNote(1, 64, 0);
        rig.sequencer->Stop();
    });
    rig.Record();
    const std::size_t recorded = rig.sent.size();
    const int64_t start = rig.clock.now;
    rig.Play();

    // Leaves out the clicks of the recording at the front and the 16 words of all sound off at the
    // back.
    const std::vector<CSequencerRig::Sent> played(rig.sent.begin() + recorded, rig.sent.end() - 16);
    ASSERT_EQ(played.size(), 134u);
    const std::vector<Entry> take = Take(*rig.sequencer);
    for (std::size_t i = 0; i < played.size(); ++i) {
        const Entry& e = take[i];
        EXPECT_EQ(played[i].word, Word(e.status, e.data1, e.data2)) << "entry " << i;
        // The first entry of the group that shares a tick: the block from 0, the chord from 128,
        // the releases from 131. A whole group must leave in the same pass as its first entry.
        const std::size_t group = i < 128 ? 0 : i < 131 ? 128 : 131;
        EXPECT_EQ(played[i].pass, played[group].pass) << "entry " << i;
    }
    EXPECT_EQ(played[0].time, start);
    EXPECT_EQ(played[128].time, start + Milliseconds(500));
    EXPECT_EQ(played[131].time, start + Milliseconds(1000));
    EXPECT_EQ(rig.sent.back().time, start + Milliseconds(1100));
    // After a playback the count stands at the number of entries sent: 128 + 3 + 3.
    EXPECT_EQ(rig.sequencer->GetCount(), 134u);
}

TEST(CMidiSequencerPlayback, PlaysAtThePerformedSpeedWhileDoubleSpeedStaysSet) {
    struct Case {
        int doubleRecWhenPlaying;
        int64_t noteAfter;
    };
    // Recorded at double speed, the half second before the note is stored as 60 ticks. At 120
    // ticks a second that takes 500 ms again; with DoubleRec switched off the rate is 240 and the
    // note comes after 250 ms.
    const Case cases[] = {{1, Milliseconds(500)}, {0, Milliseconds(250)}};
    for (const Case& c : cases) {
        CSequencerRig rig;
        rig.settings.DoubleRec = 1;
        rig.At(Beat120(6), [&] { rig.sequencer->RecordNote(1, 60, 100); });
        rig.At(Beat120(7), [&] { rig.sequencer->Stop(); });
        rig.Record();
        rig.settings.DoubleRec = c.doubleRecWhenPlaying;
        const std::size_t recorded = rig.sent.size();
        const int64_t start = rig.clock.now;
        rig.Play();
        ASSERT_GT(rig.sent.size(), recorded + 128);
        EXPECT_EQ(rig.sent[recorded + 128].word, NoteOnWord(1, 60, 100));
        EXPECT_EQ(rig.sent[recorded + 128].time, start + c.noteAfter)
            << "DoubleRec " << c.doubleRecWhenPlaying;
    }
}

TEST(CMidiSequencerPlayback, ATempoChangePlaysTheRestAtTheNewTempo) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    rig.At(Beat120(7), [&] {
        rig.sequencer->RecordNote(1, 60, 0);
        rig.sequencer->Stop();
    });
    rig.Record();
    const std::size_t recorded = rig.sent.size();
    const int64_t start = rig.clock.now;
    // The position reached must be kept: working out the ticks from the start at the new rate
    // would put the note at 1.0 s instead of 0.75 s.
    rig.At(start + Milliseconds(250), [&] { rig.settings.Temp = 60; });
    rig.Play();
    // 60 ticks passed at 240 per second; the note 60 ticks later at 120 per second, the
    // release 120 ticks after it.
    ASSERT_EQ(rig.sent.size(), recorded + 130 + 16);
    EXPECT_EQ(rig.sent[recorded + 128].time, start + Milliseconds(750));
    EXPECT_EQ(rig.sent[recorded + 129].time, start + Milliseconds(1750));
}

TEST(CMidiSequencerPlayback, CountersRunOnTheirOwnClock) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    rig.At(Beat120(7), [&] { rig.sequencer->Stop(); });
    rig.Record();
    // Set after the recording, so the bars of the playback follow the present setting and not the
    // one the take was made with.
    rig.settings.Beat = 2;
    const int64_t start = rig.clock.now;
    rig.repaints.clear();
    rig.Play();
    // The beat that falls with the last entry is still counted.
    const std::vector<CSequencerRig::Repaint> expected{
        {start, SEQ_PLAYING, 1, 1},
        {start + Milliseconds(500), SEQ_PLAYING, 1, 2},
        {start + Milliseconds(1000), SEQ_IDLE, 2, 1},
        {start + Milliseconds(1100), SEQ_IDLE, 2, 1}};
    ASSERT_EQ(rig.repaints.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rig.repaints[i].time, expected[i].time) << i;
        EXPECT_EQ(rig.repaints[i].seqState, expected[i].seqState) << i;
        EXPECT_EQ(rig.repaints[i].curBar, expected[i].curBar) << i;
        EXPECT_EQ(rig.repaints[i].curBeat, expected[i].curBeat) << i;
    }
}

TEST(CMidiSequencerPlayback, StopHalfwaySilencesAfterAPauseAndKeepsThePosition) {
    CSequencerRig rig;
    for (int k = 0; k < 4; ++k) {
        // k is captured by value because the callback runs long after this loop has ended.
        rig.At(Beat120(6 + k), [&, k] { rig.sequencer->RecordNote(1, 60 + k, 100); });
    }
    rig.At(Beat120(10), [&] { rig.sequencer->Stop(); });
    rig.Record();
    const std::size_t recorded = rig.sent.size();
    const int64_t start = rig.clock.now;
    const int64_t stop = start + Milliseconds(1200);
    rig.At(stop, [&] { rig.sequencer->Stop(); });
    rig.Play();
    // The block and the notes at 0.5 and 1.0 s were sent.
    EXPECT_EQ(rig.sequencer->GetCount(), 130u);
    EXPECT_EQ(rig.sent.size(), recorded + 130 + 16);
    // No note-off is sent for the two notes still sounding; the all sound off ends them.
    EXPECT_EQ(rig.WordsFrom(stop), AllSoundOffWords());
    EXPECT_EQ(rig.sent.back().time, stop + Milliseconds(100));
    // The one pause begins at the stop itself, and the words sent after it show that it lasts 100
    // ms.
    ASSERT_EQ(rig.clock.sleeps.size(), 1u);
    EXPECT_EQ(rig.clock.sleeps[0].from, stop);
    EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
    EXPECT_EQ(rig.repaints.back().time, stop + Milliseconds(100));
}

TEST(CMidiSequencerPlayback, StartedRightAfterTheStopInTheSamePumpPlaysTheNewTake) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    rig.At(Beat120(7), [&] {
        rig.sequencer->Stop();
        // Called from inside the recording's loop, so the playback has to wait until that loop has
        // returned. It then runs before rig.Record() comes back.
        rig.sequencer->StartPlayback(rig, rig.out);
    });
    rig.Record();
    // The playback begins at the time of the stop and sends the block at that same moment; one
    // nanosecond later skips it and leaves the note and its release.
    const std::vector<uint32_t> played = rig.WordsFrom(Beat120(7) + 1);
    // The held note is released in the take, so it plays and ends before all sound off.
    ASSERT_EQ(played.size(), 2u + 16u);
    EXPECT_EQ(played[0], NoteOnWord(1, 60, 100));
    EXPECT_EQ(played[1], NoteOnWord(1, 60, 0));
    EXPECT_EQ(rig.sequencer->GetTakeLength(), 130u);
    EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
    // A depth of 2 would mean that the playback ran nested inside the recording's loop.
    EXPECT_EQ(rig.maxDepth, 1);
}

TEST(CMidiSequencerTransport, AStartInThePassOfAStopRunsOnlyWhenTheOldLoopHasReturned) {
    enum Command { kStop, kRecord, kPlay };
    struct Case {
        const char* name;
        bool firstPlays;
        std::vector<Command> pass;
        // The state of the loop that follows, or SEQ_IDLE when none does.
        int next;
    };
    // The calls are made in this order within one callback. A start is kept until the running loop
    // has ended; a second start does not replace it, and a later stop drops it.
    const Case cases[] = {
        {"stop and record during a recording", false, {kStop, kRecord}, SEQ_RECORDING},
        {"stop and play during a recording", false, {kStop, kPlay}, SEQ_PLAYING},
        {"stop and record during a playback", true, {kStop, kRecord}, SEQ_RECORDING},
        {"stop and play during a playback", true, {kStop, kPlay}, SEQ_PLAYING},
        {"the first start wins", false, {kStop, kRecord, kPlay}, SEQ_RECORDING},
        {"a stop after the start cancels it", false, {kStop, kRecord, kStop}, SEQ_IDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        // A take of 1.5 s: the block, a note after half a second, its release at the stop.
        rig.At(Beat120(6), [&] { rig.sequencer->RecordNote(1, 60, 100); });
        rig.At(Beat120(8), [&] { rig.sequencer->Stop(); });
        rig.Record();

        // In a playback this falls between the note at 0.5 s and its release at 1.5 s. In a
        // recording it falls in the count-in, so a playback that follows has an empty take and
        // ends by itself.
        const int64_t pass = rig.clock.now + Milliseconds(700);
        rig.At(pass, [&] {
            for (const Command command : c.pass) {
                if (command == kStop) {
                    rig.sequencer->Stop();
                } else if (command == kRecord) {
                    rig.sequencer->StartRecording(rig, rig.out);
                } else {
                    rig.sequencer->StartPlayback(rig, rig.out);
                }
            }
        });
        // Ends the recordings that follow, which would otherwise go on for ever. The playbacks are
        // over well before this.
        rig.At(pass + Milliseconds(3000), [&] { rig.sequencer->Stop(); });
        if (c.firstPlays) {
            rig.Play();
        } else {
            rig.Record();
        }
        EXPECT_EQ(rig.maxDepth, 1);
        // The old loop's last repaint comes first, then the new loop's.
        std::vector<int> states;
        for (const CSequencerRig::Repaint& repaint : rig.repaints) {
            // Repeated repaints of one state are merged, so only the changes from the pass on are
            // left.
            if (repaint.time >= pass && (states.empty() || states.back() != repaint.seqState)) {
                states.push_back(repaint.seqState);
            }
        }
        // A cancelled start shows just the old loop going idle. Otherwise idle has to appear
        // before the new state, which proves that the old loop finished first.
        const std::vector<int> expected = c.next == SEQ_IDLE
                                              ? std::vector<int>{SEQ_IDLE}
                                              : std::vector<int>{SEQ_IDLE, c.next, SEQ_IDLE};
        EXPECT_EQ(states, expected);
        EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
    }
}

TEST(CMidiSequencerShutdown, APumpedEventThatDestroysTheSequencerEndsTheLoopAtOnce) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playback" : "recording");
        CSequencerRig rig;
        if (playing) {
            rig.At(Beat120(6), [&] { rig.sequencer->RecordNote(1, 60, 100); });
            rig.At(Beat120(8), [&] { rig.sequencer->Stop(); });
            rig.Record();
        }
        const int64_t close = rig.clock.now + Milliseconds(700);
        // The loop is still on the call stack when its sequencer is destroyed, so after this
        // callback it may no longer use the object and must simply return.
        rig.At(close, [&] {
            rig.sequencer->Shutdown();
            rig.sequencer.reset();
        });
        const std::size_t sentBefore = rig.sent.size();
        const std::size_t repaintsBefore = rig.repaints.size();
        if (playing) {
            rig.Play();
        } else {
            rig.Record();
        }
        EXPECT_EQ(rig.sequencer, nullptr);
        // The settings belong to the rig and outlive the sequencer. A loop that wrote its usual
        // idle state on the way out would undo the closing state.
        EXPECT_EQ(rig.settings.seqState, SEQ_CLOSING);
        // Neither a note-off nor an all sound off follows the closing. This take holds no pedal
        // down, so there is none to lift either.
        EXPECT_TRUE(rig.WordsFrom(close).empty());
        EXPECT_GT(rig.sent.size(), sentBefore);
        EXPECT_LT(rig.repaints.back().time, close);
        EXPECT_GT(rig.repaints.size(), repaintsBefore);
        // The pause before all sound off must be skipped as well, since closing does not wait.
        EXPECT_TRUE(rig.clock.sleeps.empty());
    }
}

TEST(CMidiSequencerShutdown, AStartLeftWaitingWhenTheWindowClosesNeverRuns) {
    CSequencerRig rig;
    const int64_t close = Milliseconds(700);
    rig.At(close, [&] {
        rig.sequencer->Stop();
        // The start waits for the old loop to return, but by then the sequencer is gone. Shutdown
        // has to drop it, or it would run on a destroyed object.
        rig.sequencer->StartRecording(rig, rig.out);
        rig.sequencer->Shutdown();
        rig.sequencer.reset();
    });
    rig.Record();
    EXPECT_EQ(rig.sequencer, nullptr);
    EXPECT_EQ(rig.settings.seqState, SEQ_CLOSING);
    EXPECT_TRUE(rig.WordsFrom(close).empty());
    EXPECT_LT(rig.repaints.back().time, close);
    EXPECT_EQ(rig.maxDepth, 1);
}

TEST(CMidiSequencerShutdown, NothingLeavesClosing) {
    CSequencerRig rig;
    rig.sequencer->Shutdown();
    // Stop normally leads to idle; after Shutdown it must leave the state alone.
    rig.sequencer->Stop();
    EXPECT_EQ(rig.settings.seqState, SEQ_CLOSING);
}
