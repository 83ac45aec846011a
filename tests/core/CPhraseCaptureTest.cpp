#include "CSequencerTestRig.h"
#include "TakeEntries.h"

#include "view/CMidiInputPath.h"
#include "view/CPerformance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Base 480 at tempo 125: a thousand ticks a second, so that ticks read as milliseconds.
void ThousandTicksASecond(CSettings& settings) {
    settings.Base = 480;
    settings.Temp = 125;
}

struct PlayedAt {
    int64_t ms;
    int status;
    int data1;
    int data2;
};

// Plays each message at its time through the sequencer's hooks, as the view does.
void Play(CSequencerRig& rig, const std::vector<PlayedAt>& played) {
    for (const PlayedAt& p : played) {
        rig.clock.now = Milliseconds(p.ms);
        if ((p.status & 0xF0) == 0x90) {
            rig.sequencer->RecordNote((p.status & 0x0F) + 1, p.data1, p.data2);
        } else {
            rig.sequencer->RecordControl((p.status & 0x0F) + 1, p.data1, p.data2);
        }
    }
}

} // namespace

TEST(PhraseCapture, ThePhraseBeginsWithTheFirstNoteAfterTenSecondsOfSilence) {
    const struct {
        const char* name;
        std::vector<PlayedAt> played;
        int64_t takenAt;
        std::vector<Stored> phrase;
    } cases[] = {
        {"a pause just short of ten seconds keeps one phrase",
         {{0, 0x90, 60, 100}, {500, 0x90, 60, 0}, {10499, 0x90, 62, 90}, {11000, 0x90, 62, 0}},
         20000,
         {{0, 0x90, 60, 100}, {500, 0x90, 60, 0}, {10499, 0x90, 62, 90}, {11000, 0x90, 62, 0}}},
        {"ten seconds of silence begin a new phrase",
         {{0, 0x90, 60, 100}, {500, 0x90, 60, 0}, {10500, 0x90, 62, 90}, {11000, 0x90, 62, 0}},
         20000,
         {{0, 0x90, 62, 90}, {500, 0x90, 62, 0}}},
        {"a note sounding is no silence, however long nothing else is played",
         {{0, 0x90, 60, 100},
          {1000, 0x90, 62, 90},
          {1500, 0x90, 62, 0},
          {20000, 0x90, 60, 0},
          {25000, 0x90, 64, 80},
          {25100, 0x90, 64, 0}},
         30000,
         {{0, 0x90, 60, 100},
          {1000, 0x90, 62, 90},
          {1500, 0x90, 62, 0},
          {20000, 0x90, 60, 0},
          {25000, 0x90, 64, 80},
          {25100, 0x90, 64, 0}}},
        {"a pedal moved between the notes is playing",
         {{0, 0x90, 60, 100},
          {500, 0x90, 60, 0},
          {8000, 0xB0, 64, 127},
          {16000, 0xB0, 64, 0},
          {24000, 0x90, 62, 90},
          {24500, 0x90, 62, 0}},
         30000,
         {{0, 0x90, 60, 100},
          {500, 0x90, 60, 0},
          {8000, 0xB0, 64, 127},
          {16000, 0xB0, 64, 0},
          {24000, 0x90, 62, 90},
          {24500, 0x90, 62, 0}}},
        // The pedal went down before the phrase: the set-up block puts it down, and the take
        // lifts it when the phrase is taken, as a recording does at its stop.
        {"a pedal after the silence ends it but the next note begins the phrase",
         {{0, 0x90, 60, 100},
          {500, 0x90, 60, 0},
          {15000, 0xB1, 64, 127},
          {20000, 0x91, 62, 90},
          {20500, 0x91, 62, 0}},
         23000,
         {{0, 0xB1, 64, 127}, {0, 0x91, 62, 90}, {500, 0x91, 62, 0}, {3000, 0xB1, 64, 0}}},
        {"what no note begins after the silence belongs to no phrase",
         {{0, 0x90, 60, 100}, {500, 0x90, 60, 0}, {20000, 0xB0, 64, 127}, {21000, 0xB0, 64, 0}},
         22000,
         {{0, 0x90, 60, 100}, {500, 0x90, 60, 0}}},
        // Lifted ten seconds after the phrase's last entry, not at once, so that its notes ring.
        {"a pedal left down in an ended phrase is lifted when its silence has lasted",
         {{0, 0xB0, 64, 127}, {100, 0x90, 60, 100}, {500, 0x90, 60, 0}},
         60000,
         {{0, 0xB0, 64, 127}, {0, 0x90, 60, 100}, {400, 0x90, 60, 0}, {10400, 0xB0, 64, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        ThousandTicksASecond(rig.settings);
        Play(rig, c.played);
        rig.clock.now = Milliseconds(c.takenAt);
        ASSERT_TRUE(rig.sequencer->TakePhrase());
        EXPECT_EQ(AfterSetUp(*rig.sequencer), c.phrase);
    }
}

TEST(PhraseCapture, AtMostTheLastTenMinutesAreKeptWithTheStateTheyBeginIn) {
    CSequencerRig rig;
    ThousandTicksASecond(rig.settings);
    rig.settings.channels[0].program = 5;
    // A note each second for eleven minutes; the pedal goes down at 50 s and stays down.
    std::vector<PlayedAt> played;
    for (int64_t second = 0; second < 660; ++second) {
        played.push_back({second * 1000, 0x90, 60, 100});
        played.push_back({second * 1000 + 500, 0x90, 60, 0});
        if (second == 50) {
            played.push_back({50'700, 0xB0, 64, 127});
        }
    }
    Play(rig, {played.begin(), played.begin() + 10});
    // The set-up is the one the phrase began with, whatever comes after.
    rig.settings.channels[0].program = 9;
    Play(rig, {played.begin() + 10, played.end()});
    ASSERT_TRUE(rig.sequencer->TakePhrase());

    EXPECT_EQ(rig.sequencer->GetEvents()[0].status, 0xC0);
    EXPECT_EQ(rig.sequencer->GetEvents()[0].data1, 4);
    const std::vector<Stored> phrase = AfterSetUp(*rig.sequencer);
    // The last ten minutes run from 59.5 s: that release, whose note lies before, is dropped.
    ASSERT_EQ(phrase.size(), 1u + 2 * 600 + 1);
    EXPECT_EQ(phrase.front(), (Stored{0, 0xB0, 64, 127}));
    EXPECT_EQ(phrase[1], (Stored{0, 0x90, 60, 100}));
    EXPECT_EQ(phrase[phrase.size() - 2], (Stored{599'500, 0x90, 60, 0}));
    EXPECT_EQ(phrase.back(), (Stored{599'500, 0xB0, 64, 0}));
}

TEST(PhraseCapture, ANoteStillHeldDoesNotStretchTheTakeBeyondTheLastTenMinutes) {
    CSequencerRig rig;
    ThousandTicksASecond(rig.settings);
    // Held from the start; nothing else is played for more than ten minutes before the take.
    Play(rig, {{0, 0x90, 60, 100},
               {60'000, 0xB0, 64, 127},
               {480'000, 0x90, 62, 90},
               {480'500, 0x90, 62, 0}});
    rig.clock.now = Milliseconds(720'000);
    ASSERT_TRUE(rig.sequencer->TakePhrase());
    // The ten minutes before the take begin at 120 s: the held note began before them, the
    // pedal went down before them and comes up at the take's moment.
    EXPECT_EQ(
        AfterSetUp(*rig.sequencer),
        (std::vector<Stored>{
            {0, 0xB0, 64, 127}, {0, 0x90, 62, 90}, {500, 0x90, 62, 0}, {240'000, 0xB0, 64, 0}}));
}

TEST(PhraseCapture, APhraseStillPlayedIsTakenUpToThatMomentWithTheMidiInputInIt) {
    CSequencerRig rig;
    ThousandTicksASecond(rig.settings);
    CNoMarks marks;
    CPerformance performance(rig.settings, rig.out, *rig.sequencer);
    CMidiInputPath input(rig.settings, rig.out, *rig.sequencer, marks, rig.clock);

    rig.clock.now = Milliseconds(1000);
    performance.OnNoteOn(60, std::nullopt);
    // Held by the mouse and a key at once: two releases end it.
    performance.OnNoteOn(60, std::nullopt);
    rig.clock.now = Milliseconds(1200);
    performance.PressPedal();
    rig.settings.curChannel = 2;
    // The keyboard's messages arrived at their stamps and are handled later.
    rig.clock.now = Milliseconds(1600);
    input.OnMessage(Message(0x90, 64, 70, Milliseconds(1500)));
    input.OnMessage(Message(0xE0, 0, 80, Milliseconds(1550)));
    rig.clock.now = Milliseconds(1900);
    input.OnMessage(Message(0x80, 64, 0, Milliseconds(1800)));
    input.OnMessage(Message(0x90, 67, 90, Milliseconds(1850)));

    rig.clock.now = Milliseconds(2500);
    const std::size_t sentBefore = rig.system.words.size();
    ASSERT_TRUE(rig.sequencer->TakePhrase());
    EXPECT_EQ(rig.system.words.size(), sentBefore) << "nothing is sent when the phrase is taken";
    EXPECT_TRUE(rig.sequencer->HasUnsavedTake());
    EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                              {0, 0x90, 60, 100},
                                              {0, 0x90, 60, 100},
                                              {200, 0xB0, 64, 127},
                                              {500, 0x92, 64, 70},
                                              {550, 0xE2, 0, 80},
                                              {800, 0x92, 64, 0},
                                              {850, 0x92, 67, 90},
                                              {1500, 0x90, 60, 0},
                                              {1500, 0x90, 60, 0},
                                              {1500, 0x92, 67, 0},
                                              {1500, 0xB0, 64, 0},
                                          }));

    // Played back at the phrase's own times.
    rig.Collect();
    const std::size_t played = rig.sent.size();
    const int64_t start = rig.clock.now;
    rig.Play();
    std::vector<std::pair<int64_t, uint32_t>> notes;
    for (std::size_t i = played; i < rig.sent.size(); ++i) {
        const CSequencerRig::Sent& s = rig.sent[i];
        if ((s.word & 0xE0) == 0x80) {
            notes.emplace_back(s.time - start, s.word);
        }
    }
    EXPECT_EQ(notes, (std::vector<std::pair<int64_t, uint32_t>>{
                         {0, NoteOnWord(1, 60, 100)},
                         {0, NoteOnWord(1, 60, 100)},
                         {Milliseconds(500), NoteOnWord(3, 64, 70)},
                         {Milliseconds(800), Word(0x92, 64, 0)},
                         {Milliseconds(850), NoteOnWord(3, 67, 90)},
                         {Milliseconds(1500), Word(0x90, 60, 0)},
                         {Milliseconds(1500), Word(0x90, 60, 0)},
                         {Milliseconds(1500), Word(0x92, 67, 0)},
                     }));
}

TEST(PhraseCapture, TheSetUpBlockIsTheOneARecordingWritesAtItsDownbeat) {
    CSequencerRig rig;
    rig.settings.MetroOff = 1;
    rig.settings.channels[3] = {17, 1, 2, 100, 90, 40, 30, 20, 1000, 0};
    rig.settings.curChannel = 3;
    CPerformance performance(rig.settings, rig.out, *rig.sequencer);
    // Held into the downbeat.
    performance.PressPedal();
    rig.At(Milliseconds(3000), [&] { rig.sequencer->Stop(); });
    rig.Record();
    std::vector<SeqEvent> recorded;
    for (uint32_t i = 0; i <= kSetUpLength; ++i) {
        recorded.push_back(rig.sequencer->GetEvents()[i]);
    }

    performance.ReleasePedal();
    rig.clock.now += Milliseconds(100);
    performance.PressPedal();
    rig.clock.now += Milliseconds(100);
    performance.OnNoteOn(60, std::nullopt);
    ASSERT_TRUE(rig.sequencer->TakePhrase());
    for (uint32_t i = 0; i <= kSetUpLength; ++i) {
        SCOPED_TRACE(i);
        const SeqEvent& taken = rig.sequencer->GetEvents()[i];
        EXPECT_EQ(taken.time, 0u);
        EXPECT_EQ(taken.status, recorded[i].status);
        EXPECT_EQ(taken.data1, recorded[i].data1);
        EXPECT_EQ(taken.data2, recorded[i].data2);
    }
    EXPECT_EQ(recorded[kSetUpLength].status, 0xB3) << "the pedal down on channel 4";
}

TEST(PhraseCapture, NothingIsKeptBeforeANoteNorFromARecordingAndNothingIsTakenWhilePlaying) {
    CSequencerRig rig;
    rig.settings.MetroOff = 1;
    int told = 0;
    rig.sequencer->SetPhraseListener([&] { ++told; });
    EXPECT_FALSE(rig.sequencer->HasPhrase());
    EXPECT_FALSE(rig.sequencer->TakePhrase());
    EXPECT_FALSE(rig.sequencer->HasTake());

    rig.sequencer->RecordControl(1, 64, 127);
    rig.sequencer->RecordMessage(0xE0, 0, 70, 0);
    EXPECT_FALSE(rig.sequencer->HasPhrase());
    rig.sequencer->RecordNote(1, 60, 100);
    EXPECT_TRUE(rig.sequencer->HasPhrase());
    EXPECT_EQ(told, 1);

    // A recording takes what is played; the phrase before it is dropped.
    bool keptWhileRecording = true;
    rig.At(Milliseconds(500), [&] {
        rig.sequencer->RecordNote(1, 60, 0);
        rig.sequencer->RecordControl(1, 64, 0);
    });
    rig.At(Milliseconds(1000), [&] {
        rig.sequencer->RecordNote(1, 62, 100);
        rig.sequencer->RecordNote(1, 62, 0);
        keptWhileRecording = rig.sequencer->HasPhrase();
    });
    rig.At(Milliseconds(3000), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_FALSE(keptWhileRecording);
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(rig.sequencer->TakePhrase());

    // Played over a playback, it is kept; taken only once the playback has ended.
    bool takenWhilePlaying = true;
    rig.At(rig.clock.now + Milliseconds(100), [&] {
        rig.sequencer->RecordNote(1, 64, 100);
        rig.sequencer->RecordNote(1, 64, 0);
        takenWhilePlaying = rig.sequencer->TakePhrase();
    });
    rig.Play();
    EXPECT_FALSE(takenWhilePlaying);
    EXPECT_EQ(told, 3);
    ASSERT_TRUE(rig.sequencer->TakePhrase());
    EXPECT_EQ(AfterSetUp(*rig.sequencer),
              (std::vector<Stored>{{0, 0x90, 64, 100}, {0, 0x90, 64, 0}}));
}
