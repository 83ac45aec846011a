/*
 * Renders made-up takes to sound files and measures the samples read back. MakeTake builds the
 * events, CTakeRenderer writes them into a folder of the test's own, ReadSound mixes the result to
 * mono, and Onsets and EnergyPer100Ms turn it into times and levels. The values to compare with
 * come from the synthesizer on its own, through OwnDelay, or from the fluidsynth program playing
 * the same take as a MIDI file. Other tests cover writes that must leave the folder unchanged and
 * a SoundFont that gives way to the default.
 */
#include "sequencer/CTakeRenderer.h"
#include "midi/CFluidSynthPort.h"
#include "midi/MidiNumbers.h"
#include "sequencer/CChannelSetup.h"
#include "sequencer/CSmfWriter.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace MidiNumbers;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = CTakeRenderer::kSampleRate;
// The default tempo and base: 240 ticks a second, 200 frames a tick.
constexpr int kFramesPerTick = kRate / 240;

struct Note {
    uint64_t onTick;
    uint64_t offTick;
    int note;
};

// A take as the recorder makes it: the set-up block of all channels, then the notes of channel
// 1 in time order. `lastOff` false leaves the last note held.
CEventList MakeTake(const std::vector<Note>& notes, int program, int reverb, int chorus,
                    bool lastOff = true) {
    std::array<ChannelParams, 16> channels{};
    for (ChannelParams& channel : channels) {
        channel.program = program;
        channel.reverb = reverb;
        channel.chorus = chorus;
    }
    struct Timed {
        uint64_t tick;
        int status, data1, data2;
    };
    std::vector<Timed> timed;
    CChannelSetup::ForEach(channels, {}, [&](int status, int data1, int data2) {
        timed.push_back({0, status, data1, data2});
    });
    for (std::size_t i = 0; i < notes.size(); ++i) {
        timed.push_back({notes[i].onTick, kNoteOn, notes[i].note, 100});
        if (lastOff || i + 1 < notes.size()) {
            // A note-on with velocity 0 is a note-off in MIDI.
            timed.push_back({notes[i].offTick, kNoteOn, notes[i].note, 0});
        }
    }
    // The set-up block went in first with tick 0, and a stable sort keeps its order and keeps it
    // ahead of a note that starts at tick 0.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    CEventList events;
    uint64_t tick = 0;
    for (const Timed& entry : timed) {
        // The list stores the ticks since the event before: a note from 121 to 169 and the next
        // from 481 give 121, 48 and 312.
        events.Append({static_cast<uint32_t>(entry.tick - tick), static_cast<uint8_t>(entry.status),
                       static_cast<uint8_t>(entry.data1), static_cast<uint8_t>(entry.data2)});
        tick = entry.tick;
    }
    return events;
}

// Notes 1.5 s apart, each 0.2 s long, off the 64-frame grid.
const std::vector<Note> kSpacedNotes = {
    {121, 169, 60}, {481, 529, 64}, {841, 889, 67}, {1201, 1249, 72}};

struct Sound {
    int64_t frames = 0;
    int format = 0;
    std::vector<float> mono;
};

Sound ReadSound(const fs::path& path) {
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // A function that returns a value cannot use a fatal ASSERT, so the failure is recorded
        // and the empty sound goes back to the caller.
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    EXPECT_EQ(info.samplerate, kRate);
    EXPECT_EQ(info.channels, 2);
    sound.frames = info.frames;
    sound.format = info.format;
    std::vector<float> stereo(static_cast<std::size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(file, stereo.data(), info.frames), info.frames);
    sf_close(file);
    sound.mono.resize(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < sound.mono.size(); ++i) {
        sound.mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    return sound;
}

// The frames where the sound rises above -60 dB after 0.3 s below it.
std::vector<int64_t> Onsets(const std::vector<float>& mono) {
    std::vector<int64_t> onsets;
    // Starts at a full second of quiet, more than the 14400 frames asked for below, so a sound on
    // the first frame counts as an onset.
    int64_t quiet = kRate;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::fabs(mono[i]) < 1e-3f) {
            ++quiet;
            continue;
        }
        if (quiet >= kRate * 3 / 10) {
            onsets.push_back(static_cast<int64_t>(i));
        }
        // A loud sample starts the count again, so the zero crossings within a note are too short
        // to make an onset.
        quiet = 0;
    }
    return onsets;
}

