/*
 * Plays notes, pedals and controllers through the computer keyboard and the MIDI input, and checks
 * which channels they reach when a second channel is split off or layered. A Player wires both
 * paths to one CSequencerRig, whose settings, output and sequencer they share. Tests without a
 * recording read the words sent straight from the rig; the others schedule steps with At, run
 * Record and compare the stored take as well. Many cases change the routing while something is
 * held, because a note must end on the channel where it began.
 */
#include "CSequencerTestRig.h"
#include "TakeEntries.h"

#include "display/CKeyboardModel.h"
#include "display/VirtualKeys.h"
#include "view/CMidiInputPath.h"
#include "view/CPerformance.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The keys as the view wires them, with the second channel playing an octave up at velocity
// 50 and the split at note 37: Z (note 36) lies below it, X (38) above.
struct Player {
    // The settings are written before FollowRouting, so that the first routing it takes up is the
    // one under test. Channels are counted from 1 in SplitChannel but from 0 in the channels array
    // and the status bytes, so channel 2 is channels[1] and 0x91.
    explicit Player(CSequencerRig& rig, int mode)
        : performance(rig.settings, rig.out, *rig.sequencer),
          input(rig.settings, rig.out, *rig.sequencer, marks, rig.clock) {
        // Base 480 at tempo 125: a thousand ticks a second, so that ticks read as milliseconds.
        rig.settings.Base = 480;
        rig.settings.Temp = 125;
        rig.settings.MetroOff = 1;
        rig.settings.SplitMode = mode;
        rig.settings.SplitKey = 37;
        rig.settings.SplitChannel = 2;
        rig.settings.channels[1].keyShift = 12;
        rig.settings.channels[1].velocity = 50;
        keyboard.SetOctaves(6);
        keyboard.SetView(&performance);
        performance.FollowRouting();
    }

    // Declared before input, which is given it in the constructor: members are built in the order
    // of declaration.
    CNoMarks marks;
    CKeyboardModel keyboard;
    CPerformance performance;
    CMidiInputPath input;
};

// Values of the SplitMode setting; with 0 the second channel gets no notes.
constexpr int kSplit = 1;
constexpr int kLayer = 2;

void Tap(Player& p, unsigned key) {
    p.keyboard.OnPcKey(WM_KEYDOWN, key);
    p.keyboard.OnPcKey(WM_KEYUP, key);
}

} // namespace

