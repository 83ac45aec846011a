/*
 * Checks how the space bar and a hardware pedal share the sustain pedal of a MIDI channel. Both
 * act on one sequencer, and the tests read either the words sent out or the events of a recorded
 * take. A channel's down word goes out with the first source that presses and its up word with the
 * last that lets go. The recording tests schedule their actions on the rig first, then call
 * Record() and look at the finished take.
 */
#include "CSequencerTestRig.h"

#include "display/INoteMarks.h"
#include "view/CMidiInputPath.h"
#include "view/CPerformance.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The input path needs somewhere to report notes; nothing here checks the marks, so they are
// dropped.
class CNoMarks : public INoteMarks {
public:
    void MarkNote(int, bool) override {}
};

// Channels count from 1 here, while the status byte counts from 0: Sustain(3, 127) is 0xB2, 0x40,
// 127. Controller 0x40 is the sustain pedal.
uint32_t Sustain(int channel, int value) {
    return Word(0xB0 + channel - 1, 0x40, value);
}

// The space bar and a hardware pedal on one sequencer, as the view wires them.
struct PedalRig {
    // The members are built before this body runs, so clearing here leaves the first Words() with
    // the pedals' words alone.
    PedalRig() { rig.system.words.clear(); }

    void Hardware(int value) {
        MidiInputMessage message;
        // The message arrives on channel 1 whatever the settings say; the recording tests expect
        // it on the current channel instead.
        message.bytes = {0xB0, 64, static_cast<uint8_t>(value)};
        message.size = 3;
        path.OnMessage(message);
    }
    // Empties the log as it returns it, so each call gives the words since the one before.
    std::vector<uint32_t> Words() { return std::exchange(rig.system.words, {}); }

    // Must stay the first member: the performance and the path are built from its parts, and
    // members are built in this order and destroyed in reverse.
    CSequencerRig rig;
    CNoMarks marks;
    CPerformance performance{rig.settings, rig.out, *rig.sequencer};
    CMidiInputPath path{rig.settings, rig.out, *rig.sequencer, marks, rig.clock};
};

} // namespace

TEST(CSustainPedals, AChannelsPedalGoesDownWithItsFirstSourceAndUpWithItsLast) {
    // Steps: 'S' space bar down, 's' up; 'H' hardware pedal down, 'h' up; 'R' the input lets
    // go of what it holds (closed or lost); each with the words it sends.
    const struct {
        const char* name;
        std::vector<std::pair<char, std::vector<uint32_t>>> steps;
    } cases[] = {
        {"the space bar let go while the hardware pedal is down",
         {{'S', {Sustain(1, 127)}}, {'H', {}}, {'s', {}}, {'h', {Sustain(1, 0)}}}},
        {"the hardware pedal let go while the space bar is down",
         {{'H', {Sustain(1, 127)}}, {'S', {}}, {'h', {}}, {'s', {Sustain(1, 0)}}}},
        {"the input closed while the space bar is down",
         {{'S', {Sustain(1, 127)}}, {'H', {}}, {'R', {}}, {'s', {Sustain(1, 0)}}}},
        {"a continuous pedal's values while it is down",
         {{'H', {Sustain(1, 127)}}, {'H', {}}, {'h', {Sustain(1, 0)}}, {'h', {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PedalRig pedals;
        for (const auto& [step, words] : c.steps) {
            SCOPED_TRACE(std::string(1, step));
            switch (step) {
            case 'S':
                pedals.performance.PressPedal();
                break;
            case 's':
                pedals.performance.ReleasePedal();
                break;
            case 'H':
                pedals.Hardware(127);
                break;
            case 'h':
                pedals.Hardware(0);
                break;
            default:
                pedals.path.ReleaseAll();
                break;
            }
            // An empty list is a check too: the step must send nothing.
            EXPECT_EQ(pedals.Words(), words);
        }
        // Each case ends with both sources released, so no channel may still count as down.
        EXPECT_TRUE(pedals.rig.sequencer->Pedals().Down().none());
    }
}

TEST(CSustainPedals, AHardwarePedalHeldAtTheDownbeatBeginsTheTakeAndTheStopLiftsIt) {
    PedalRig pedals;
    // The setting counts from 0, so 2 means channel 3 in the checks below.
    pedals.rig.settings.curChannel = 2;
    pedals.Hardware(127);
    // Has to be scheduled before Record(), since the checks straight after that call read a take
    // that has already been stopped.
    pedals.rig.At(Milliseconds(3000), [&] { pedals.rig.sequencer->Stop(); });
    pedals.rig.Record();
    const CMidiSequencer& sequencer = *pedals.rig.sequencer;
    // The set-up block's 128 entries end with the pedals that are down.
    ASSERT_EQ(sequencer.GetTakeLength(), 128u + 1 + 1);
    const SeqEvent& down = sequencer.GetEvents()[128];
    EXPECT_EQ(Word(down.status, down.data1, down.data2), Sustain(3, 127));
    const SeqEvent& up = sequencer.GetEvents()[129];
    EXPECT_EQ(Word(up.status, up.data1, up.data2), Sustain(3, 0));
}

TEST(CSustainPedals, ThePanicLiftsEveryPedalInTheTakeAndAPedalPressedAfterItGoesDownAgain) {
    PedalRig pedals;
    pedals.rig.At(Milliseconds(3000), [&] {
        pedals.Hardware(127);
        // Changing the channel must not move the pedal already held: it stays on channel 1, and
        // the space bar takes channel 5.
        pedals.rig.settings.curChannel = 4;
        pedals.performance.PressPedal();
    });
    pedals.rig.At(Milliseconds(3100), [&] { pedals.performance.Panic(); });
    pedals.rig.At(Milliseconds(3200), [&] {
        // Both sources now press on channel 5, so the second adds no word.
        pedals.Hardware(127);
        pedals.performance.PressPedal();
    });
    pedals.rig.At(Milliseconds(3500), [&] { pedals.rig.sequencer->Stop(); });
    pedals.rig.Record();
    std::vector<uint32_t> take;
    const CMidiSequencer& sequencer = *pedals.rig.sequencer;
    // The first 128 entries are the set-up block; no pedal is down when this take begins.
    for (uint32_t i = 128; i < sequencer.GetTakeLength(); ++i) {
        const SeqEvent& e = sequencer.GetEvents()[i];
        take.push_back(Word(e.status, e.data1, e.data2));
    }
    // Two presses, the panic lifting both channels, one press for the two sources together, and
    // the lift by the stop.
    EXPECT_EQ(take, (std::vector<uint32_t>{Sustain(1, 127), Sustain(5, 127), Sustain(1, 0),
                                           Sustain(5, 0), Sustain(5, 127), Sustain(5, 0)}));
}
