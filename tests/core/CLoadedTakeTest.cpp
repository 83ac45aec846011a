/*
 * Runs the sequencer on a rig whose clock the tests control, and checks loaded takes, the unsaved
 * state and the notes shown while playing. A test schedules actions with At before it calls Play
 * or Record, which run them at their clock time; the words sent or the events logged are compared
 * afterwards. CPlayedNotesLog stands where the keyboard would, and one test drives CKeyboardModel
 * itself to check how played and held keys combine. The clock runs on from one run to the next, so
 * later action times must count from where it stands.
 */
#include "CSequencerTestRig.h"

#include "display/CKeyboardModel.h"
#include "display/IPlayedNotes.h"
#include "display/VirtualKeys.h"
#include "sequencer/CRecordSettings.h"
#include "sequencer/CSmfReader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class CPlayedNotesLog : public IPlayedNotes {
public:
    void OnPlayedNote(int note, bool sounding) override {
        events.push_back((sounding ? "on " : "off ") + std::to_string(note));
    }
    void ClearPlayedNotes() override { events.push_back("clear"); }

    std::vector<std::string> events;
};

struct TimedWord {
    int64_t time;
    uint32_t word;

    bool operator==(const TimedWord&) const = default;
};

// Switches back to decimal at the end, because the base stays set on the stream and would change
// numbers printed later.
void PrintTo(const TimedWord& w, std::ostream* out) {
    *out << "{" << w.time << " ns: " << std::hex << w.word << std::dec << "}";
}

} // namespace

TEST(LoadedTake, PlaysEachEntryAtItsTickOnTheClock) {
    // An entry's first number is its distance from the entry before, in ticks. 120 ticks at 240 a
    // second are 500 ms, 30 more make 625 ms and 90 more 1000 ms; the entry with 0 shares its
    // predecessor's time.
    CSequencerRig rig;
    // The defaults count 240 ticks a second.
    ASSERT_TRUE(rig.sequencer->LoadTake(MakeTake({{0, 0xC3, 5, 0},
                                                  {120, 0x93, 60, 100},
                                                  {0, 0xB3, 7, 90},
                                                  {30, 0x93, 60, 0},
                                                  {90, 0xE3, 0, 0x40}})));
    EXPECT_TRUE(rig.sequencer->HasTake());
    EXPECT_EQ(rig.sequencer->GetTakeLength(), 5u);
    rig.Play();
    std::vector<TimedWord> sent;
    for (const CSequencerRig::Sent& s : rig.sent) {
        sent.push_back({s.time, s.word});
    }
    const std::vector<TimedWord> expected = {
        {0, Word(0xC3, 5, 0)},
        {Milliseconds(500), Word(0x93, 60, 100)},
        {Milliseconds(500), Word(0xB3, 7, 90)},
        {Milliseconds(625), Word(0x93, 60, 0)},
        {Milliseconds(1000), Word(0xE3, 0, 0x40)},
    };
    // More may be sent after the take's own entries, so just the first five are compared. The
    // assert has to come first, or begin() + 5 could pass the end.
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(std::vector<TimedWord>(sent.begin(), sent.begin() + 5), expected);
}

TEST(LoadedTake, IsRefusedWhileRecordingOrPlaying) {
    CSequencerRig rig;
    ASSERT_TRUE(rig.sequencer->LoadTake(MakeTake({{0, 0x90, 60, 100}, {240, 0x90, 60, 0}})));
    // Starts as true, so the test also fails if the action does not run.
    bool loadedWhilePlaying = true;
    // The take lasts 240 ticks, a second, so at 100 ms it is still playing.
    rig.At(Milliseconds(100), [&] {
        loadedWhilePlaying = rig.sequencer->LoadTake(MakeTake({{0, 0x91, 1, 1}}));
    });
    rig.Play();
    EXPECT_FALSE(loadedWhilePlaying);
    EXPECT_EQ(rig.sequencer->GetTakeLength(), 2u);
    EXPECT_EQ(rig.sequencer->GetEvents()[0].status, 0x90);
}