TEST(SplitLayer, EachNoteSoundsAndIsStoredOnTheChannelsTheModeSendsItTo) {
    // The second channel adds its key shift of 12 on both paths, but its velocity of 50 only
    // replaces that of the computer keys. Z therefore gives 48 at 50 there, while note 36 from the
    // input gives 48 at its own 90.
    const struct {
        const char* name;
        int mode;
        std::vector<uint32_t> sent;
    } cases[] = {
        {"split",
         kSplit,
         {Word(0x91, 48, 50), Word(0x81, 48, 0), Word(0x90, 38, 100), Word(0x80, 38, 0),
          Word(0x91, 48, 90), Word(0x81, 48, 0), Word(0x90, 64, 90), Word(0x80, 64, 0)}},
        {"layer",
         kLayer,
         {Word(0x90, 36, 100), Word(0x91, 48, 50), Word(0x80, 36, 0), Word(0x81, 48, 0),
          Word(0x90, 38, 100), Word(0x91, 50, 50), Word(0x80, 38, 0), Word(0x81, 50, 0),
          Word(0x90, 36, 90), Word(0x91, 48, 90), Word(0x80, 36, 0), Word(0x81, 48, 0),
          Word(0x90, 64, 90), Word(0x91, 76, 90), Word(0x80, 64, 0), Word(0x81, 76, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        Player p(rig, c.mode);
        // The downbeat after the bar of count-in comes at 2.4 s.
        rig.At(Milliseconds(3000), [&] { Tap(p, 'Z'); });
        rig.At(Milliseconds(3100), [&] { Tap(p, 'X'); });
        rig.At(Milliseconds(3200), [&] {
            p.input.OnMessage(Message(0x90, 36, 90, Milliseconds(3200)));
            p.input.OnMessage(Message(0x80, 36, 0, Milliseconds(3200)));
            p.input.OnMessage(Message(0x90, 64, 90, Milliseconds(3200)));
            p.input.OnMessage(Message(0x80, 64, 0, Milliseconds(3200)));
        });
        rig.At(Milliseconds(4000), [&] { rig.sequencer->Stop(); });
        rig.Record();

        std::vector<uint32_t> played;
        std::vector<uint32_t> stored;
        for (const CSequencerRig::Sent& s : rig.sent) {
            // The status is the low byte of a word, and the mask keeps 0x80 to 0x9F, the note-offs
            // and note-ons of all channels.
            if (s.time >= Milliseconds(3000) && (s.word & 0xE0) == 0x80) {
                played.push_back(s.word);
            }
        }
        for (const Stored& s : AfterSetUp(*rig.sequencer)) {
            // The take stores a note-off as a note-on of velocity 0.
            stored.push_back(s.data2 == 0 ? Word(s.status - 0x10, s.data1, 0)
                                          : Word(s.status, s.data1, s.data2));
        }
        EXPECT_EQ(played, c.sent);
        EXPECT_EQ(stored, c.sent);
    }
}

TEST(SplitLayer, TheOctaveShiftMovesThePcKeysAcrossTheSplitAndAHeldKeyEndsWhereItSounded) {
    CSequencerRig rig;
    Player p(rig, kSplit);
    p.keyboard.OnPcKey(WM_KEYDOWN, 'Z');
    ASSERT_TRUE(p.keyboard.ShiftOctave(1));
    p.keyboard.OnPcKey(WM_KEYUP, 'Z');
    Tap(p, 'Z');
    // Both presses sound note 48 and only the channel tells them apart: first 36 plus the key
    // shift of channel 2, then 36 plus the octave on channel 1, now above the split. The first
    // release still goes to channel 2.
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{Word(0x91, 48, 50), Word(0x81, 48, 0),
                                                       Word(0x90, 48, 100), Word(0x80, 48, 0)}));
}

TEST(SplitLayer, ThePedalGoesToBothChannelsAndTheTakesSetUpBlockHoldsBoth) {
    for (const int mode : {kSplit, kLayer}) {
        SCOPED_TRACE(mode);
        CSequencerRig rig;
        Player p(rig, mode);
        // Pressed before the recording starts, so the pedal's state has to reach the take through
        // its set-up block.
        p.performance.PressPedal();
        EXPECT_EQ(rig.system.words,
                  (std::vector<uint32_t>{Word(0xB0, 64, 127), Word(0xB1, 64, 127)}));
        rig.At(Milliseconds(3000), [&] { p.performance.ReleasePedal(); });
        rig.At(Milliseconds(4000), [&] { rig.sequencer->Stop(); });
        rig.Record();
        // The block ends with the pedal down on both channels; it comes up on both.
        const CEventList& events = rig.sequencer->GetEvents();
        ASSERT_GE(rig.sequencer->GetTakeLength(), kSetUpLength + 4);
        EXPECT_EQ(events[kSetUpLength].status, 0xB0);
        EXPECT_EQ(events[kSetUpLength + 1].status, 0xB1);
        EXPECT_EQ(events[kSetUpLength + 1].data1, 64);
        EXPECT_EQ(events[kSetUpLength + 1].data2, 127);
        const std::vector<Stored> after = AfterSetUp(*rig.sequencer);
        // Skips the two pedal-down entries checked above. Times here count from the start of the
        // take: 3.0 s less the downbeat at 2.4 s is 600 ticks, for both entries.
        EXPECT_EQ(std::vector<Stored>(after.begin() + 2, after.end()),
                  (std::vector<Stored>{{600, 0xB0, 64, 0}, {600, 0xB1, 64, 0}}));
        EXPECT_FALSE(p.performance.IsPedalDown());
    }
}

TEST(SplitLayer, AHardwarePedalKeepsItsChannelDownWhenTheSpaceBarLiftsBoth) {
    CSequencerRig rig;
    Player p(rig, kLayer);
    p.input.OnMessage(Message(0xB0, 64, 127, 0));
    p.performance.PressPedal();
    p.performance.ReleasePedal();
    // The input's pedal went to both channels: the space bar neither sends nor lifts it there.
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{Word(0xB0, 64, 127), Word(0xB1, 64, 127)}));
    // Only the input's own release lifts the pedal, and on both channels.
    p.input.OnMessage(Message(0xB0, 64, 0, 0));
    EXPECT_EQ(rig.system.words.size(), 4u);
    EXPECT_EQ(rig.system.words[3], Word(0xB1, 64, 0));
}

