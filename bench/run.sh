#!/usr/bin/env bash
# Measures Dulcora's performance figures and writes docs/performance.md: every benchmark program,
# then the real program under Xvfb with a JACK server. Run by hand, never in CI.
# Usage: bench/run.sh [--quick]    --quick plays a 1-minute take instead of a 10-minute one
# (about 6 minutes after the build instead of about 25).
#        bench/run.sh --soak [MINUTES]    only the soak: random playing with the JACK server
# restarted every 5 minutes, 30 minutes unless told; it prints what hangs at the port, the memory
# at the start and the end and whether every saved take is whole, and fails unless all hold.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
take=600
case "${1:-}" in
    "") ;;
    --quick) mode=quick; take=60 ;;
    --soak) mode=soak ;;
    *) echo "usage: $0 [--quick | --soak [MINUTES]]" >&2; exit 2 ;;
esac

tools/install-packages.sh test

if [ "$mode" = soak ]; then
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DDULCORA_TESTS=ON \
        -DDULCORA_SANITIZE=OFF >/dev/null
    cmake --build build-bench -j 6 --target dulcora dulcora_jack_monitor
    export DULCORA_E2E_JACK_SERVER=soak
    exec /usr/bin/python3 bench/e2e/soak.py build-bench/dulcora \
        build-bench/tests/dulcora_jack_monitor --minutes "${2:-30}"
fi

build=build-bench
benches=()
for source in bench/*/*Bench.cpp; do
    name=$(basename "$source" .cpp)
    benches+=("bench_$name")
done
results="$PWD/$build/figures"
rm -rf "$results"
mkdir -p "$results"
# What is measured: the commit and any changes in the working tree at the time of the build.
git rev-parse --short HEAD >"$results/commit" 2>/dev/null || true
git status --porcelain -- . ':!docs/performance.md' >"$results/changes" 2>/dev/null || true

echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDULCORA_UI=ON -DDULCORA_BACKENDS=ON \
    -DDULCORA_TESTS=ON -DDULCORA_BENCH=ON -DDULCORA_SANITIZE=OFF >/dev/null
cmake --build "$build" -j 6 --target dulcora dulcora_jack_monitor dulcora_AudioCapture \
    bench_minimal_qt_window bench_linked_qt bench_linked_dulcora bench_xlib_jack_keyboard \
    bench_qt_jack_keyboard "${benches[@]}"

# Other work on the machine shows in the tail figures; the load is noted all through the run.
sample_load() {
    while :; do
        cat /proc/loadavg >>"$results/loadavg"
        sleep 10
    done
}
sample_load &
sampler=$!
trap 'kill "$sampler" 2>/dev/null || true' EXIT

# Benchmarks take turns, so that none measures another's load.
for bench in "${benches[@]}"; do
    filter=()
    # The take of the chosen length only; the other length is registered for the other mode.
    [ "$bench" = bench_LongTakeBench ] && filter=("--benchmark_filter=/$take/")
    # bench_CTakeRendererBench writes its 10-minute take as audio in either mode, about half a
    # minute: the export's speed is asked for at that length.
    echo "== $bench"
    (cd "$results" && "../bench/$bench" "${filter[@]}" --benchmark_out="$bench.json" \
        --benchmark_out_format=json)
done

echo "== the real program under Xvfb and JACK"
# A JACK server of our own name, apart from those of test runs on the same machine.
export DULCORA_E2E_JACK_SERVER=figures
/usr/bin/python3 bench/e2e/program_figures.py "$build/dulcora" \
    "$build/tests/dulcora_jack_monitor" "$results/program.json" \
    --qt-baseline "$build/bench/bench_minimal_qt_window" \
    --key-baseline "$build/bench/bench_xlib_jack_keyboard" \
    --qt-key-baseline "$build/bench/bench_qt_jack_keyboard"
# The built-in synthesizer's return after its PulseAudio server was killed and started again.
DULCORA_E2E_PULSE_SOCKET=/tmp/dulcora-figures.sock /usr/bin/python3 bench/e2e/pulse_recovery.py \
    "$build/dulcora" "$build/tests/dulcora_jack_monitor" "$results/pulse_recovery.json"
# Where the start-up time goes, traced with strace where it is installed.
if command -v strace >/dev/null; then
    /usr/bin/python3 bench/e2e/startup_trace.py "$build/dulcora" \
        "$build/tests/dulcora_jack_monitor" "$results/startup_trace.json"
fi
# The JACK output's return after its server was killed and started again.
/usr/bin/python3 bench/e2e/jack_recovery.py "$build/dulcora" "$build/tests/dulcora_jack_monitor" \
    "$results/jack_recovery.json"

cat /proc/loadavg >>"$results/loadavg"
/usr/bin/python3 bench/e2e/write_report.py "$results" docs/performance.md --mode "$mode" \
    --take "$take"
echo "Wrote docs/performance.md"
