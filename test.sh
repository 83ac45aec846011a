#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc)

tools/install-packages.sh test

sources=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if [ -n "$sources" ]; then
    echo "== format"
    clang-format --dry-run --Werror $sources
fi

echo "== core and ui under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDULCORA_SANITIZE=ON -DDULCORA_BENCH=OFF \
    >/dev/null
cmake --build build-asan -j "$jobs"

# Release, so what the compiler finds only at -O3 fails here too.
echo "== everything"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"

# JACK keeps a machine-wide list of eight servers, and a server that was killed keeps its place
# for good. With no server running, what dead ones left behind is cleared for the suites' own.
if ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
    rm -rf /dev/shm/jack-shm-registry /dev/shm/jack_db-* /dev/shm/jack-[0-9]* /dev/shm/jack_sem.* || true
fi

status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L 'core|ui' || status=1
ctest --test-dir build --output-on-failure -j "$jobs" || status=1

echo "== fuzzing the MIDI file reader for 60 seconds"
tests/fuzz/run.sh 60 || status=1
exit $status
