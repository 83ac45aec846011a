// Resident memory that the built-in synthesizer adds: Dulcora's settings against FluidSynth's
// defaults with the same SoundFont. Each is measured in a child process of its own, so that
// neither reuses what the other freed.
#include "midi/CFluidSynthPort.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

long ResidentAnonymousKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "RssAnon:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// What `load` adds to the resident anonymous memory of a fresh child process, in kB, measured
// while what it loaded, which it returns, is still there.
long MeasureInChild(const std::function<std::shared_ptr<void>()>& load) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        const long before = ResidentAnonymousKb();
        const std::shared_ptr<void> loaded = load();
        const long added = ResidentAnonymousKb() - before;
        const ssize_t written = write(pipe[1], &added, sizeof added);
        _exit(written == sizeof added ? 0 : 1);
    }
    long added = -1;
    if (read(pipe[0], &added, sizeof added) != sizeof added) {
        added = -1;
    }
    close(pipe[0]);
    close(pipe[1]);
    waitpid(child, nullptr, 0);
    return added;
}

// A second of sound on two channels, so that the buffers that rendering allocates count.
constexpr int kFrames = 48000;

void BM_SynthesizerMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["resident_kB"] = static_cast<double>(MeasureInChild([] {
            std::shared_ptr<CFluidSynthPort> synth = CFluidSynthPort::OpenWithoutAudio();
            std::vector<float> stereo(2 * kFrames);
            synth->SendShortMsg(0x643C90);
            synth->SendShortMsg(0x642499);
            synth->Render(stereo);
            return synth;
        }));
    }
}
BENCHMARK(BM_SynthesizerMemory)->Iterations(1);

void BM_FluidSynthDefaultsMemory(benchmark::State& state) {
    const std::string soundFont = CFluidSynthPort::OpenWithoutAudio()->GetSoundFont();
    for (auto _ : state) {
        state.counters["resident_kB"] = static_cast<double>(MeasureInChild([&soundFont] {
            fluid_settings_t* settings = new_fluid_settings();
            fluid_settings_setnum(settings, "synth.sample-rate", 48000.0);
            fluid_synth_t* synth = new_fluid_synth(settings);
            fluid_synth_sfload(synth, soundFont.c_str(), 1);
            std::vector<float> stereo(2 * kFrames);
            fluid_synth_noteon(synth, 0, 60, 100);
            fluid_synth_noteon(synth, 9, 36, 100);
            fluid_synth_write_float(synth, kFrames, stereo.data(), 0, 2, stereo.data(), 1, 2);
            return std::shared_ptr<void>(synth, [settings](void* loaded) {
                delete_fluid_synth(static_cast<fluid_synth_t*>(loaded));
                delete_fluid_settings(settings);
            });
        }));
    }
}
BENCHMARK(BM_FluidSynthDefaultsMemory)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