// How long after its note-on a note of `program` rises above -60 dB on a synthesizer of its
// own: the SoundFont's samples begin with some quiet of their own.
int64_t OwnDelay(int program, int note) {
    const auto synth = CFluidSynthPort::OpenWithoutAudio();
    // Programs count from 1 here and from 0 on the wire. The status is the lowest byte and the
    // data bytes follow upwards: note 60 at velocity 100 is 0x643C90.
    synth->SendShortMsg(static_cast<uint32_t>(kProgramChange | (program - 1) << 8));
    synth->SendShortMsg(static_cast<uint32_t>(kNoteOn | note << 8 | 100 << 16));
    // 48000 interleaved values are 24000 frames, so a note that stays quiet for half a second
    // gives -1.
    std::vector<float> stereo(kRate);
    synth->Render(stereo);
    std::vector<float> mono(stereo.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    }
    const std::vector<int64_t> onsets = Onsets(mono);
    return onsets.empty() ? -1 : onsets.front();
}

// Energy of each 100 ms in decibels.
std::vector<double> EnergyPer100Ms(const std::vector<float>& mono) {
    std::vector<double> levels;
    constexpr std::size_t kWindow = kRate / 10;
    // A last window of less than 4800 frames is left out, so the sums all cover the same length.
    for (std::size_t start = 0; start + kWindow <= mono.size(); start += kWindow) {
        double energy = 0.0;
        for (std::size_t i = start; i < start + kWindow; ++i) {
            energy += static_cast<double>(mono[i]) * mono[i];
        }
        // The small term keeps the logarithm finite: pure silence gives -300 dB.
        levels.push_back(10.0 * std::log10(energy + 1e-30));
    }
    return levels;
}

class TakeRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_folder = fs::temp_directory_path() / ("dulcora-render-" + std::to_string(random()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(m_folder, error);
    }

    SaveResult Write(const CEventList& take, const fs::path& path, int bits = 16) {
        const CTakeRenderer renderer(take, take.Size(), CRecordSettings{});
        return renderer.Write(path.string(), bits, {}, m_cancel, {});
    }

    fs::path m_folder;
    std::atomic<bool> m_cancel{false};
};

