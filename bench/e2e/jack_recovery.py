"""How long Dulcora's JACK output takes to come back after its server: jackd is killed, started
again under the same name, and timed from the moment it answers (jack_lsp succeeds) to the first
message of the start-up state at the monitor's port, on the host's monotonic clock. The monitor
starts as soon as the server answers, as a synthesizer program of a JACK session does.

Usage: jack_recovery.py DULCORA MONITOR OUTPUT.json [--rounds N]; prints the figures."""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import SAMPLE_RATE, Session, settle, wait_for  # noqa: E402

# 16 channels' state and the current program once more.
START_UP = 131


def jackd(s):
    return next(p for p in s.processes
                if os.path.basename(str(p.args[0])) == "jackd" and p.poll() is None)


def round_trip(s):
    """One kill and restart; seconds from the server answering to the first message."""
    server = jackd(s)
    server.send_signal(signal.SIGKILL)
    server.wait(timeout=15)
    # A monitor left on a dead server would take its successor's wake-ups.
    old = next(p for p in s.processes if p.args[0] == s.monitor and p.poll() is None)
    old.send_signal(signal.SIGTERM)
    old.wait(timeout=15)
    s.clear()
    s.start(["jackd", "--no-realtime", "-d", "dummy", "-r", str(SAMPLE_RATE), "-p",
             str(s.jack_period)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: subprocess.run(["jack_lsp"], env=s.env, capture_output=True)
             .returncode == 0, 10, "jackd")
    answered = time.monotonic()
    dump = s.start([s.monitor, "dulcora-dump"], stdout=subprocess.PIPE,
                   stderr=subprocess.DEVNULL, text=True)
    threading.Thread(target=s.read_dump, args=(dump.stdout,), daemon=True).start()
    s.wait_messages(START_UP, timeout=10)
    with s.lines_lock:
        first = s.lines[0][0]
    settle(s)
    return first - answered


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("monitor")
    parser.add_argument("output")
    parser.add_argument("--rounds", type=int, default=10)
    args = parser.parse_args()
    with Session(args.program, args.monitor, "[General]\nDevice=1\n") as s:
        try:
            s.wait_messages(START_UP)
            settle(s)
            times = [round_trip(s) for _ in range(args.rounds)]
        finally:
            s.cleanup()
    figures = {"rounds": len(times), "median_ms": statistics.median(times) * 1000,
               "max_ms": max(times) * 1000, "all_ms": [t * 1000 for t in times]}
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=2)
    print(f"JACK server back -> first message at the port: median {figures['median_ms']:.0f} ms, "
          f"max {figures['max_ms']:.0f} ms over {len(times)} restarts")


if __name__ == "__main__":
    main()
