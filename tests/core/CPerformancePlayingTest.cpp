/*
 * Checks what playing by hand sends to the MIDI port and puts into a recording. The fixture joins
 * a performance to the rig's settings, output and sequencer; the tests call its playing methods
 * and compare the captured words, in order, with those expected. They follow velocity steps, the
 * sustain pedal, a channel change and the panic, and count change notices where the display state
 * matters. The last test plays during a recording and reads the result back from the sequencer's
 * events.
 */
#include "CSequencerTestRig.h"
#include "view/CPerformance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the channel counted from 1: channel 3 gives status 0xB2, with controller 0x40, the sustain
// pedal.
uint32_t Sustain(int channel, int value) {
    return Word(0xB0 + channel - 1, 0x40, value);
}

// The performance on the rig's sequencer and capture port, counting the change notices.
class PlayingTest : public ::testing::Test {
protected:
    PlayingTest() : performance(rig.settings, rig.out, *rig.sequencer) {
        performance.SetChangeListener([this] { ++changes; });
    }

    // Empties the log as it reads it, so each check sees only what was sent since the one before.
    std::vector<uint32_t> TakeWords() { return std::exchange(rig.system.words, {}); }

    // Declared before the performance, which is built from the rig's parts and so has to be
    // destroyed first.
    CSequencerRig rig;
    CPerformance performance;
    int changes = 0;
};

