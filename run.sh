#!/usr/bin/env bash
# Builds Dulcora in Release and starts it. Without a display it runs on a virtual one, saves a
# screenshot after start-up, prints its path, and keeps running until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-packages.sh run
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDULCORA_TESTS=OFF -DDULCORA_BENCH=OFF \
    >/dev/null
cmake --build build-release -j "$(nproc)" --target dulcora
program="$PWD/build-release/dulcora"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$program" "$@"
fi

display_number=99
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
QT_QPA_PLATFORM=xcb "$program" "$@" &
program_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Dulcora$' >/dev/null 2>&1 || true
sleep 1
screenshot="$PWD/build-release/screenshot.png"
import -window root "$screenshot"
echo "Dulcora runs on the virtual display $DISPLAY; screenshot: $screenshot"
echo "Press Ctrl-C to stop."
wait "$program_pid"
