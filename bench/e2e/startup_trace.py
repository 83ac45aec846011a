"""Where Dulcora's start-up time goes: the program is started under strace under Xvfb with a JACK
server, and the moments of the system calls that mark each step (Qt's platform plugin, the
fonts, the settings file, the MIDI ports listed, the SoundFont, the audio drivers tried, the
device opened) are put beside the window's map, seen by an X client watching the root window.
strace slows every system call, so the steps are shares of a traced start, longer than an
untraced one. Writes the steps as JSON.

Usage: startup_trace.py DULCORA MONITOR OUT.json [--starts N]"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from native import now_ns  # noqa: E402
from program_figures import FiguresSession, summary  # noqa: E402

# (step, pattern of the strace line); a step runs from its first to its last matching call.
STEPS = (
    ("Qt's platform plugin (xcb) loaded", r'openat\(.*platforms/libqxcb\.so'),
    ("shared libraries loaded (Qt, FluidSynth, RtMidi, JACK and theirs)",
     r'openat\([^"]*"[^"]*\.so[.0-9]*"'),
    ("fonts (fontconfig's files and caches, font files)",
     r'openat\([^"]*"(/etc/fonts/|/usr/share/fonts/|/var/cache/fontconfig/|[^"]*/fontconfig/)'),
    ("settings file read", r'openat\(.*dulcora\.ini'),
    ("ALSA sequencer opened", r'openat\(.*/dev/snd/seq'),
    ("JACK clients opened (connections to the server)", r'connect\(.*jack_'),
    ("PipeWire tried (its socket)", r'connect\(.*pipewire-0'),
    ("PulseAudio tried (its socket)", r'connect\(.*pulse/native'),
    ("ALSA's configuration read", r'openat\(.*alsa\.conf'),
    ("ALSA audio devices tried", r'openat\(.*/dev/snd/(pcm|control)'),
    ("SoundFont read", r'openat\(.*\.sf2'),
)
STAMP = re.compile(r'^(\d+)\s+(\d+\.\d+)\s+(.*)$')


def parse(path, exec_ns, offset_ns):
    """Per step: first and last milliseconds after the exec and the number of calls."""
    steps = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = STAMP.match(line)
            if not match:
                continue
            at_ms = (float(match.group(2)) * 1e9 + offset_ns - exec_ns) / 1e6
            for name, pattern in STEPS:
                if re.search(pattern, match.group(3)):
                    step = steps.setdefault(name, {"first_ms": at_ms, "calls": 0})
                    step["last_ms"] = at_ms
                    step["calls"] += 1
    return steps


def traced_start(s, device):
    """One traced start; the steps and the window's map, in ms after the exec."""
    trace = os.path.join(s.folder, "strace.txt")
    with open(os.path.join(s.folder, "dulcora.ini"), "w", encoding="utf-8") as f:
        f.write(f"[General]\nDevice={device}\n")
    # The realtime stamps of strace, onto the clock of the window's map.
    offset_ns = now_ns() - time.time_ns()
    program = s.program
    s.program = "/usr/bin/strace"
    s.x.watch_maps()
    started = now_ns()
    try:
        s.dulcora = s.start([s.program, "-f", "-ttt", "-qq", "-o", trace, "-e",
                             "trace=openat,connect", program], cwd=s.folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        mapped = s.x.wait_mapped("Dulcora", 30)
        time.sleep(1.0)
    finally:
        s.program = program
    # The program, not strace, is asked to quit, as at any other end.
    with open(f"/proc/{s.dulcora.pid}/task/{s.dulcora.pid}/children", encoding="ascii") as f:
        os.kill(int(f.read().split()[0]), signal.SIGTERM)
    s.dulcora.wait(timeout=15)
    s.processes.remove(s.dulcora)
    s.dulcora = None
    steps = parse(trace, started, offset_ns)
    return {"mapped_ms": (mapped - started) / 1e6, "steps": steps}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("monitor")
    parser.add_argument("output")
    parser.add_argument("--starts", type=int, default=3)
    args = parser.parse_args()
    figures = {}
    for device, label in ((0, "synth"), (1, "jack_port")):
        with FiguresSession(args.program, args.monitor, f"[General]\nDevice={device}\n") as s:
            try:
                runs = [traced_start(s, device) for _ in range(args.starts)]
            finally:
                s.cleanup()
        names = [name for name, _ in STEPS if any(name in r["steps"] for r in runs)]
        figures[label] = {
            "mapped": summary([r["mapped_ms"] for r in runs]),
            "steps": {name: {key: summary([r["steps"][name][key] for r in runs
                                           if name in r["steps"]])["p50"]
                             for key in ("first_ms", "last_ms", "calls")} for name in names},
        }
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
