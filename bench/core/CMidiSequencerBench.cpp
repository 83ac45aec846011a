// Playback of a take of 2,000 notes spaced 0 to 20 ms on the real clock: how late each entry is
// sent against its due time, and how much of a processor core the loop takes. A pump that
// sleeps until the due time (as the program's does) is compared with one that returns at
// once, so that the loop polls like a naive busy loop, and with the bare lateness of
// std::this_thread::sleep_until on the same schedule, the floor that no sleeping loop beats.
// The port may also have a sender thread of its own (as an ALSA port has), which the loop
// hands each entry to ahead with its time; with one busy process per core as well.
#include "midi/CMidiOut.h"
#include "midi/CSenderThreadPort.h"
#include "sequencer/CMidiSequencer.h"
#include "sequencer/CSteadyClock.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kNotes = 2000;
constexpr int kBase = 480;
constexpr int kTemp = 120;
constexpr int64_t kTicksPerSecond = kBase * kTemp / 60;
constexpr int64_t kFrequency = CSteadyClock::kFrequency;

struct SentWord {
    int64_t time;
    uint32_t word;
};

/// A MIDI system whose one port notes when each word arrives.
class CTimedMidiSystem : public IMidiSystem {
public:
    explicit CTimedMidiSystem(IClock& clock) : m_clock(clock) { sent.reserve(4 * kNotes); }

    int GetPortCount() override { return 0; }
    std::string GetPortName(int) override { return {}; }
    std::unique_ptr<IMidiPort> Open(int) override {
        auto port = std::make_unique<CPort>(*this);
        if (senderThread) {
            return std::make_unique<CSenderThreadPort>(std::move(port));
        }
        return port;
    }

    std::vector<SentWord> sent;
    bool senderThread = false;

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

/// Fake time while the take is recorded, the steady clock while it plays.
class CSwitchClock : public IClock {
public:
    int64_t Now() override { return real ? m_steady.Now() : fakeNow; }
    int64_t Frequency() override { return kFrequency; }
    bool CountsSteadyNanoseconds() const override { return real; }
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

/// The pump of all runs: while recording it plays the scripted notes in fake time; while
/// playing it either sleeps until the due time or returns at once.
class CBenchPump : public IMessagePump {
public:
    enum Mode { kRecording, kSleeping, kPolling };

    CBenchPump(CSwitchClock& clock, CMidiSequencer*& sequencer)
        : m_clock(clock), m_sequencer(sequencer) {}

    void Pump(int64_t due) override {
        switch (mode) {
        case kRecording:
            Record(due);
            break;
        case kSleeping:
            Sleep(due);
            break;
        case kPolling:
            break;
        }
    }

    Mode mode = kRecording;
    std::vector<int64_t> noteTimes;
    // A sleeping thread wakes late, by a tenth of a millisecond typically and by milliseconds
    // now and then on a busy virtual machine; waking this early and finishing the wait by
    // polling trades processor time for punctuality.
    int64_t wakeEarly = 0;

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

    void Sleep(int64_t due) {
        if (due - m_clock.Now() > wakeEarly) {
            m_clock.SleepUntil(due - wakeEarly);
        }
        while (m_clock.Now() < due) {
            std::this_thread::yield();
        }
    }