TEST_F(TakeRenderer, NotesSoundAtTheirTimesAndTheFileEndsWhereTheTailDiesAwayOrFiveSecondsOn) {
    struct Case {
        const char* name;
        int program;
        bool lastOff;
        const char* file;
        int bits;
        int format;
    };
    // Piano notes ring out; an organ note left held sounds on until the file's end.
    for (const Case& c :
         {Case{"piano", 1, true, "take.wav", 16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
          Case{"held organ", 20, false, "take.FLAC", 24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24}}) {
        SCOPED_TRACE(c.name);
        const CEventList take = MakeTake(kSpacedNotes, c.program, 0, 0, c.lastOff);
        const fs::path path = m_folder / c.file;
        ASSERT_TRUE(Write(take, path, c.bits).ok);
        const Sound sound = ReadSound(path);
        // The file type comes from the extension in either case of letters, as take.FLAC shows,
        // and the sample size from bits.
        EXPECT_EQ(sound.format, c.format);

        const std::vector<int64_t> onsets = Onsets(sound.mono);
        ASSERT_EQ(onsets.size(), kSpacedNotes.size());
        for (std::size_t i = 0; i < onsets.size(); ++i) {
            // The first note is due at 121 * 200 = 24200 frames plus the sound's own delay. That
            // is between two multiples of 64, 24192 and 24256, so one block of difference is
            // allowed.
            const auto due = static_cast<int64_t>(kSpacedNotes[i].onTick) * kFramesPerTick +
                             OwnDelay(c.program, kSpacedNotes[i].note);
            EXPECT_LE(std::abs(onsets[i] - due), CTakeRenderer::kBlockFrames)
                << "note " << i << " at " << onsets[i] << " instead of " << due;
        }
        // The tail counts from the last event: the note-off at 1249 * 200 = 249800, or, for the
        // held note, its note-on at 1201 * 200 = 240200.
        const int64_t lastEntry =
            (c.lastOff ? kSpacedNotes.back().offTick : kSpacedNotes.back().onTick) * kFramesPerTick;
        if (c.lastOff) {
            EXPECT_GT(sound.frames, lastEntry + kRate / 10);
            EXPECT_LT(sound.frames, lastEntry + CTakeRenderer::kMaxTailFrames);
            float end = 0.0f;
            // The last 64 frames must be below -80 dB, so the file was not cut while the piano
            // still sounded. The four onsets found above make the sound long enough for the
            // subtraction.
            for (std::size_t i = sound.mono.size() - 64; i < sound.mono.size(); ++i) {
                end = std::max(end, std::fabs(sound.mono[i]));
            }
            EXPECT_LT(end, 1e-4f);
        } else {
            EXPECT_EQ(sound.frames, lastEntry + CTakeRenderer::kMaxTailFrames);
        }
    }
}

TEST_F(TakeRenderer, SoundsLikeFluidSynthsOwnRenderingOfTheSavedTake) {
    // Overlapping notes with reverb and chorus, as a player's take sounds. No two sounding
    // together lie octaves apart: their partials would add or cancel by the frame each began on,
    // and FluidSynth's player starts every note one block after ours.
    const std::vector<Note> notes = {
        {121, 300, 60}, {200, 300, 64}, {721, 840, 67}, {1321, 1480, 72}, {1380, 1540, 54}};
    const CEventList take = MakeTake(notes, 1, 64, 40);
    const fs::path ours = m_folder / "ours.wav";
    ASSERT_TRUE(Write(take, ours, 24).ok);

    std::string smf;
    CSmfWriter::Write(take, take.Size(), CRecordSettings{}, smf);
    const fs::path midi = m_folder / "take.mid";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // fluidsynth reads it.
    std::ofstream(midi, std::ios::binary) << smf;
    const std::string soundFont = CFluidSynthPort::OpenWithoutAudio()->GetSoundFont();
    const fs::path theirs = m_folder / "theirs.wav";
    // The built-in synthesizer's gain, rate and polyphony.
    const std::string command = "fluidsynth -ni -q -g 0.6 -r 48000 -o synth.polyphony=128 -T wav "
                                "-O float -F '" +
                                theirs.string() + "' '" + soundFont + "' '" + midi.string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const Sound a = ReadSound(ours);
    const Sound b = ReadSound(theirs);
    const std::vector<int64_t> ourOnsets = Onsets(a.mono);
    const std::vector<int64_t> theirOnsets = Onsets(b.mono);
    // Five notes make three onsets: the ones at ticks 200 and 1380 begin while another is still
    // held, whereas 300 to 721 and 840 to 1321 leave more than a second to fall quiet.
    EXPECT_EQ(ourOnsets.size(), 3u);
    ASSERT_EQ(ourOnsets.size(), theirOnsets.size());
    for (std::size_t i = 0; i < ourOnsets.size(); ++i) {
        EXPECT_LE(std::abs(ourOnsets[i] - theirOnsets[i]), CTakeRenderer::kBlockFrames) << i;
    }
    const std::vector<double> ourLevels = EnergyPer100Ms(a.mono);
    const std::vector<double> theirLevels = EnergyPer100Ms(b.mono);
    const double loudest = *std::max_element(theirLevels.begin(), theirLevels.end());
    // The two files may end their tails at different points, so only the windows both have are
    // compared.
    const std::size_t common = std::min(ourLevels.size(), theirLevels.size());
    ASSERT_GT(common, 20u);
    int compared = 0;
    for (std::size_t i = 0; i < common; ++i) {
        // What lies 60 dB below the loudest is the noise floor of the comparison.
        if (theirLevels[i] < loudest - 60.0) {
            continue;
        }
        ++compared;
        EXPECT_NEAR(ourLevels[i], theirLevels[i], 1.0) << "at " << i * 100 << " ms";
    }
    // Guards against a pass in which nearly all windows were skipped as too quiet.
    EXPECT_GT(compared, 20);
}

TEST_F(TakeRenderer, ACancelledOrRefusedWriteLeavesNoFileAndTheOldOneUnchanged) {
    const CEventList take = MakeTake(kSpacedNotes, 1, 40, 0);
    const fs::path readOnly = m_folder / "protected.wav";
    // This file is the only one the folder may hold after each case. It also serves as the parent
    // folder in the last case, where no file can be created beneath it.
    std::ofstream(readOnly) << "old";
    ::chmod(readOnly.c_str(), 0444);
    const fs::path underFile = readOnly / "take.wav";
    struct Case {
        const char* name;
        fs::path path;
        bool cancel;
    };
    for (const Case& c : {Case{"cancelled", m_folder / "cancelled.wav", true},
                          Case{"not a sound file's name", m_folder / "take.mp3", false},
                          Case{"read-only target", readOnly, false},
                          Case{"folder that is a file", underFile, false}}) {
        SCOPED_TRACE(c.name);
        const CTakeRenderer renderer(take, take.Size(), CRecordSettings{});
        std::atomic<bool> cancel{false};
        int64_t told = 0;
        const SaveResult result =
            renderer.Write(c.path.string(), 16, {}, cancel, [&](int64_t done, int64_t total) {
                EXPECT_GT(done, told);
                EXPECT_LE(done, total);
                told = done;
                // Halfway through the take.
                if (c.cancel && done > renderer.LastFrame() / 2) {
                    // The flag is set from inside the callback, and told stays below LastFrame
                    // only if the renderer looks at it again before it reaches the end.
                    cancel = true;
                }
            });
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.reason.empty());
        if (c.cancel) {
            EXPECT_EQ(result.reason, CTakeRenderer::kCancelled);
            EXPECT_LT(told, renderer.LastFrame());
        }
        // The whole folder is listed, so a partly written file under another name would be found
        // as well.
        std::vector<fs::path> files(fs::directory_iterator(m_folder), fs::directory_iterator{});
        ASSERT_EQ(files.size(), 1u) << files.back();
        std::ifstream old(readOnly);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    }
}

