#!/usr/bin/env bash
# Builds the libFuzzer target of the MIDI file reader with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, and fuzzes it from the seed corpus.
# Usage: tests/fuzz/run.sh [seconds]   (default 60; any crash, leak or time-out fails)
#        tests/fuzz/run.sh -runs=N     (a fixed number of executions instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build-fuzz"
mkdir -p "$out/corpus" "$out/artifacts"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing (Debian: clang libclang-rt-dev)" >&2
    exit 1
fi
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=all -Wall -Wextra -Werror -I "$root" \
    "$root/tests/fuzz/SmfReaderFuzz.cpp" "$root/sequencer/CSmfReader.cpp" \
    "$root/sequencer/CEventList.cpp" -o "$out/smf_reader_fuzz"

case "${1:-60}" in
    -runs=*) limit=("$1") ;;
    *) limit=("-max_total_time=${1:-60}") ;;
esac
# New inputs go to the build folder; the committed seeds stay as they are.
ASAN_OPTIONS=detect_leaks=1 "$out/smf_reader_fuzz" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$out/artifacts/" \
    "$out/corpus" "$root/tests/fuzz/corpus"
