/*
 * Follows the sustain pedal through recording, playback, closing and a saved file. The tests
 * schedule RecordControl and RecordNote calls at beats of the simulated clock, run the loop with
 * Record or Play, and compare the take or the words sent. Two rules run through them: a take that
 * puts a pedal down also lifts it by its end, and a playback cut short lifts the pedals it has put
 * down itself.
 */
#include "CSequencerTestRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// With the default tempo of 120 a beat lasts half a second, 120 ticks; beat 5 is the downbeat.
constexpr int64_t Beat120(int64_t k) {
    return BeatTime(k, 120);
}

// Channels count from 1 here and from 0 in the status byte. The status lies in the lowest byte of
// the word, so Sustain(3, 127) is 0x7F40B2.
constexpr uint32_t Sustain(int channel, int value) {
    return Word(0xB0 + channel - 1, 0x40, value);
}

struct Entry {
    uint32_t time;
    uint32_t word;
    bool operator==(const Entry&) const = default;
};

// GoogleTest calls this to show an Entry in a failure message. The stream is shared, so it is set
// back to decimal.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << e.time << ", " << std::hex << e.word << std::dec << "}";
}

// The take's entries from `first` on.
std::vector<Entry> TakeFrom(const CMidiSequencer& sequencer, uint32_t first) {
    std::vector<Entry> take;
    for (uint32_t i = first; i < sequencer.GetTakeLength(); ++i) {
        const SeqEvent& e = sequencer.GetEvents()[i];
        take.push_back({e.time, Word(e.status, e.data1, e.data2)});
    }
    return take;
}

std::vector<uint32_t> TakeWords(const CMidiSequencer& sequencer) {
    std::vector<uint32_t> words;
    for (const Entry& e : TakeFrom(sequencer, 0)) {
        words.push_back(e.word);
    }
    return words;
}

// The set-up entries stored at the downbeat: eight for each of the 16 channels.
constexpr uint32_t kBlock = 128;

} // namespace

TEST(CMidiSequencerPedal, IsStoredAtItsTimeAndLiftedInTheTakeAtTheStopWithoutASend) {
    CSequencerRig rig;
    // Nothing is recording yet, so this press must leave no entry, neither here nor after the
    // block.
    rig.sequencer->RecordControl(1, 64, 127);
    rig.At(Beat120(6), [&] {
        rig.sequencer->RecordControl(3, 64, 127);
        rig.sequencer->RecordNote(3, 60, 90);
        // Outside the ranges: nothing is stored.
        rig.sequencer->RecordControl(0, 64, 127);
        rig.sequencer->RecordControl(17, 64, 127);
        rig.sequencer->RecordControl(1, 128, 0);
        rig.sequencer->RecordControl(1, 64, 128);
    });
    rig.At(Beat120(6) + Milliseconds(250), [&] {
        rig.sequencer->RecordControl(3, 64, 0);
        rig.sequencer->RecordControl(3, 64, 127);
        rig.sequencer->RecordControl(16, 64, 100);
    });
    rig.At(Beat120(7), [&] { rig.sequencer->Stop(); });
    rig.Record();
    // At 240 ticks a second, beat 6 is 120 ticks after the downbeat, and the two steps of 250 ms
    // are 60 each. The last three entries come from the stop: the held note is released first,
    // then the pedals still down are lifted, all on one tick.
    EXPECT_EQ(TakeFrom(*rig.sequencer, kBlock), (std::vector<Entry>{{120, Sustain(3, 127)},
                                                                    {0, NoteOnWord(3, 60, 90)},
                                                                    {60, Sustain(3, 0)},
                                                                    {0, Sustain(3, 127)},
                                                                    {0, Sustain(16, 100)},
                                                                    {60, NoteOnWord(3, 60, 0)},
                                                                    {0, Sustain(3, 0)},
                                                                    {0, Sustain(16, 0)}}));
    // The mask drops the channel and the value, leaving controller 64 on any channel: recording a
    // pedal sends nothing to the port.
    for (uint32_t word : rig.WordsFrom(Beat120(6))) {
        EXPECT_NE(word & 0xFFF0, 0x40B0u) << std::hex << word;
    }
}

TEST(CMidiSequencerPedal, APedalHeldIntoTheDownbeatIsStoredThere) {
    CSequencerRig rig;
    // Down before the recording starts; another goes down and up in the count-in.
    rig.settings.sustainChannel = 4;
    rig.sequencer->Pedals().Press(4, CSustainPedals::Source::SpaceBar);
    rig.At(Beat120(2), [&] { rig.sequencer->RecordControl(2, 64, 127); });
    rig.At(Beat120(3), [&] { rig.sequencer->RecordControl(2, 64, 0); });
    rig.At(Beat120(6), [&] { rig.sequencer->Stop(); });
    rig.Record();
    const std::vector<Entry> take = TakeFrom(*rig.sequencer, 0);
    // Two count-in entries at ticks 240 and 360, then the block at 600, hence its delta of 240.
    // The pedal of channel 4 follows at the same tick and is lifted 120 ticks later by the stop.
    // Channel 2 came up before the downbeat and is not stored again.
    ASSERT_EQ(take.size(), 2 + kBlock + 2);
    EXPECT_EQ(take[0], (Entry{240, Sustain(2, 127)}));
    EXPECT_EQ(take[1], (Entry{120, Sustain(2, 0)}));
    EXPECT_EQ(take[2].time, 240u);
    EXPECT_EQ(take[2 + kBlock], (Entry{0, Sustain(4, 127)}));
    EXPECT_EQ(take[3 + kBlock], (Entry{120, Sustain(4, 0)}));
}