TEST_F(PlayingTest, VelocityStepsByEightWithinOneTo127OnTheCurrentChannelOnly) {
    // Each step is 8 and the result is held to 1 to 127: 124 + 8 stops at 127, and 4 - 8 stops at
    // 1. The repeated last values show that a further step at the limit changes nothing.
    const struct {
        int start;
        int steps;
        std::vector<int> seen;
    } cases[] = {
        {100, 1, {108, 116, 124, 127, 127}},
        {100, -1, {92, 84, 76, 68, 60, 52, 44, 36, 28, 20, 12, 4, 1, 1}},
        {1, 1, {9, 17}},
        {127, -1, {119, 111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " by " << c.steps);
        rig.settings.curChannel = 3;
        rig.settings.channels[3].velocity = c.start;
        for (int expected : c.seen) {
            performance.StepVelocity(c.steps);
            EXPECT_EQ(rig.settings.channels[3].velocity, expected);
            EXPECT_EQ(performance.CurrentVelocity(), expected);
        }
        EXPECT_EQ(rig.settings.channels[2].velocity, 100);
    }
    EXPECT_TRUE(rig.system.words.empty());
    EXPECT_GT(changes, 0);

    // Written straight into the settings, past StepVelocity, to show that the next note takes its
    // velocity from there. Index 3 is sent as channel 4.
    rig.settings.channels[3].velocity = 44;
    performance.OnNoteOn(60, std::nullopt);
    EXPECT_EQ(TakeWords(), std::vector<uint32_t>{NoteOnWord(4, 60, 44)});
}

TEST_F(PlayingTest, AClicksVelocityPlaysOnlyWithTheSettingOn) {
    rig.settings.channels[0].velocity = 90;
    // The setting has not been switched on yet, so the 20 is passed over for the channel's 90.
    performance.OnNoteOn(60, 20);
    rig.settings.MouseVelocity = 1;
    performance.OnNoteOn(62, 20);
    performance.OnNoteOn(64, std::nullopt);
    EXPECT_EQ(TakeWords(), (std::vector<uint32_t>{NoteOnWord(1, 60, 90), NoteOnWord(1, 62, 20),
                                                  NoteOnWord(1, 64, 90)}));
}

TEST_F(PlayingTest, PedalGoesDownOnceAndComesUpOnTheChannelItWentDownOn) {
    rig.settings.curChannel = 2;
    performance.PressPedal();
    performance.PressPedal();
    EXPECT_TRUE(performance.IsPedalDown());
    EXPECT_EQ(rig.settings.sustainChannel, 3);
    // The second press sends nothing and gives no notice; the same holds for the second release
    // below.
    EXPECT_EQ(changes, 1);
    performance.ReleasePedal();
    performance.ReleasePedal();
    EXPECT_FALSE(performance.IsPedalDown());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(TakeWords(), (std::vector<uint32_t>{Sustain(3, 127), Sustain(3, 0)}));
}

TEST_F(PlayingTest, APedalDownIsLiftedWhenTheKeysAreLetGoAndWhenTheChannelChanges) {
    performance.PressPedal();
    performance.OnAllKeysReleased();
    performance.OnAllKeysReleased();
    EXPECT_EQ(TakeWords(), (std::vector<uint32_t>{Sustain(1, 127), Sustain(1, 0)}));

    performance.PressPedal();
    TakeWords();
    performance.SelectChannel(5);
    const std::vector<uint32_t> words = TakeWords();
    ASSERT_GE(words.size(), 2u);
    // The pedal has to come up on the old channel, here channel 1, before that channel is silenced
    // with controller 0x78, all sound off.
    EXPECT_EQ(words[0], Sustain(1, 0));
    EXPECT_EQ(words[1], Word(0xB0, 0x78, 0));
    EXPECT_FALSE(performance.IsPedalDown());
    // The key held through the change is still the pedal's, but it is up until pressed again.
    performance.ReleasePedal();
    EXPECT_TRUE(TakeWords().empty());
    performance.PressPedal();
    // SelectChannel counts from 0, so 5 puts the pedal on channel 6.
    EXPECT_EQ(TakeWords(), std::vector<uint32_t>{Sustain(6, 127)});
}

TEST_F(PlayingTest, PanicSendsTheThreeControllersOnEveryChannelAndLeavesThePedalUp) {
    performance.PressPedal();
    TakeWords();
    changes = 0;
    performance.Panic();
    std::vector<uint32_t> expected;
    for (int channel = 1; channel <= 16; ++channel) {
        // For each channel the order is pedal up, 0x7B (all notes off), then 0x78 (all sound off),
        // 48 words in all. The pedal is lifted everywhere, not just where it was pressed.
        expected.insert(expected.end(), {Sustain(channel, 0), Word(0xB0 + channel - 1, 0x7B, 0),
                                         Word(0xB0 + channel - 1, 0x78, 0)});
    }
    EXPECT_EQ(TakeWords(), expected);
    EXPECT_FALSE(performance.IsPedalDown());
    // One notice covers the whole panic, including the lifted pedal.
    EXPECT_EQ(changes, 1);
    performance.ReleasePedal();
    EXPECT_TRUE(TakeWords().empty());
}

TEST_F(PlayingTest, TheTakeGetsThePedalAndTheVelocitiesAsSent) {
    rig.settings.MouseVelocity = 1;
    rig.At(BeatTime(6, 120), [&] {
        performance.PressPedal();
        performance.OnNoteOn(60, 33);
        // Two steps down take the channel from 100 to 84, the velocity expected for note 62; note
        // 60 keeps its own 33.
        performance.StepVelocity(-2);
        performance.OnNoteOn(62, std::nullopt);
    });
    rig.At(BeatTime(7, 120), [&] {
        performance.ReleasePedal();
        // Pressed again so that the panic finds a pedal to lift.
        performance.PressPedal();
        // The panic's lifting of the pedal is in the take too.
        performance.Panic();
        rig.sequencer->Stop();
    });
    rig.Record();
    const CEventList& events = rig.sequencer->GetEvents();
    std::vector<uint32_t> played;
    for (uint32_t i = 128; i < rig.sequencer->GetTakeLength(); ++i) {
        played.push_back(Word(events[i].status, events[i].data1, events[i].data2));
    }
    // Of all the panic sends, the take holds just the one pedal lift on channel 1. The two notes
    // were never released by hand, and each ends with a note-on of velocity 0, which MIDI treats
    // as a note-off.
    EXPECT_EQ(played,
              (std::vector<uint32_t>{Sustain(1, 127), NoteOnWord(1, 60, 33), NoteOnWord(1, 62, 84),
                                     Sustain(1, 0), Sustain(1, 127), Sustain(1, 0),
                                     NoteOnWord(1, 60, 0), NoteOnWord(1, 62, 0)}));
}

} // namespace