TEST_F(TakeRenderer, AChosenSoundFontThatCannotBeUsedGivesWayToTheDefaultOneAndSaysSo) {
    const CEventList take = MakeTake(kSpacedNotes, 1, 0, 0);
    // This file exists without being a SoundFont, while missing.sf2 is not created, so the two
    // cases reach different reasons in the notice.
    std::ofstream(m_folder / "text.sf2") << "not a SoundFont";
    struct Case {
        const char* soundFont;
        const char* notice;
    };
    for (const Case& c :
         {Case{"missing.sf2", "音色「missing.sf2」を使えません: ファイルが見つかりません。 "
                              "既定の音色で書き出しました。"},
          Case{"text.sf2", "音色「text.sf2」を使えません: SoundFont (.sf2 / .sf3) "
                           "の形式ではありません。 既定の音色で書き出しました。"}}) {
        SCOPED_TRACE(c.soundFont);
        const fs::path path = m_folder / "take.flac";
        const CTakeRenderer renderer(take, take.Size(), CRecordSettings{});
        const SaveResult result =
            renderer.Write(path.string(), 16, (m_folder / c.soundFont).string(), m_cancel, {});
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.notice, c.notice);
        // All four notes heard in the file show that the default SoundFont really played; the
        // notice alone would not.
        EXPECT_EQ(Onsets(ReadSound(path).mono).size(), kSpacedNotes.size());
    }
    const fs::path path = m_folder / "default.wav";
    EXPECT_EQ(Write(take, path).notice, "");
}

} // namespace
