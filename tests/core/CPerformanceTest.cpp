/*
 * Checks the MIDI words that the performance layer sends for channel state, notes, channel changes
 * and volume. The fixture wires settings, an output and a sequencer together, and whatever is sent
 * ends up in system.words. Each test sets fields in settings directly, calls performance and
 * compares the words in their exact order.
 */
#include "view/CPerformance.h"
#include "midi/CCaptureMidiSystem.h"
#include "midi/CMidiOut.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/CSteadyClock.h"
#include "settings/CSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

class NoPump : public IMessagePump {
public:
    void Pump(int64_t) override {}
};

class PerformanceTest : public ::testing::Test {
protected:
    PerformanceTest()
        : settings(std::filesystem::current_path().string() + "/no-such-folder"), midiOut(system),
          sequencer(settings, clock, pump), performance(settings, midiOut, sequencer) {
        midiOut.Open(0);
    }

    // Members are constructed in this order, and the later ones are built from the earlier ones,
    // so keep system before midiOut and sequencer before performance.
    CCaptureMidiSystem system;
    CSettings settings;
    CMidiOut midiOut;
    CSteadyClock clock;
    NoPump pump;
    CMidiSequencer sequencer;
    CPerformance performance;
};

TEST_F(PerformanceTest, ChannelStateGoesOutInItsOrderWithTheStoredBank) {
    ChannelParams& channel = settings.channels[4];
    // Program 128 goes out as 127. Bend 1000 splits into seven-bit halves, low first: 0x07 * 128 +
    // 0x68 = 1000. The 90 and the final 7 appear in no word.
    channel = {128, 1, 2, 90, 3, 4, 5, 6, 1000, 7};
    performance.SendChannelState(4);
    EXPECT_EQ(system.words, (std::vector<uint32_t>{Word(0xB4, 0x00, 1), Word(0xB4, 0x20, 2),
                                                   Word(0xC4, 127), Word(0xB4, 0x07, 3),
                                                   Word(0xE4, 0x68, 0x07), Word(0xB4, 0x5B, 4),
                                                   Word(0xB4, 0x5D, 5), Word(0xB4, 0x0A, 6)}));
}

TEST_F(PerformanceTest, NotesTakeTheShiftAndTheChannelCurrentAtTheirNoteOnAndEndThere) {
    settings.curChannel = 9;
    settings.channels[9].keyShift = -12;
    performance.OnNoteOn(60, std::nullopt);
    // Changed in the record without the panel's silence: the release still finds its note.
    settings.curChannel = 3;
    settings.channels[9].keyShift = 5;
    performance.OnNoteOff(60);
    // The second release finds no sounding note and sends nothing.
    performance.OnNoteOff(60);
    EXPECT_EQ(system.words, (std::vector<uint32_t>{Word(0x99, 48, 100), Word(0x89, 48, 0)}));
}

TEST_F(PerformanceTest, ChangingChannelSilencesTheOneLeft) {
    performance.SelectChannel(2);
    // One all-sound-off for the old channel, then the eight state words of the new one.
    ASSERT_EQ(system.words.size(), 9u);
    EXPECT_EQ(system.words.front(), Word(0xB0, 0x78, 0));
    EXPECT_EQ(system.words[1], Word(0xB2, 0x00, 0));
    EXPECT_EQ(settings.curChannel, 2);
}

TEST_F(PerformanceTest, ACurrentChannelOutsideTheSixteenNeverIndexesBeyondThem) {
    // Out-of-range channels clamp to the nearest end: -3 plays on channel 0 and 40 on channel 15.
    settings.curChannel = -3;
    performance.OnNoteOn(60, std::nullopt);
    settings.curChannel = 40;
    performance.SetVolume(10);
    EXPECT_EQ(system.words, (std::vector<uint32_t>{Word(0x90, 60, 100), Word(0xBF, 0x07, 10)}));
}

} // namespace
