/*
 * Plays raw MIDI bytes through CMidiInputPath and compares the words sent and the keys marked.
 * Input goes out on the settings' current channel, whatever channel it came in on, with that
 * channel's key shift added to notes. The path remembers where notes, pedal, modulation and bend
 * went, so that they can be ended or put back there after the current channel has changed. The
 * tests therefore change curChannel between messages and compare the words in order.
 */
#include "CSequencerTestRig.h"

#include "display/INoteMarks.h"
#include "view/CMidiInputPath.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps the marks in call order, so that a repeated mark shows up as well as a missing one.
class CMarkLog : public INoteMarks {
public:
    void MarkNote(int note, bool down) override { marks.emplace_back(note, down); }
    std::vector<std::pair<int, bool>> marks;
};

MidiInputMessage Message(std::vector<uint8_t> bytes, int64_t counter = 0) {
    MidiInputMessage message;
    message.counter = counter;
    message.size = static_cast<uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        message.bytes[i] = bytes[i];
    }
    return message;
}

struct InputRig : CSequencerRig {
    // Drops whatever the base rig sent while it was set up, so the tests compare only what the
    // input causes.
    InputRig() { system.words.clear(); }

    void Play(std::vector<uint8_t> bytes, int64_t counter = 0) {
        path.OnMessage(Message(std::move(bytes), counter));
    }
    ChannelParams& Channel(int index) { return settings.channels[static_cast<std::size_t>(index)]; }

    CMarkLog marks;
    // Declared after marks, because members are built in order and the path is given a reference
    // to it.
    CMidiInputPath path{settings, out, *sequencer, marks, clock};
};

} // namespace

TEST(CMidiInputPath, PlaysOnTheCurrentChannelWithItsKeyShiftAndDropsWhatIsNotPlayed) {
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        std::vector<uint32_t> out;
    };
    // Settings channels count from 0 while NoteOnWord counts from 1: curChannel 9 gives channel 10
    // there and status 0xB9 here. With the key shift of -12, incoming note 60 goes out as 48. An
    // empty list means nothing may be sent.
    const Case cases[] = {
        {"note-on with the keyboard's velocity", {0x90, 60, 37}, {NoteOnWord(10, 48, 37)}},
        {"any incoming channel", {0x95, 60, 100}, {NoteOnWord(10, 48, 100)}},
        {"note-off after its note-on", {0x80, 60, 64}, {NoteOffWord(10, 48)}},
        {"note-on with velocity 0 ends the note", {0x90, 60, 0}, {NoteOffWord(10, 48)}},
        {"modulation", {0xB3, 1, 70}, {Word(0xB9, 1, 70)}},
        {"pedal", {0xB0, 64, 127}, {Word(0xB9, 64, 127)}},
        {"pitch bend", {0xE0, 0x00, 0x60}, {Word(0xE9, 0x00, 0x60)}},
        {"channel pressure", {0xD0, 80}, {Word(0xD9, 80, 0)}},
        {"program change", {0xC0, 5}, {}},
        {"volume", {0xB0, 7, 100}, {}},
        {"all notes off", {0xB0, 123, 0}, {}},
        {"polyphonic pressure", {0xA0, 60, 10}, {}},
        {"clock", {0xF8}, {}},
        {"active sensing", {0xFE}, {}},
        {"the start of a system exclusive", {0xF0, 0x7E, 0x7F}, {}},
        {"a data byte without status", {0x3C, 0x64}, {}},
        {"a note-off of a note that is not held", {0x80, 61, 0}, {}},
    };
    const std::string off = "note-off after its note-on";
    const std::string zero = "note-on with velocity 0 ends the note";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        rig.settings.curChannel = 9;
        rig.Channel(9).keyShift = -12;
        // A note-off is sent only for a held note, so these two cases need a note-on first; its
        // word is cleared to leave the note-off alone.
        if (c.name == off || c.name == zero) {
            rig.Play({0x90, 60, 100});
            rig.system.words.clear();
        }
        rig.Play(c.in);
        EXPECT_EQ(rig.system.words, c.out);
        // The wheel springs back by itself: the panel's PITCH stays where it was.
        EXPECT_EQ(rig.Channel(9).pitchBend, 8192);
    }
}

TEST(CMidiInputPath, ANoteEndsWhereItsNoteOnWentAndAShiftOutOfRangeDropsBoth) {
    InputRig rig;
    // 60 + 24 = 84 goes out on channel 1; its end must be 84 there too, although the current shift
    // is -24 by then.
    rig.Channel(0).keyShift = 24;
    rig.Play({0x90, 60, 100});
    // 120 + 24 lies beyond 127: neither the note nor its note-off is sent.
    rig.Play({0x90, 120, 100});
    rig.settings.curChannel = 3;
    rig.Channel(3).keyShift = -24;
    // 10 - 24 = -14 lies below 0, so this note is dropped like the one above 127.
    rig.Play({0x90, 10, 100});
    // Note 60 is still held from channel 1, so this ends 84 there before 60 - 24 = 36 starts on
    // channel 4.
    rig.Play({0x90, 60, 90});
    rig.Play({0x80, 120, 0});
    rig.Play({0x80, 10, 0});
    rig.Play({0x80, 60, 0});
    rig.settings.curChannel = 7;
    rig.Play({0x80, 60, 0});
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{NoteOnWord(1, 84, 100), NoteOffWord(1, 84),
                                                       NoteOnWord(4, 36, 90), NoteOffWord(4, 36)}));
    EXPECT_EQ(rig.path.HeldNotes(), 0);
}

