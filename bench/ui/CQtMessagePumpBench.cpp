// How precisely and how cheaply CQtMessagePump waits for a sequencer's due time on an idle
// event loop, against two naive pumps: a plain millisecond timer, and polling without sleep.
#include "framework/CQtMessagePump.h"

#include "sequencer/CSteadyClock.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <vector>

namespace {

// Waits with one millisecond timer for the whole time, as a first attempt would.
class TimerOnlyPump : public IMessagePump {
public:
    explicit TimerOnlyPump(IClock& clock) : m_clock(clock) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
    }
    void Pump(int64_t dueCounter) override {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            return;
        }
        const int64_t remaining = dueCounter - m_clock.Now();
        if (remaining > 0) {
            m_timer.start(static_cast<int>((remaining + 999'999) / 1'000'000));
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            m_timer.stop();
        }
    }

private:
    IClock& m_clock;
    QTimer m_timer;
};

// Handles the waiting events and returns at once: the loop spins.
class PollingPump : public IMessagePump {
public:
    void Pump(int64_t /*dueCounter*/) override {
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
    }
};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Waits for 400 due times spaced 0 to 20 ms apart, like the entries of a take.
void MeasureWaits(benchmark::State& state, IMessagePump& pump, CSteadyClock& clock) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int64_t> spacing(0, 20'000'000);
    for (auto _ : state) {
        std::vector<double> lateUs;
        const double cpuStart = ProcessCpuSeconds();
        const int64_t wallStart = clock.Now();
        int64_t due = wallStart;
        for (int i = 0; i < 400; ++i) {
            due += spacing(random);
            while (clock.Now() < due) {
                pump.Pump(due);
            }
            lateUs.push_back(static_cast<double>(clock.Now() - due) / 1000.0);
        }
        const double wallSeconds = static_cast<double>(clock.Now() - wallStart) * 1e-9;
        std::sort(lateUs.begin(), lateUs.end());
        state.counters["late_p50_us"] = lateUs[lateUs.size() / 2];
        state.counters["late_p99_us"] = lateUs[lateUs.size() * 99 / 100];
        state.counters["late_max_us"] = lateUs.back();
        state.counters["cpu_percent"] = 100.0 * (ProcessCpuSeconds() - cpuStart) / wallSeconds;
    }
}

void BM_CQtMessagePump(benchmark::State& state) {
    CSteadyClock clock;
    CQtMessagePump pump(clock);
    MeasureWaits(state, pump, clock);
}

void BM_TimerOnlyPump(benchmark::State& state) {
    CSteadyClock clock;
    TimerOnlyPump pump(clock);
    MeasureWaits(state, pump, clock);
}

void BM_PollingPump(benchmark::State& state) {
    CSteadyClock clock;
    PollingPump pump;
    MeasureWaits(state, pump, clock);
}

} // namespace

BENCHMARK(BM_CQtMessagePump)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimerOnlyPump)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PollingPump)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
