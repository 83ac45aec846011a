// Playback of a long take on the real clock, through the program's own message pump on Qt's
// event loop: how late each entry is sent against its absolute due time, whether that lateness
// grows over the take (drift), and how much of a processor core the loop takes. The baseline
// is a pump that handles the waiting events and returns at once, so that the loop polls like
// a naive busy loop. The argument is the take's length in seconds.
#include "framework/CQtMessagePump.h"
#include "midi/CMidiOut.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/CSteadyClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBase = 480;
constexpr int kTemp = 120;
constexpr int64_t kTicksPerSecond = kBase * kTemp / 60;
constexpr int64_t kFrequency = CSteadyClock::kFrequency;
// Notes follow each other 0 to 20 ms apart, a lively player's pace.
constexpr int64_t kLongestGap = 20'000'000;
// Drift is judged by this many entries at either end of the take, the first ones after the
// set-up block of 16 channels × 8 messages, which all go out at once.
constexpr std::size_t kEndEntries = 200;
constexpr std::size_t kSetupEntries = 128;

struct SentWord {
    int64_t time;
    uint32_t word;
};

/// A MIDI system whose one port notes when each word arrives.
class CTimedMidiSystem : public IMidiSystem {
public:
    explicit CTimedMidiSystem(IClock& clock) : m_clock(clock) {}

    int GetPortCount() override { return 0; }
    std::string GetPortName(int) override { return {}; }
    std::unique_ptr<IMidiPort> Open(int) override { return std::make_unique<CPort>(*this); }

    std::vector<SentWord> sent;

private:
    class CPort : public IMidiPort {
    public:
        explicit CPort(CTimedMidiSystem& system) : m_system(system) {}
        void SendShortMsg(uint32_t word) override {
            m_system.sent.push_back({m_system.m_clock.Now(), word});
        }
        void Reset() override {}

    private:
        CTimedMidiSystem& m_system;
    };

    IClock& m_clock;
};

/// Fake time while the take is recorded, so a ten-minute take takes no ten minutes to make;
/// the steady clock while it plays.
class CSwitchClock : public IClock {
public:
    int64_t Now() override { return real ? m_steady.Now() : fakeNow; }
    int64_t Frequency() override { return kFrequency; }
    void SleepUntil(int64_t counter) override {
        if (real) {
            m_steady.SleepUntil(counter);
        } else {
            fakeNow = std::max(fakeNow, counter);
        }
    }

    bool real = false;
    int64_t fakeNow = 0;

private:
    CSteadyClock m_steady;
};

/// While recording, plays the scripted notes in fake time; while playing, hands each pass to
/// the program's pump or, for the baseline, handles the waiting events and returns at once.
class CBenchPump : public IMessagePump {
public:
    enum Mode { kRecording, kProgram, kPolling };

    CBenchPump(CSwitchClock& clock, CMidiSequencer*& sequencer)
        : m_clock(clock), m_sequencer(sequencer), m_program(clock) {}

    void Pump(int64_t due) override {
        switch (mode) {
        case kRecording:
            Record(due);
            break;
        case kProgram:
            m_program.Pump(due);
            break;
        case kPolling:
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
            break;
        }
    }

    Mode mode = kRecording;
    std::vector<int64_t> noteTimes;

private:
    void Record(int64_t due) {
        if (m_nNext == noteTimes.size()) {
            m_sequencer->Stop();
            return;
        }
        if (noteTimes[m_nNext] > due) {
            m_clock.fakeNow = due;
            return;
        }
        m_clock.fakeNow = noteTimes[m_nNext];
        m_sequencer->RecordNote(1, 60 + static_cast<int>(m_nNext / 2 % 24),
                                m_nNext % 2 == 0 ? 100 : 0);
        ++m_nNext;
    }

    CSwitchClock& m_clock;
    CMidiSequencer*& m_sequencer;
    CQtMessagePump m_program;
    std::size_t m_nNext = 0;
};

class CNoDisplay : public IRepaintRequest {
public:
    void RequestRepaint() override {}
};

int64_t ProcessCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * kFrequency + now.tv_nsec;
}

double Percentile(std::vector<int64_t> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return static_cast<double>(values[index]) / 1000.0;
}

void Playback(benchmark::State& state, CBenchPump::Mode mode) {
    CSettings settings("/nonexistent");
    settings.Base = kBase;
    settings.Temp = kTemp;
    settings.MetroOff = 1;
    CSwitchClock clock;
    CTimedMidiSystem system(clock);
    CMidiOut out(system);
    out.Open(0);
    CNoDisplay display;
    CMidiSequencer* current = nullptr;
    CBenchPump pump(clock, current);
    CMidiSequencer sequencer(settings, clock, pump);
    current = &sequencer;

    // The take: the set-up block at the downbeat after the count-in, then notes until the
    // take is as long as asked.
    const int64_t downbeat = 5 * 60 * kFrequency / kTemp;
    const int64_t end = downbeat + state.range(0) * kFrequency;
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int64_t> gap(0, kLongestGap);
    for (int64_t time = downbeat + gap(random); time < end; time += gap(random)) {
        pump.noteTimes.push_back(time);
    }
    sequencer.StartRecording(display, out);
    clock.real = true;
    pump.mode = mode;
    system.sent.reserve(sequencer.GetTakeLength() + 16);

    std::vector<int64_t> errors;
    double cpuShare = 0;
    double seconds = 0;
    for (auto _ : state) {
        system.sent.clear();
        const int64_t cpuBefore = ProcessCpuNanoseconds();
        const int64_t start = clock.Now();
        sequencer.StartPlayback(display, out);
        const int64_t wall = clock.Now() - start;
        cpuShare =
            static_cast<double>(ProcessCpuNanoseconds() - cpuBefore) / static_cast<double>(wall);
        seconds = static_cast<double>(wall) / static_cast<double>(kFrequency);

        errors.clear();
        int64_t tick = 0;
        for (uint32_t i = 0; i < sequencer.GetTakeLength(); ++i) {
            tick += sequencer.GetEvents()[i].time;
            const int64_t due = start + (tick * kFrequency + kTicksPerSecond - 1) / kTicksPerSecond;
            errors.push_back(system.sent[i].time - due);
        }
    }
    const auto firstNote = errors.begin() + static_cast<std::ptrdiff_t>(kSetupEntries);
    const std::vector<int64_t> first(firstNote,
                                     firstNote + static_cast<std::ptrdiff_t>(kEndEntries));
    const std::vector<int64_t> last(errors.end() - static_cast<std::ptrdiff_t>(kEndEntries),
                                    errors.end());
    state.counters["entries"] = static_cast<double>(errors.size());
    state.counters["take_s"] = seconds;
    state.counters["p50_us"] = Percentile(errors, 0.50);
    state.counters["p99_us"] = Percentile(errors, 0.99);
    state.counters["max_us"] = Percentile(errors, 1.0);
    state.counters["first_p50_us"] = Percentile(first, 0.50);
    state.counters["last_p50_us"] = Percentile(last, 0.50);
    state.counters["last_max_us"] = Percentile(last, 1.0);
    state.counters["drift_us"] = Percentile(last, 0.50) - Percentile(first, 0.50);
    state.counters["cpu_percent"] = 100.0 * cpuShare;
}

} // namespace

BENCHMARK_CAPTURE(Playback, program_pump, CBenchPump::kProgram)
    ->Arg(60)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Playback, polling_baseline, CBenchPump::kPolling)
    ->Arg(60)
    ->Arg(600)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