    CSwitchClock& m_clock;
    CMidiSequencer*& m_sequencer;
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
    return static_cast<double>(values[index]);
}

// One thread per core that spins without sleeping, for as long as it lives.
class CBusyCores {
public:
    CBusyCores() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            m_threads.emplace_back([this] {
                while (!m_bStop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~CBusyCores() {
        m_bStop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    CBusyCores(const CBusyCores&) = delete;
    CBusyCores& operator=(const CBusyCores&) = delete;

private:
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_threads;
};

void Playback(benchmark::State& state, CBenchPump::Mode mode, bool senderThread, bool busy) {
    CSettings settings("/nonexistent");
    settings.Base = kBase;
    settings.Temp = kTemp;
    settings.MetroOff = 1;
    CSwitchClock clock;
    CTimedMidiSystem system(clock);
    system.senderThread = senderThread;
    CMidiOut out(system);
    out.Open(0);
    CNoDisplay display;
    CMidiSequencer* current = nullptr;
    CBenchPump pump(clock, current);
    CMidiSequencer sequencer(settings, clock, pump);
    current = &sequencer;

    // The take: the set-up block at the downbeat, then the notes 0 to 20 ms apart.
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int64_t> gap(0, 20'000'000);
    int64_t time = 5 * 60 * kFrequency / kTemp;
    for (int i = 0; i < kNotes; ++i) {
        time += gap(random);
        pump.noteTimes.push_back(time);
    }
    sequencer.StartRecording(display, out);
    clock.real = true;
    pump.mode = mode;
    pump.wakeEarly = state.range(0) * 1000;

    std::vector<int64_t> errors;
    double cpuShare = 0;
    for (auto _ : state) {
        system.sent.clear();
        const std::unique_ptr<CBusyCores> load = busy ? std::make_unique<CBusyCores>() : nullptr;
        const int64_t cpuBefore = ProcessCpuNanoseconds();
        // The take starts a look-ahead after the command on a port that takes times ahead.
        const int64_t start = clock.Now() + out.LookAhead();
        sequencer.StartPlayback(display, out);
        const int64_t wall = clock.Now() - start;
        cpuShare =
            static_cast<double>(ProcessCpuNanoseconds() - cpuBefore) / static_cast<double>(wall);

        errors.clear();
        int64_t tick = 0;
        for (uint32_t i = 0; i < sequencer.GetTakeLength(); ++i) {
            tick += sequencer.GetEvents()[i].time;
            const int64_t due = start + (tick * kFrequency + kTicksPerSecond - 1) / kTicksPerSecond;
            errors.push_back(system.sent[i].time - due);
        }
    }
    state.counters["entries"] = static_cast<double>(errors.size());
    state.counters["p50_us"] = Percentile(errors, 0.50) / 1000.0;
    state.counters["p99_us"] = Percentile(errors, 0.99) / 1000.0;
    state.counters["max_us"] = Percentile(errors, 1.0) / 1000.0;
    state.counters["cpu_percent"] = 100.0 * cpuShare;
}

// The floor of any sender: a thread that sleeps until each due time and notes how late it
// woke. With `realTime` it asks for what the port's sender thread asks for (SCHED_FIFO 5, a
// timer slack of 1 µs); the counter says whether the system granted it.
void PlatformSleep(benchmark::State& state, bool realTime, bool busy) {
    std::vector<int64_t> errors;
    bool granted = false;
    for (auto _ : state) {
        const std::unique_ptr<CBusyCores> load = busy ? std::make_unique<CBusyCores>() : nullptr;
        std::thread sleeper([&] {
            if (realTime) {
                prctl(PR_SET_TIMERSLACK, 1'000UL);
                const sched_param priority{5};
                granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
            }
            std::mt19937_64 random(42);
            std::uniform_int_distribution<int64_t> gap(0, 20'000'000);
            CSteadyClock clock;
            errors.clear();
            int64_t due = clock.Now();
            for (int i = 0; i < kNotes; ++i) {
                due += gap(random);
                clock.SleepUntil(due);
                errors.push_back(clock.Now() - due);
            }
        });
        sleeper.join();
    }
    state.counters["p50_us"] = Percentile(errors, 0.50) / 1000.0;
    state.counters["p99_us"] = Percentile(errors, 0.99) / 1000.0;
    state.counters["max_us"] = Percentile(errors, 1.0) / 1000.0;
    state.counters["real_time"] = granted ? 1 : 0;
}

} // namespace

// The argument is how many microseconds before the due time the sleeping pump wakes.
BENCHMARK_CAPTURE(Playback, sleeping_pump, CBenchPump::kSleeping, false, false)
    ->Arg(0)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Playback, sleeping_pump_busy, CBenchPump::kSleeping, false, true)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Playback, sender_thread, CBenchPump::kSleeping, true, false)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Playback, sender_thread_busy, CBenchPump::kSleeping, true, true)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Playback, polling_baseline, CBenchPump::kPolling, false, false)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(PlatformSleep, plain, false, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(PlatformSleep, real_time_busy, true, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
