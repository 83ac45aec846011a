// The audio export's speed as a multiple of real time: a 10-minute take written as a 16-bit WAV
// by CTakeRenderer, and the baseline, FluidSynth's own file renderer (`fluidsynth -F`) on the
// same take saved as a MIDI file, with the same SoundFont, gain, rate and polyphony. Both render
// on one thread; the files go to a temporary folder.
#include "midi/CFluidSynthPort.h"
#include "midi/MidiNumbers.h"
#include "sequencer/CChannelSetup.h"
#include "sequencer/CSmfWriter.h"
#include "sequencer/CTakeRenderer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace MidiNumbers;

namespace {

namespace fs = std::filesystem;

constexpr int kTakeSeconds = 600;
// The default tempo and base: 240 ticks a second.
constexpr uint64_t kTicksPerSecond = 240;

// A player's take on the piano with reverb and chorus: a melody note every quarter of a second,
// held for a fifth, and a three-note chord held for a second and a half every two seconds.
CEventList PlayersTake() {
    std::array<ChannelParams, 16> channels{};
    channels[0].reverb = 40;
    channels[0].chorus = 20;
    struct Timed {
        uint64_t tick;
        int status, data1, data2;
    };
    std::vector<Timed> timed;
    CChannelSetup::ForEach(channels, {}, [&](int status, int data1, int data2) {
        timed.push_back({0, status, data1, data2});
    });
    constexpr std::array<int, 8> kScale = {60, 62, 64, 65, 67, 69, 71, 72};
    for (uint64_t quarter = 0; quarter < kTakeSeconds * 4; ++quarter) {
        const uint64_t tick = quarter * kTicksPerSecond / 4;
        const int note = kScale[quarter % kScale.size()];
        timed.push_back({tick, kNoteOn, note, 90});
        timed.push_back({tick + kTicksPerSecond / 5, kNoteOn, note, 0});
        if (quarter % 8 == 0) {
            for (const int chord : {48, 52, 55}) {
                timed.push_back({tick, kNoteOn, chord, 70});
                timed.push_back({tick + kTicksPerSecond * 3 / 2, kNoteOn, chord, 0});
            }
        }
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    CEventList events;
    uint64_t last = 0;
    for (const Timed& entry : timed) {
        events.Append({static_cast<uint32_t>(entry.tick - last), static_cast<uint8_t>(entry.status),
                       static_cast<uint8_t>(entry.data1), static_cast<uint8_t>(entry.data2)});
        last = entry.tick;
    }
    return events;
}

fs::path Folder() {
    const fs::path folder =
        fs::temp_directory_path() / ("dulcora-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

void SetRate(benchmark::State& state) {
    state.counters["times_real_time"] = benchmark::Counter(
        static_cast<double>(kTakeSeconds) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_ExportTake(benchmark::State& state) {
    const CEventList take = PlayersTake();
    const CTakeRenderer renderer(take, take.Size(), CRecordSettings{});
    const fs::path folder = Folder();
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const SaveResult result =
            renderer.Write((folder / "take.wav").string(), 16, {}, cancel, {});
        if (!result.ok) {
            state.SkipWithError(result.reason.c_str());
            break;
        }
    }
    SetRate(state);
    fs::remove_all(folder);
}

void BM_FluidSynthFileRenderer(benchmark::State& state) {
    const CEventList take = PlayersTake();
    std::string smf;
    CSmfWriter::Write(take, take.Size(), CRecordSettings{}, smf);
    const fs::path folder = Folder();
    std::ofstream(folder / "take.mid", std::ios::binary) << smf;
    const std::string soundFont = CFluidSynthPort::OpenWithoutAudio()->GetSoundFont();
    const std::string command = "fluidsynth -ni -q -g 0.6 -r 48000 -o synth.polyphony=128 -T wav "
                                "-O s16 -F '" +
                                (folder / "theirs.wav").string() + "' '" + soundFont + "' '" +
                                (folder / "take.mid").string() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fluidsynth -F failed");
            break;
        }
    }
    SetRate(state);
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_ExportTake)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FluidSynthFileRenderer)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
