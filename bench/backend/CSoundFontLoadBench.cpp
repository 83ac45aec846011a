// The time and memory of loading each installed SoundFont into the built-in synthesizer as the
// General page does: on the loading thread, while the system's SoundFont plays, up to the moment
// it sounds. Each is measured in a child process of its own, so that none reuses what another
// freed, and the page cache is warmed first, as a second choice of the same file finds it.
#include "midi/CFluidSynthPort.h"
#include "midi/CSoundFontList.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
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

struct Measure {
    double loadMs = -1.0;
    long residentKb = -1;
};

// The loading of `path` and what it adds to the resident anonymous memory, with a note of the
// piano played after it, in a fresh child process.
Measure MeasureInChild(const std::string& path) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        Measure measure;
        auto synth = CFluidSynthPort::OpenWithoutAudio();
        std::vector<float> stereo(2 * 4800);
        const long before = ResidentAnonymousKb();
        const auto start = std::chrono::steady_clock::now();
        if (synth != nullptr && synth->StartLoading(path)) {
            ISoundFontPlayer::Loading loading;
            while ((loading = synth->PollLoading()).state ==
                   ISoundFontPlayer::Loading::State::kLoading) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (loading.state == ISoundFontPlayer::Loading::State::kLoaded) {
                measure.loadMs = std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
                synth->SendShortMsg(0x00C0);
                synth->SendShortMsg(0x643C90);
                synth->Render(stereo);
                measure.residentKb = ResidentAnonymousKb() - before;
            }
        }
        const ssize_t written = write(pipe[1], &measure, sizeof measure);
        _exit(written == sizeof measure ? 0 : 1);
    }
    Measure measure;
    if (read(pipe[0], &measure, sizeof measure) != sizeof measure) {
        measure = {};
    }
    close(pipe[0]);
    close(pipe[1]);
    waitpid(child, nullptr, 0);
    return measure;
}

void WarmPageCache(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
           file.gcount() > 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    for (const CSoundFontList::Entry& entry :
         CSoundFontList::Find(CSoundFontList::DefaultFolders(std::getenv("HOME")))) {
        benchmark::RegisterBenchmark(
            ("BM_SoundFontLoad/" + entry.name).c_str(),
            [path = entry.path, size = entry.size](benchmark::State& state) {
                WarmPageCache(path);
                for (auto _ : state) {
                    const Measure measure = MeasureInChild(path);
                    if (measure.loadMs < 0) {
                        state.SkipWithError("the SoundFont did not load");
                        break;
                    }
                    state.counters["load_ms"] = measure.loadMs;
                    state.counters["resident_kB"] = static_cast<double>(measure.residentKb);
                    state.counters["file_kB"] = static_cast<double>(size) / 1024.0;
                }
            })
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(false);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