TEST(CMidiSequencerPedal, PlaybackLiftsThePedalsItLeftDownBeforeAllSoundOff) {
    const struct {
        const char* name;
        int64_t stopAfter; // 0: plays to the end
        std::vector<uint32_t> lifted;
    } cases[] = {
        {"stopped with two pedals down", Milliseconds(700), {Sustain(2, 0), Sustain(5, 0)}},
        {"stopped after the first came up", Milliseconds(1700), {Sustain(5, 0)}},
        {"played to the end", 0, {}},
    };
    // In the take both pedals go down at 0.5 s, channel 2 comes up at 1.5 s, and the recording's
    // stop lifts channel 5 at 2.5 s. So 700 ms finds both down, 1700 ms only channel 5, and the
    // end neither.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSequencerRig rig;
        rig.At(Beat120(6), [&] {
            rig.sequencer->RecordControl(2, 64, 127);
            rig.sequencer->RecordControl(5, 64, 127);
        });
        rig.At(Beat120(8), [&] { rig.sequencer->RecordControl(2, 64, 0); });
        rig.At(Beat120(10), [&] { rig.sequencer->Stop(); });
        rig.Record();
        const int64_t start = rig.clock.now;
        if (c.stopAfter > 0) {
            rig.At(start + c.stopAfter, [&] { rig.sequencer->Stop(); });
        }
        rig.Play();
        std::vector<uint32_t> expected = c.lifted;
        const std::vector<uint32_t> silence = AllSoundOffWords();
        expected.insert(expected.end(), silence.begin(), silence.end());
        // The words of the last moment: pedal lifts and all sound off leave together after the
        // pause. A lift that belongs to the take itself was sent earlier and does not appear.
        const std::vector<uint32_t> sent = rig.WordsFrom(rig.sent.back().time);
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(rig.settings.seqState, SEQ_IDLE);
    }
}

TEST(CMidiSequencerPedal, ClosingDuringAPlaybackLiftsItsPedalsAndThenSendsNothing) {
    CSequencerRig rig;
    rig.At(Beat120(6), [&] { rig.sequencer->RecordControl(7, 64, 127); });
    rig.At(Beat120(8), [&] { rig.sequencer->Stop(); });
    rig.Record();
    const int64_t close = rig.clock.now + Milliseconds(700);
    // The sequencer is destroyed while its own loop is still running further up the call stack.
    // The lift goes out, but the pause and the all sound off are left out.
    rig.At(close, [&] {
        rig.sequencer->Shutdown();
        rig.sequencer.reset();
    });
    rig.Play();
    EXPECT_EQ(rig.WordsFrom(close), std::vector<uint32_t>{Sustain(7, 0)});
    EXPECT_TRUE(rig.clock.sleeps.empty());
}

TEST(CMidiSequencerPedal, AnIndependentReaderSeesThePedalAndTheVelocitiesAndPlaybackSendsThem) {
    if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "/usr/bin/python3 with mido is not installed";
    }
    CSequencerRig rig;
    rig.At(Beat120(6), [&] {
        rig.sequencer->RecordControl(1, 64, 127);
        rig.sequencer->RecordNote(1, 60, 20);
    });
    rig.At(Beat120(6) + Milliseconds(300), [&] { rig.sequencer->RecordNote(1, 64, 127); });
    rig.At(Beat120(7), [&] {
        rig.sequencer->RecordNote(1, 60, 0);
        rig.sequencer->RecordNote(1, 64, 0);
        rig.sequencer->RecordControl(1, 64, 0);
        rig.sequencer->RecordNote(1, 67, 1);
    });
    rig.At(Beat120(8), [&] { rig.sequencer->Stop(); });
    rig.Record();

    const std::filesystem::path folder = std::filesystem::current_path() / "pedal_readback";
    // A file from an earlier run must not pass for the one saved now.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto path = folder / "take.mid";
    ASSERT_TRUE(rig.sequencer->SaveSmf(path.string()).ok);
    const auto script = folder / "dump.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is run.
    std::ofstream(script) << R"(import sys, mido
t = 0
for m in mido.MidiFile(sys.argv[1]).tracks[0]:
    t += m.time
    if m.type == "note_on":
        print(t, "note_on", m.channel, m.note, m.velocity)
    elif m.type == "control_change" and m.control == 64:
        print(t, "sustain", m.channel, m.value)
)";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + path.string();
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    // pclose waits for the script and gives its exit status, so a reader that fails on the file
    // fails the test.
    ASSERT_EQ(pclose(pipe), 0) << output;
    // Without count-in notes the take begins at the downbeat.
    EXPECT_EQ(output, "120 sustain 0 127\n120 note_on 0 60 20\n192 note_on 0 64 127\n"
                      "240 note_on 0 60 0\n240 note_on 0 64 0\n240 sustain 0 0\n"
                      "240 note_on 0 67 1\n360 note_on 0 67 0\n");

    const std::vector<uint32_t> take = TakeWords(*rig.sequencer);
    const std::size_t before = rig.system.words.size();
    rig.Play();
    // Only as many words as the take has entries; the all sound off after them is left out.
    const std::vector<uint32_t> played(rig.system.words.begin() + static_cast<long>(before),
                                       rig.system.words.begin() +
                                           static_cast<long>(before + take.size()));
    EXPECT_EQ(played, take);
}