TEST(LoadedTake, OnlyARecordedTakeWithEntriesIsUnsavedUntilSaved) {
    CSequencerRig rig;
    rig.settings.MetroOff = 1;
    EXPECT_FALSE(rig.sequencer->HasUnsavedTake());

    // Stopped in the count-in: a take without entries loses nothing.
    rig.At(Milliseconds(500), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_TRUE(rig.sequencer->HasTake());
    EXPECT_FALSE(rig.sequencer->HasUnsavedTake());

    // Past the count-in this time, so the take has entries. The times of the three stops rise from
    // 500 to 12000 ms because the clock is not set back between recordings.
    rig.At(Milliseconds(5000), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_TRUE(rig.sequencer->HasUnsavedTake());

    const auto folder = std::filesystem::current_path() / "loaded-take";
    // Removes what an earlier run left behind. The first save has to fail, and it does so because
    // the folder is missing.
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(rig.sequencer->SaveSmf((folder / "take.mid").string()).ok);
    EXPECT_TRUE(rig.sequencer->HasUnsavedTake()) << "a failed save keeps the take unsaved";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(rig.sequencer->SaveSmf((folder / "take.mid").string()).ok);
    EXPECT_FALSE(rig.sequencer->HasUnsavedTake());

    rig.At(Milliseconds(12000), [&] { rig.sequencer->Stop(); });
    rig.Record();
    EXPECT_TRUE(rig.sequencer->HasUnsavedTake());
    // Replaces the recorded take, and a loaded one does not count as unsaved.
    ASSERT_TRUE(rig.sequencer->LoadTake(MakeTake({{0, 0x90, 60, 100}})));
    EXPECT_FALSE(rig.sequencer->HasUnsavedTake());
}

// Entries a tenth of a second apart on channels 1 and 2.
CEventList TwoChannels() {
    // In milliseconds: channel 1 plays 60 from 0 to 300 and 64 from 200 to 500, one ended by a
    // note-off and the other by velocity 0. Channel 2 starts 62 at 100 and 65 at 400 and ends
    // neither, so those are left for the end of playback to clear. The controller at 600 is not a
    // note and shows nothing.
    return MakeTake({{0, 0x90, 60, 100},
                     {24, 0x91, 62, 100},
                     {24, 0x90, 64, 100},
                     {24, 0x80, 60, 0},
                     {24, 0x91, 65, 100},
                     {24, 0x90, 64, 0},
                     {24, 0xB0, 7, 100}});
}

TEST(PlayedNotes, TheNotesOfTheCurrentChannelAreShownWhileTheySound) {
    CSequencerRig rig;
    CPlayedNotesLog log;
    rig.sequencer->SetPlayedNotes(&log);
    ASSERT_TRUE(rig.sequencer->LoadTake(TwoChannels()));
    rig.Play();
    // A note-off ends a note like a note-on with velocity 0; the end clears nothing left.
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 60", "on 64", "off 60", "off 64"}));

    log.events.clear();
    rig.settings.curChannel = 1;
    rig.Play();
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 62", "on 65", "clear"}));
}

TEST(PlayedNotes, AreClearedWhenThePlaybackStopsOrTheChannelChanges) {
    CSequencerRig rig;
    CPlayedNotesLog log;
    rig.sequencer->SetPlayedNotes(&log);
    ASSERT_TRUE(rig.sequencer->LoadTake(TwoChannels()));
    // Falls between 62 at 100 ms and 64 at 200 ms. Key 60 is lit at that moment and is cleared;
    // its later note-off, now on the other channel, is not reported.
    rig.At(Milliseconds(150), [&] { rig.settings.curChannel = 1; });
    rig.Play();
    // Channel 2's note that began before the change is not shown; the later one is.
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 60", "clear", "on 65", "clear"}));

    log.events.clear();
    rig.settings.curChannel = 0;
    // Counted from the clock's present time, as the first playback has moved it on. After 250 ms
    // both 60 and 64 sound, since 60 would end at 300, so the stop clears them with one event.
    rig.At(rig.clock.now + Milliseconds(250), [&] { rig.sequencer->Stop(); });
    rig.Play();
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 60", "on 64", "clear"}));
}

TEST(PlayedNotes, ClosingTellsNothing) {
    CSequencerRig rig;
    CPlayedNotesLog log;
    rig.sequencer->SetPlayedNotes(&log);
    ASSERT_TRUE(rig.sequencer->LoadTake(TwoChannels()));
    // Key 60 is still sounding here, yet neither an "off" nor a "clear" may follow.
    rig.At(Milliseconds(50), [&] { rig.sequencer->Shutdown(); });
    rig.Play();
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 60"}));
}

TEST(PlayedNotes, MarkedKeysShowDownBesideTheHeldOnes) {
    CKeyboardModel keys;
    keys.SetOctaves(6);
    // The picture with no key down, and below it the one with 37 and 38 held, are the references
    // for the rest of the test.
    const CSurface up = keys.Compose();
    keys.OnPcKey(WM_KEYDOWN, 0x58); // X: white slot 8, note 38
    keys.OnPcKey(WM_KEYDOWN, 0x53); // S: black slot 8, note 37
    const CSurface held = keys.Compose();
    keys.OnPcKey(WM_KEYUP, 0x58);
    keys.OnPcKey(WM_KEYUP, 0x53);

    keys.MarkPlayedNote(38, true);
    keys.MarkPlayedNote(37, true);
    // Notes outside 0 to 127 must change nothing, neither the picture nor memory beyond the keys.
    keys.MarkPlayedNote(128, true);
    keys.MarkPlayedNote(-1, true);
    EXPECT_EQ(keys.Compose(), held);

    // A key held and sounding stays down until both let it go, in either order.
    keys.OnPcKey(WM_KEYDOWN, 0x58);
    // Key 38 is held as well as marked, so it stays down without its mark. Key 37 loses its only
    // reason and goes up, until S is pressed and the picture equals the held one again.
    keys.MarkPlayedNote(37, false);
    keys.MarkPlayedNote(38, false);
    keys.OnPcKey(WM_KEYDOWN, 0x53);
    EXPECT_EQ(keys.Compose(), held);
    keys.MarkPlayedNote(38, true);
    keys.OnPcKey(WM_KEYUP, 0x58);
    keys.OnPcKey(WM_KEYUP, 0x53);
    // Key 38 is still marked and so still down; 37, without mark or press, is up.
    EXPECT_NE(keys.Compose(), up);
    keys.ClearPlayedNotes();
    EXPECT_EQ(keys.Compose(), up);
}

// An opened file and a phrase taken are counted in the ticks that playback counts: with
// double-speed recording on, halved, so that they play at their own speed either way.
TEST(LoadedTake, AFileOpenedAndAPhraseTakenPlayAtTheirOwnSpeedWithDoubleSpeedOnOrOff) {
    // Format 0 at 96 ticks a quarter and the default tempo: the note lasts a second.
    const std::string file("MThd\0\0\0\6\0\0\0\1\0\x60"
                           "MTrk\0\0\0\x0D"
                           "\x00\x90\x3C\x64"
                           "\x81\x40\x80\x3C\x40"
                           "\x00\xFF\x2F\x00",
                           35);
    // The note-off's delta, 0x81 0x40, is 1 * 128 + 64 = 192 ticks. That is two quarters of 96
    // ticks, a second at the default 120 quarters a minute. The string is given its length, 35,
    // because it contains zero bytes.
    for (const int doubleRec : {0, 1}) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(fromFile ? "a file" : "a phrase") + ", DoubleRec " +
                         std::to_string(doubleRec));
            CSequencerRig rig;
            // Has to be set before the file is read or the phrase recorded, since the tick rate is
            // taken from these settings.
            rig.settings.DoubleRec = doubleRec;
            if (fromFile) {
                CEventList events;
                ASSERT_TRUE(CSmfReader::Read(
                    file, CRecordSettings::From(rig.settings).TicksPerSecond(), events));
                ASSERT_TRUE(rig.sequencer->LoadTake(std::move(events)));
            } else {
                rig.sequencer->RecordNote(1, 60, 100);
                // The clock is moved by hand, so the key counts as held for a second; velocity 0
                // then ends the note.
                rig.clock.now = Milliseconds(1000);
                rig.sequencer->RecordNote(1, 60, 0);
                ASSERT_TRUE(rig.sequencer->TakePhrase());
            }
            // Leaves out what was sent before playback, such as while the phrase was recorded.
            const std::size_t before = rig.sent.size();
            rig.Play();
            std::vector<int64_t> noteTimes;
            for (std::size_t i = before; i < rig.sent.size(); ++i) {
                // The mask drops the velocity and bit 0x10, which tells note-on from note-off.
                // 0x90 and 0x80 with note 0x3C, which is 60, both give 0x3C80, so the note's start
                // and its end are found.
                if ((rig.sent[i].word & 0xFFEF) == 0x3C80) {
                    noteTimes.push_back(rig.sent[i].time);
                }
            }
            ASSERT_EQ(noteTimes.size(), 2u);
            EXPECT_EQ(noteTimes[1] - noteTimes[0], Milliseconds(1000));
        }
    }
}

