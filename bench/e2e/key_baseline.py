"""The floors of a key press to the bytes at the JACK port: bench_xlib_jack_keyboard, a bare Xlib
window with a JACK MIDI output of its own, and bench_qt_jack_keyboard, the same on a minimal Qt
Widgets window, pressed and timed exactly as Dulcora is by program_figures.key_latencies, in the
same X and JACK session."""

import os
import select
import subprocess
import time

from program_figures import key_latencies
# Found on the path that program_figures adds.
from harness import wait_for

XLIB_TITLE = "figures-key-baseline"
QT_TITLE = "figures-qt-key-baseline"
MONITOR_PORT = "dulcora-dump:input"


def wait_ready(process, timeout):
    """Waits for the program's "ready" line: its window is mapped and its port connected."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        readable, _, _ = select.select([process.stdout], [], [], deadline - time.monotonic())
        if not readable:
            break
        line = process.stdout.readline()
        if not line:
            raise AssertionError(f"the key baseline ended with status {process.wait()}")
        if line.strip() == "ready":
            return
    raise AssertionError(f"the key baseline was not ready within {timeout} s")


def find_window(session, title):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            env=session.env, capture_output=True, text=True)
    ids = result.stdout.split()
    return ids[0] if ids else None


def baseline_key_latencies(session, program, presses, title=XLIB_TITLE):
    """Starts the baseline whose window is titled `title` connected to the monitor, measures
    `presses` key presses as key_latencies does and stops it; returns (results, lost, skipped) as
    key_latencies does."""
    process = session.start([os.path.abspath(program), MONITOR_PORT], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    # key_latencies focuses the session's window: the baseline's for the while.
    dulcora_window = session.window
    try:
        wait_ready(process, 30)
        session.window = wait_for(lambda: find_window(session, title), 10, "the key baseline's window")
        return key_latencies(session, presses)
    finally:
        session.window = dulcora_window
        process.terminate()
        process.wait(timeout=15)
        process.stdout.close()
        session.processes.remove(process)
