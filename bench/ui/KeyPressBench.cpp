// A key press delivered to the application, through its event filter and the view, until the
// note's bytes are at the port.
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "settings/CSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Sorts its own copy, so the caller's samples keep their order. The index is truncated, not
// interpolated: for 20,000 samples, 0.99 gives 19799.01 and so element 19799. At least one sample
// is needed, as size() - 1 wraps on an empty vector.
double Percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

void BM_KeyPressToPort(benchmark::State& state) {
    QTemporaryDir folder;
    CSettings settings(folder.path().toStdString());
    CCaptureMidiSystem system;
    // Declared after the folder, settings and system, so it is destroyed before them.
    CMainFrame frame(settings, system);
    frame.show();
    QWidget* target = frame.centralWidget();
    std::vector<double> microseconds;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        const std::size_t before = system.words.size();
        const auto start = std::chrono::steady_clock::now();
        // sendEvent returns only after the filters and handlers have run, so the span covers the
        // whole synchronous path without queueing.
        QApplication::sendEvent(target, &press);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(system.words.size() > before);
        microseconds.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        // Sent after the end time is taken, so the release stays out of the percentiles, though
        // not out of the benchmark's own time per iteration.
        QApplication::sendEvent(target, &release);
        if (system.words.size() > 100000) {
            system.words.clear();
        }
    }
    state.counters["p50_us"] = Percentile(microseconds, 0.50);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
    state.counters["max_us"] = Percentile(microseconds, 1.0);
}
BENCHMARK(BM_KeyPressToPort)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin when constructed; this
    // replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