TEST(PlayedNotes, WhileSplitOrLayeredBothChannelsAreShownAndAKeyStaysLitUntilBothEnd) {
    CSequencerRig rig;
    CPlayedNotesLog log;
    rig.sequencer->SetPlayedNotes(&log);
    // SplitChannel counts from 1 while curChannel counts from 0: here 2 means status 0x91. Key 60
    // is struck by both channels, at 0 and 100 ms, and reported once. Channel 1 ends it at 300 ms
    // without an event, and "off 60" comes at 500 ms with channel 2.
    rig.settings.SplitMode = 2;
    rig.settings.SplitChannel = 2;
    ASSERT_TRUE(rig.sequencer->LoadTake(MakeTake({{0, 0x90, 60, 100},
                                                  {24, 0x91, 60, 100},
                                                  {24, 0x92, 70, 100},
                                                  {24, 0x80, 60, 0},
                                                  {24, 0x91, 62, 100},
                                                  {24, 0x91, 60, 0},
                                                  {24, 0x91, 62, 0}})));
    rig.Play();
    // Channel 3 is neither of the two; key 60 goes dark with the second channel's note-off.
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 60", "on 62", "off 60", "off 62"}));

    log.events.clear();
    // Without the split just the current channel counts, so 60 goes dark with its own note-off and
    // 62 is not shown.
    rig.settings.SplitMode = 0;
    rig.Play();
    EXPECT_EQ(log.events, (std::vector<std::string>{"on 60", "off 60"}));
}