TEST(CMidiInputPath, ASecondNoteOnEndsTheFirstSoThatNoneHangs) {
    InputRig rig;
    rig.Play({0x90, 60, 100});
    rig.settings.curChannel = 1;
    rig.Play({0x90, 60, 80});
    rig.Play({0x80, 60, 0});
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{NoteOnWord(1, 60, 100), NoteOffWord(1, 60),
                                                       NoteOnWord(2, 60, 80), NoteOffWord(2, 60)}));
}

TEST(CMidiInputPath, KeysShowTheIncomingNotesUntilTheLastOfThemEnds) {
    InputRig rig;
    // Marks use the incoming number: 60 is marked, not the 65 that is sent. It comes in on two
    // channels but is marked once, and stays so until the second note-off. 126 + 5 = 131 is out of
    // range, so it leaves no mark.
    rig.Channel(0).keyShift = 5;
    rig.Play({0x90, 60, 100});
    rig.Play({0x91, 60, 100});
    rig.Play({0x90, 64, 100});
    rig.Play({0x80, 60, 0});
    rig.Play({0x81, 60, 0});
    rig.Play({0x90, 126, 100});
    rig.Play({0x80, 64, 0});
    EXPECT_EQ(rig.marks.marks, (std::vector<std::pair<int, bool>>{
                                   {60, true}, {64, true}, {60, false}, {64, false}}));
}

TEST(CMidiInputPath, ReleaseAllEndsEveryHeldNoteWhereItWentAndLiftsThePedal) {
    InputRig rig;
    rig.Play({0x90, 60, 100});
    rig.Play({0xB0, 64, 127});
    rig.settings.curChannel = 2;
    rig.Play({0x90, 62, 100});
    rig.Play({0xB0, 64, 100});
    rig.system.words.clear();
    // Note-offs go out first, then the pedals, on the channels they were pressed on: notes on 1
    // and 3, pedals as 0xB0 and 0xB2.
    rig.path.ReleaseAll();
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{NoteOffWord(1, 60), NoteOffWord(3, 62),
                                                       Word(0xB0, 64, 0), Word(0xB2, 64, 0)}));
    EXPECT_EQ(rig.path.HeldNotes(), 0);
    EXPECT_EQ(rig.marks.marks.back(), std::make_pair(62, false));

    // The keyboard's own note-offs, arriving late, find nothing left to end.
    rig.system.words.clear();
    rig.Play({0x80, 60, 0});
    rig.path.ReleaseAll();
    EXPECT_TRUE(rig.system.words.empty());
}

TEST(CMidiInputPath, APedalLiftedAfterAChannelChangeAlsoReachesTheChannelItWentDownOn) {
    InputRig rig;
    rig.Play({0xB0, 64, 127});
    rig.settings.curChannel = 4;
    // The lift goes to channel 1, where the pedal went down, and no 0xB4 word is sent for the
    // current channel. ReleaseAll() then has no pedal left to lift.
    rig.Play({0xB0, 64, 0});
    rig.path.ReleaseAll();
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{Word(0xB0, 64, 127), Word(0xB0, 64, 0)}));
}

TEST(CMidiInputPath, ModulationAndBendGoBackWhereTheInputMovedThemWhenItsNotesGoElsewhere) {
    // The expected bend is 10000 = 78 * 128 + 16, sent low seven bits first as 0x10, 0x4E;
    // modulation goes back to 0.
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> played;
        bool channelChanges;
        std::vector<uint32_t> reset;
    } cases[] = {
        {"both moved, then the channel changes",
         {{0xB0, 1, 90}, {0xE0, 0, 100}},
         true,
         {Word(0xB2, 1, 0), Word(0xE2, 0x10, 0x4E)}},
        {"both moved, then the input closes",
         {{0xB0, 1, 90}, {0xE0, 0, 100}},
         false,
         {Word(0xB2, 1, 0), Word(0xE2, 0x10, 0x4E)}},
        {"only the bend moved", {{0xE5, 0, 100}}, true, {Word(0xE2, 0x10, 0x4E)}},
        {"only the modulation moved", {{0xB0, 1, 90}}, false, {Word(0xB2, 1, 0)}},
        {"neither moved", {{0x90, 60, 100}, {0xB0, 64, 127}}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputRig rig;
        rig.settings.curChannel = 2;
        // The panel's bend, 10000, is what the channel goes back to.
        rig.Channel(2).pitchBend = 10000;
        for (const std::vector<uint8_t>& message : c.played) {
            rig.Play(message);
        }
        // Told while the channel stays: a velocity step or the pedal.
        rig.path.FollowCurrentChannel();
        rig.system.words.clear();
        if (c.channelChanges) {
            rig.settings.curChannel = 5;
            rig.path.FollowCurrentChannel();
            // Told twice, sent once.
            rig.path.FollowCurrentChannel();
            // What the input plays now stays on the new channel.
            rig.Play({0xB0, 1, 30});
            // Takes off the modulation just played on the new channel, which leaves the words of
            // the two FollowCurrentChannel() calls.
            rig.system.words.pop_back();
        } else {
            rig.path.ReleaseAll();
        }
        // Removes note-offs and pedal words on whatever channel: the masks ignore the low four
        // bits, and 0x40 in the second byte is controller 64. Only modulation and bend are
        // compared here.
        std::erase_if(rig.system.words, [](uint32_t word) {
            return (word & 0xF0) == 0x80 || (word & 0xFFF0) == 0x40B0;
        });
        EXPECT_EQ(rig.system.words, c.reset);
    }
}