TEST(SplitLayer, EverySilenceEndsTheNotesOnTheChannelsTheyWentTo) {
    // Z is held in layer mode, sounding 36 on channel 1 and 48 on channel 2, when each silence
    // strikes. Controller 120 is All Sound Off; a note silenced by it must send no note-off later.
    // The key shift change concerns channel 1 alone, so the note on channel 2 sounds on until Z is
    // released.
    const struct {
        const char* name;
        std::function<void(CSequencerRig&, Player&)> silence;
        // What the silence sends, and what Z's later release sends.
        std::vector<uint32_t> silenced;
        std::vector<uint32_t> released;
    } cases[] = {
        {"a channel change",
         [](CSequencerRig&, Player& p) { p.performance.SelectChannel(4); },
         {Word(0xB0, 120, 0), Word(0xB1, 120, 0)},
         {}},
        {"a routing change",
         [](CSequencerRig& rig, Player& p) {
             rig.settings.SplitMode = kSplit;
             p.performance.FollowRouting();
         },
         {Word(0xB0, 120, 0), Word(0xB1, 120, 0)},
         {}},
        {"a second channel change",
         [](CSequencerRig& rig, Player& p) {
             rig.settings.SplitChannel = 9;
             p.performance.FollowRouting();
         },
         {Word(0xB0, 120, 0), Word(0xB1, 120, 0)},
         {}},
        {"the keys let go (focus loss)",
         [](CSequencerRig&, Player& p) { p.keyboard.ReleaseAllKeys(); },
         {Word(0x80, 36, 0), Word(0x81, 48, 0)},
         {}},
        {"a key shift change of one channel",
         [](CSequencerRig&, Player& p) { p.performance.SetKeyShift(3); },
         {Word(0xB0, 120, 0)},
         {Word(0x81, 48, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        Player p(rig, kLayer);
        p.keyboard.OnPcKey(WM_KEYDOWN, 'Z');
        // Marks the end of the two note-ons, so that only what the silence sends is looked at.
        const std::size_t held = rig.system.words.size();
        c.silence(rig, p);
        std::vector<uint32_t> silenced;
        for (std::size_t i = held; i < rig.system.words.size(); ++i) {
            // The channel change's new channel state is not what is looked at here.
            if ((rig.system.words[i] & 0xFF00) == (120 << 8) ||
                (rig.system.words[i] & 0xE0) == 0x80) {
                silenced.push_back(rig.system.words[i]);
            }
        }
        EXPECT_EQ(silenced, c.silenced);
        const std::size_t before = rig.system.words.size();
        p.keyboard.OnPcKey(WM_KEYUP, 'Z');
        EXPECT_EQ(
            std::vector<uint32_t>(rig.system.words.begin() + static_cast<std::ptrdiff_t>(before),
                                  rig.system.words.end()),
            c.released);
    }
}

TEST(SplitLayer, TheFirstRoutingFollowedAndAnUnchangedOneSilenceNothing) {
    CSequencerRig rig;
    Player p(rig, kLayer);
    p.keyboard.OnPcKey(WM_KEYDOWN, 'Z');
    // The constructor made the first call; this second one finds the routing unchanged and must
    // not cut the held note.
    p.performance.FollowRouting();
    p.keyboard.OnPcKey(WM_KEYUP, 'Z');
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{Word(0x90, 36, 100), Word(0x91, 48, 50),
                                                       Word(0x80, 36, 0), Word(0x81, 48, 0)}));
}

TEST(SplitLayer, TheInputsControllersGoToBothChannelsAndGoBackWhereTheNotesNoLongerGo) {
    CSequencerRig rig;
    Player p(rig, kLayer);
    p.input.OnMessage(Message(0xB0, 1, 40, 0));
    p.input.OnMessage(Message(0xE0, 0, 80, 0));
    rig.settings.SplitMode = 0;
    p.input.FollowCurrentChannel();
    // Channel 2 gets no more notes once the split is off, so its modulation returns to 0 and its
    // pitch bend to the centre, high byte 64. Channel 1 keeps both values.
    EXPECT_EQ(rig.system.words,
              (std::vector<uint32_t>{Word(0xB0, 1, 40), Word(0xB1, 1, 40), Word(0xE0, 0, 80),
                                     Word(0xE1, 0, 80), Word(0xB1, 1, 0), Word(0xE1, 0, 64)}));
}

TEST(SplitLayer, AnInputNoteEndsWhereItWentAfterTheSplitChanges) {
    CSequencerRig rig;
    Player p(rig, kSplit);
    p.input.OnMessage(Message(0x90, 30, 90, 0));
    rig.settings.SplitMode = kLayer;
    p.input.OnMessage(Message(0x80, 30, 0, 0));
    // Note 30 began below the split, as 42 on channel 2 alone. Layer mode would send a release to
    // both channels, but this one goes only where the note went.
    EXPECT_EQ(rig.system.words, (std::vector<uint32_t>{Word(0x91, 42, 90), Word(0x81, 42, 0)}));
    EXPECT_EQ(p.input.HeldNotes(), 0);
}

TEST(SplitLayer, TheKeptPhraseHoldsEveryNoteOnTheChannelItSoundedOn) {
    CSequencerRig rig;
    Player p(rig, kLayer);
    rig.clock.now = Milliseconds(1000);
    p.keyboard.OnPcKey(WM_KEYDOWN, 'Z');
    rig.clock.now = Milliseconds(1100);
    p.input.OnMessage(Message(0x90, 64, 90, rig.clock.now));
    rig.clock.now = Milliseconds(1200);
    p.keyboard.OnPcKey(WM_KEYUP, 'Z');
    p.input.OnMessage(Message(0x80, 64, 0, rig.clock.now));
    // The phrase is taken without any recording, 10.1 s after its last note ended.
    rig.clock.now = Milliseconds(11300);
    ASSERT_TRUE(rig.sequencer->TakePhrase());
    // Times start at the first note, not at the clock's zero: the input note played at 1100 ms is
    // stored at 100 ticks. Releases are stored as velocity 0.
    EXPECT_EQ(AfterSetUp(*rig.sequencer), (std::vector<Stored>{
                                              {0, 0x90, 36, 100},
                                              {0, 0x91, 48, 50},
                                              {100, 0x90, 64, 90},
                                              {100, 0x91, 76, 90},
                                              {200, 0x90, 36, 0},
                                              {200, 0x91, 48, 0},
                                              {200, 0x90, 64, 0},
                                              {200, 0x91, 76, 0},
                                          }));
}
