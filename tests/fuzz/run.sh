#!/usr/bin/env bash
# Builds a libFuzzer target with clang under AddressSanitizer and UndefinedBehaviorSanitizer, and
# fuzzes it from its seed corpus: the MIDI file reader (smf_reader) or the key map file reader
# (keymap_file).
# Usage: tests/fuzz/run.sh [seconds] [target]   (default 60 and smf_reader; any crash, leak or
#                                                time-out fails)
#        tests/fuzz/run.sh -runs=N [target]     (a fixed number of executions instead)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=${2:-smf_reader}
case "$target" in
    smf_reader)
        sources=("$root/tests/fuzz/SmfReaderFuzz.cpp" "$root/sequencer/CSmfReader.cpp"
                 "$root/sequencer/CEventList.cpp")
        seeds="$root/tests/fuzz/corpus"
        max_len=8192
        ;;
    keymap_file)
        sources=("$root/tests/fuzz/KeyMapFileFuzz.cpp" "$root/display/CKeyMapFile.cpp"
                 "$root/display/CKeyMap.cpp" "$root/display/XkbKeyNames.cpp"
                 "$root/settings/CAtomicFile.cpp")
        seeds="$root/tests/fuzz/keymap-corpus"
        max_len=4096
        ;;
    *)
        echo "unknown fuzz target $target (smf_reader, keymap_file)" >&2
        exit 2
        ;;
esac
out="$root/build-fuzz"
mkdir -p "$out/corpus-$target" "$out/artifacts-$target"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing (Debian: clang libclang-rt-dev)" >&2
    exit 1
fi
clang++ -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=all -Wall -Wextra -Werror -I "$root" "${sources[@]}" \
    -o "$out/${target}_fuzz"

case "${1:-60}" in
    -runs=*) limit=("$1") ;;
    *) limit=("-max_total_time=${1:-60}") ;;
esac
# New inputs go to the build folder; the committed seeds stay as they are.
ASAN_OPTIONS=detect_leaks=1 "$out/${target}_fuzz" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
    -max_len=$max_len -print_final_stats=1 -artifact_prefix="$out/artifacts-$target/" \
    "$out/corpus-$target" "$seeds"
