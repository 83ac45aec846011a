"""Measures the real Dulcora under Xvfb with a JACK server (dummy driver) and our JACK MIDI
monitor: a key press from the X event to the JACK port, the time to a usable window, memory,
and processor use while idle, recording and playing; the metronome's click periods at the port;
then the built-in synthesizer's start-up, memory and JACK latency. Writes the figures as JSON.

Usage: program_figures.py DULCORA MONITOR OUT.json [--presses N] [--phase-seconds S]
                          [--launches N] [--clicks N] [--memory-runs N]
                          [--only synth|startup|timing|memory]"""

import argparse
import bisect
import json
import os
import random
import signal
import subprocess
import sys
import time

import mido

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import SAMPLE_RATE, Session, save_take, wait_for  # noqa: E402
from test_sound import AudioCapture  # noqa: E402
from native import JackClock, XConnection, jack_client_costs, now_ns  # noqa: E402

STARTUP_MESSAGES = 131
BASELINE_TITLE = "figures-baseline"
QT_BASELINE_TITLE = "figures-qt-baseline"
# Dulcora's devices: none, a JACK port (the monitor's) and the built-in synthesizer on JACK.
STARTUP_DEVICES = (("none", -1), ("jack_port", 1), ("synth", 0))
NOTE_KEYS = ("z", "x", "c", "v", "b", "n", "m")
CLK_TCK = os.sysconf("SC_CLK_TCK")
IDLE_AFTER_SECONDS = 4
# Execs of the programs that only load their libraries, and JACK clients opened and closed.
FLOOR_RUNS = 20


def is_note_on(message):
    return message[0] & 0xF0 == 0x90 and len(message) == 3 and message[2] > 0


def is_note_off(message):
    return len(message) == 3 and (message[0] & 0xF0 == 0x80 or
                                  (message[0] & 0xF0 == 0x90 and message[2] == 0))


class FiguresSession(Session):
    """Xvfb, jackd and the monitor, with Dulcora started and stopped at will and timed."""

    def __init__(self, program, monitor, ini_text, jack_period=256):
        super().__init__(program, monitor, ini_text, jack_period=jack_period)
        self.x = None
        self.jack_clock = None
        self.dulcora = None

    def __enter__(self):
        try:
            self.start(["Xvfb", self.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{self.display[1:]}"), 10, "Xvfb")
            subprocess.run(["setxkbmap", self.layout], env=self.env, check=True)
            self.start_jack()
            with open(os.path.join(self.folder, "dulcora.ini"), "w", encoding="utf-8") as f:
                f.write(self.ini_text)
            self.x = XConnection(self.display)
            self.jack_clock = JackClock(self.server)
            return self
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.jack_clock is not None:
            self.jack_clock.close()
            self.jack_clock = None
        if self.x is not None:
            self.x.close()
            self.x = None
        super().stop()

    def timed_frames(self):
        """(frame, bytes) of every message that reached the monitor."""
        return [(round(seconds * SAMPLE_RATE), message)
                for seconds, message in self.timed_messages()]

    def launch(self, messages=STARTUP_MESSAGES):
        """Starts Dulcora; returns milliseconds from the exec to its window mapped and to the
        last of `messages` start-up messages at the port (None when none are awaited)."""
        self.clear()
        self.x.watch_maps()
        started = now_ns()
        self.dulcora = self.start([self.program], cwd=self.folder, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        mapped = self.x.wait_mapped("Dulcora", 30)
        figures = {"mapped_ms": (mapped - started) / 1e6, "messages_ms": None}
        if messages:
            frames = wait_until(lambda: len(self.lines) >= messages and self.timed_frames(), 10)
            if frames:
                arrived = self.jack_clock.frame_to_ns(frames[messages - 1][0])
                figures["messages_ms"] = (arrived - started) / 1e6
        self.window = wait_for(self.find_window, 10, "the Dulcora window")
        time.sleep(0.5)
        return figures

    def launch_baseline(self):
        """Starts xmessage, a plain X client, and times it the same way; returns milliseconds to
        its window mapped and its memory, and stops it."""
        self.x.watch_maps()
        started = now_ns()
        process = self.start(["xmessage", "-title", BASELINE_TITLE, "-name", BASELINE_TITLE,
                              "baseline"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            mapped = self.x.wait_mapped(BASELINE_TITLE, 30)
            time.sleep(0.5)
            return {"mapped_ms": (mapped - started) / 1e6, "memory": memory(process.pid)}
        finally:
            process.terminate()
            process.wait(timeout=15)
            self.processes.remove(process)

    def launch_qt_baseline(self, program):
        """Starts a minimal Qt Widgets program showing one label and times it the same way;
        returns milliseconds to its window mapped and its memory, and stops it."""
        self.x.watch_maps()
        started = now_ns()
        process = self.start([os.path.abspath(program)], cwd=self.folder,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            mapped = self.x.wait_mapped(QT_BASELINE_TITLE, 30)
            time.sleep(0.5)
            return {"mapped_ms": (mapped - started) / 1e6, "memory": memory(process.pid)}
        finally:
            process.terminate()
            process.wait(timeout=15)
            self.processes.remove(process)

    def write_settings(self, text):
        with open(os.path.join(self.folder, "dulcora.ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def quit(self):
        self.dulcora.send_signal(signal.SIGTERM)
        self.dulcora.wait(timeout=15)
        self.processes.remove(self.dulcora)
        self.dulcora = None

    def wait_message(self, test, timeout=1.0):
        """The frame of the first message passing `test` since the last clear; None if none
        arrives in time (JACK drops the events of a cycle that a client misses)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lines_lock:
                for _, seconds, message in self.lines:
                    if test(message):
                        return round(seconds * SAMPLE_RATE)
            time.sleep(0.0005)
        return None


def wait_until(condition, timeout):
    """The condition's first true value within `timeout` seconds, else None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    return None


def key_latencies(s, presses):
    """Milliseconds from each XTest key press to the start of the JACK cycle that carries the
    note-on at the monitor's port. Also counts the note-ons and note-offs that never came, and
    the presses left untimed because JACK had an xrun meanwhile: it then starts its estimate
    of the cycle times anew, and frame times convert to times poorly for a while."""
    s.focus()
    time.sleep(0.2)
    results = []
    lost = 0
    skipped = 0
    for _ in range(presses):
        s.clear()
        xruns = s.jack_clock.xruns
        sent = s.x.key_event("z", True)
        frame = s.wait_message(is_note_on)
        arrived = None if frame is None else s.jack_clock.frame_to_ns(frame)
        s.x.key_event("z", False)
        released = s.wait_message(is_note_off)
        lost += (frame is None) + (released is None)
        if arrived is not None:
            if s.jack_clock.xruns == xruns:
                results.append((arrived - sent) / 1e6)
            else:
                skipped += 1
        # Presses fall at random points of the JACK cycle.
        time.sleep(random.uniform(0.02, 0.06))
    return results, lost, skipped


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the line; the process's threads, also ended ones.
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def cpu_percent_together(pids, seconds):
    """Processor time of each process as % of one core over the same `seconds`."""
    before = [cpu_seconds(pid) for pid in pids], time.monotonic()
    time.sleep(seconds)
    after = [cpu_seconds(pid) for pid in pids], time.monotonic()
    wall = after[1] - before[1]
    return [100.0 * (b - a) / wall for a, b in zip(before[0], after[0])]


def main_thread_seconds(pid):
    # The thread's time on a processor in nanoseconds, first field of its schedstat.
    with open(f"/proc/{pid}/task/{pid}/schedstat", encoding="ascii") as f:
        return int(f.read().split()[0]) / 1e9


def cpu_percent(pid, seconds, activity=None):
    """Processor time of the whole process and of its main thread (Qt's event loop and the
    sequencer's loops) as % of one core over `seconds`, while `activity` (if any) is called
    again and again."""
    before = cpu_seconds(pid), main_thread_seconds(pid), time.monotonic()
    deadline = before[2] + seconds
    while time.monotonic() < deadline:
        if activity:
            activity()
        else:
            time.sleep(min(0.1, max(0.0, deadline - time.monotonic())))
    after = cpu_seconds(pid), main_thread_seconds(pid), time.monotonic()
    wall = after[2] - before[2]
    return {"process": 100.0 * (after[0] - before[0]) / wall,
            "main_thread": 100.0 * (after[1] - before[1]) / wall}


def memory(pid):
    """Peak and current resident memory, and how much of it is the program's own: JACK's
    shared memory segments are mapped whole into every client and counted in its RSS."""
    values = {}
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key + "_kB"] = int(value.split()[0])
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
        rollup = dict(line.split()[:2] for line in f if line.endswith("kB\n"))
    values["Pss_kB"] = int(rollup["Pss:"])
    values["Private_kB"] = int(rollup["Private_Clean:"]) + int(rollup["Private_Dirty:"])
    mappings = []
    with open(f"/proc/{pid}/smaps", encoding="ascii", errors="replace") as f:
        for line in f:
            name = line.split(maxsplit=1)[0]
            if not name.endswith(":"):
                mappings.append([line, 0])
            elif name == "Rss:":
                mappings[-1][1] = int(line.split()[1])
    arenas = arena_bases(line for line, _ in mappings)
    parts = {}
    for line, resident in mappings:
        part = memory_part(line, arenas)
        parts[part] = parts.get(part, 0) + resident
    values["JackShm_kB"] = parts.get("JACK's shared memory", 0)
    values["parts_kB"] = parts
    return values


# glibc gives each malloc arena but the main one heaps of 64 MiB, reserved at an address
# aligned to their size; the heap's header lies at its start.
ARENA_HEAP_BYTES = 64 << 20


def anonymous_range(mapping):
    """(start, end) of an anonymous private mapping of smaps, else None."""
    fields = mapping.split()
    if len(fields) != 5 or not fields[1].endswith("p"):
        return None
    start, end = (int(address, 16) for address in fields[0].split("-"))
    return start, end


def arena_bases(mappings):
    """Start addresses of the heaps of malloc's arenas other than the main one."""
    return {start for start, _ in filter(None, map(anonymous_range, mappings))
            if start % ARENA_HEAP_BYTES == 0}


def memory_part(mapping, arenas):
    """What a line of smaps maps, for the breakdown of the resident set."""
    fields = mapping.split(maxsplit=5)
    path = fields[5].strip() if len(fields) > 5 else ""
    if "/dev/shm/jack" in path:
        return "JACK's shared memory"
    if "/plugins/" in path or "libQt6" in path:
        return "Qt's libraries and plugins"
    if "/fonts/" in path:
        return "fonts (mapped font files)"
    if ".so" in path or os.path.basename(path) == "dulcora":
        return "other shared libraries and the program"
    if path == "[heap]":
        return "the main thread's heap (malloc's main arena: Qt's data, the window's)"
    anonymous = anonymous_range(mapping)
    if anonymous and anonymous[0] - anonymous[0] % ARENA_HEAP_BYTES in arenas:
        return ("malloc's arena of the other threads (the SoundFont's zones and samples, "
                "voices, JACK's and Qt's threads)")
    if path == "" or path.startswith("[anon"):
        return "other anonymous memory (blocks mapped alone, such as effects' buffers; stacks)"
    if path == "[stack]":
        return "the main thread's stack"
    return "other mapped files (locale, caches, the X server's shared memory)"


def busy_loop_percent(seconds):
    """The baseline: a shell loop that polls without ever sleeping."""
    loop = subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"])
    try:
        time.sleep(0.2)
        return cpu_percent(loop.pid, seconds)
    finally:
        loop.terminate()
        loop.wait()


def phases(s, seconds):
    """Processor use while idle, recording (metronome only), recording while notes are played,
    and playing that take back."""
    pid = s.dulcora.pid
    s.focus()
    time.sleep(0.5)
    figures = {"idle": cpu_percent(pid, seconds)}

    s.clear()
    s.x.tap("F5")
    # The count-in's four clicks and the downbeat, 2.5 s at the default tempo; a click lost to
    # an xrun must not stop the measuring.
    wait_until(lambda: sum(1 for m in s.messages() if m[0] == 0x99 and m[2] > 0) >= 5, 4)
    keys = iter(NOTE_KEYS * 1000)

    def play_note():
        s.x.tap(next(keys), hold=0.1)
        time.sleep(0.15)

    # The notes last a little longer than the playing phase, so the take outlasts it.
    figures["recording_notes"] = cpu_percent(pid, seconds + 1, play_note)
    figures["recording"] = cpu_percent(pid, seconds)
    s.x.tap("F7")
    figures["notes_recorded"] = sum(1 for m in s.messages() if is_note_on(m) and m[0] == 0x90)
    time.sleep(0.5)

    s.clear()
    s.x.tap("F6")
    figures["playing"] = cpu_percent(pid, seconds)
    figures["notes_played"] = sum(1 for m in s.messages() if is_note_on(m) and m[0] == 0x90)
    # The playback ends by itself with all sound off on the sixteen channels.
    wait_until(lambda: any(m[0] & 0xF0 == 0xB0 and m[1] == 120 for m in s.messages()), 15)
    time.sleep(0.5)
    return figures


def summary(values):
    if not values:
        return None
    ordered = sorted(values)

    def at(fraction):
        return ordered[int(fraction * (len(ordered) - 1))]

    mean = sum(ordered) / len(ordered)
    # The mean's standard error, for telling a difference of two means from chance.
    variance = sum((v - mean) ** 2 for v in ordered) / max(len(ordered) - 1, 1)
    return {"count": len(ordered), "min": ordered[0], "p50": at(0.5), "p99": at(0.99),
            "max": ordered[-1], "mean": mean, "mean_error": (variance / len(ordered)) ** 0.5}


def measure_port(program, monitor, presses, seconds, launches, key_baseline, qt_key_baseline):
    from key_baseline import QT_TITLE, baseline_key_latencies

    figures = {}
    # At 64 frames the dummy driver without real-time scheduling had xruns by the thousand here.
    for period in (128, 256):
        with FiguresSession(program, monitor, "[General]\nDevice=1\n", jack_period=period) as s:
            try:
                s.launch()
                # Dulcora, the floor of a bare Xlib client and the same on Qt take turns in the
                # same session.
                for name, measure in (
                        ("key_latency", lambda: key_latencies(s, presses)),
                        ("key_baseline", lambda: baseline_key_latencies(s, key_baseline,
                                                                        presses)),
                        ("key_qt_baseline", lambda: baseline_key_latencies(
                            s, qt_key_baseline, presses, QT_TITLE))):
                    xruns = s.jack_clock.xruns
                    latencies, lost, skipped = measure()
                    figures.setdefault(name, []).append(
                        {"jack_period": s.jack_clock.period,
                         "sample_rate": s.jack_clock.sample_rate,
                         "clock_offset_us": s.jack_clock.offset_ns / 1000, "lost": lost,
                         "skipped": skipped, "xruns": s.jack_clock.xruns - xruns,
                         **(summary(latencies) or {})})
            finally:
                s.cleanup()

    with FiguresSession(program, monitor, "[General]\nDevice=1\n") as s:
        try:
            runs, baseline = [], []
            for launch in range(launches):
                if launch > 0:
                    s.quit()
                baseline.append(s.launch_baseline())
                runs.append(s.launch())
            complete = [r for r in runs if r["messages_ms"] is not None]
            figures["startup"] = {
                "runs": runs,
                "baseline_runs": baseline,
                "baseline": summary([r["mapped_ms"] for r in baseline]),
                "mapped": summary([r["mapped_ms"] for r in runs]),
                # A start whose burst lost messages to an xrun has no time for the last one.
                "incomplete": len(runs) - len(complete),
                "messages": summary([r["messages_ms"] for r in complete]),
                "ready": summary([max(r["mapped_ms"], r["messages_ms"]) for r in complete]),
            }
            figures["memory_idle"] = memory(s.dulcora.pid)
            figures["cpu"] = {"seconds": seconds, "jack_period": s.jack_clock.period,
                              **phases(s, seconds)}
            figures["memory_after"] = memory(s.dulcora.pid)
            figures["xruns"] = s.jack_clock.xruns
        finally:
            s.cleanup()
    figures["cpu"]["busy_loop"] = busy_loop_percent(seconds)
    return figures


CLICK_TEMPO = 240
# Stamped by frame, at the usual period, on a quiet machine and with every core busy.
CLICK_RUNS = (("quiet", 256, False), ("one busy process per core", 256, True))
SYNTH_CLICK_RUNS = (("quiet", False), ("one busy process per core", True))
# The monitor's stamps on JACK's microsecond clock: the dummy driver's frames fall behind real
# time on a loaded machine, and Dulcora places what it sends ahead by real time.
MICROSECONDS = 1_000_000
SYNTH_PORT = "Dulcora Synth:left"
# The take played back: notes played at random gaps, recorded at 960 ticks a second.
TAKE_TEMPO = 120
TAKE_BASE = 480
TAKE_NOTES = 60


def cpu_times():
    """The machine's (steal, total) jiffies from /proc/stat."""
    with open("/proc/stat", encoding="ascii") as f:
        fields = [int(v) for v in f.readline().split()[1:]]
    return fields[7] if len(fields) > 7 else 0, sum(fields)


class BusyCores:
    """One process per core that spins without sleeping, while the block runs. On a virtual
    machine the host may then take time from every core, real-time threads included: the share
    it took ("steal") is kept in `steal_percent`."""

    def __enter__(self):
        self.start = cpu_times()
        self.loops = [subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"])
                      for _ in range(os.cpu_count() or 1)]
        return self

    def __exit__(self, *exc):
        steal, total = cpu_times()
        for loop in self.loops:
            loop.terminate()
            loop.wait()
        self.steal_percent = 100 * (steal - self.start[0]) / max(1, total - self.start[1])


class Quiet:
    """The machine as it is, with the host's share taken from it kept alike."""

    def __enter__(self):
        self.start = cpu_times()
        return self

    def __exit__(self, *exc):
        steal, total = cpu_times()
        self.steal_percent = 100 * (steal - self.start[0]) / max(1, total - self.start[1])


def measure_clicks(program, monitor, clicks):
    """How far each period between two clicks of the metronome, recording at CLICK_TEMPO, lies
    from its due length at the port, in milliseconds; and the mean period. Quiet with short
    cycles, and with one busy process per core at the usual period."""
    ini = f"[General]\nDevice=1\n[Record]\nTemp={CLICK_TEMPO}\n"
    runs = []
    for name, period, busy in CLICK_RUNS:
        with Session(program, monitor, ini, jack_period=period, jack_realtime=True,
                     monitor_rate=MICROSECONDS) as s:
            try:
                def onsets():
                    return [t for t, m in s.timed_messages() if m[0] == 0x99 and m[2] > 0]

                with BusyCores() if busy else Quiet() as load:
                    s.clear()
                    s.key("F5")
                    wait_until(lambda: len(onsets()) >= clicks,
                               clicks * 60 / CLICK_TEMPO + 10)
                    s.key("F7")
                times = onsets()[:clicks]
            finally:
                s.cleanup()
        beat = 60 / CLICK_TEMPO
        errors = [1000 * abs(b - a - beat) for a, b in zip(times, times[1:])]
        runs.append({"name": name, "jack_period": period, "error_ms": summary(errors),
                     "steal_percent": load.steal_percent,
                     "mean_period_ms": 1000 * (times[-1] - times[0]) / len(errors)
                     if errors else None})
    return {"tempo": CLICK_TEMPO, "runs": runs}


def click_onsets(samples, rate, beat):
    """Frames where the clicks start in `samples` ({frame: value}): the first sample above half
    the loudest, at least half a beat after the last onset. Every click is the same sound at
    the same velocity, so that sample lies at the same place in each; the sticks' second,
    softer hit stays below."""
    frames = sorted(samples)
    level = max(abs(samples[f]) for f in frames) / 2 if frames else 0
    onsets = []
    for frame in frames:
        if abs(samples[frame]) > level and (not onsets or frame - onsets[-1] > rate * beat / 2):
            onsets.append(frame)
    return onsets


def cycle_time(block_times, starts, frame):
    """Seconds on JACK's microsecond clock of `frame`: when the cycle of its block ran, and
    its place in the block."""
    start = starts[bisect.bisect_right(starts, frame) - 1]
    return block_times[start] / 1e6 + (frame - start) / SAMPLE_RATE


def measure_synth_clicks(program, monitor, clicks):
    """The metronome on the built-in synthesizer through JACK, recorded from its audio output:
    how far each period between two clicks' onsets lies from its due length, in milliseconds.
    Quiet, and with one busy process per core."""
    # All clicks alike: the accented first beat would start its sound differently.
    ini = f"[General]\nDevice=0\n[Record]\nTemp={CLICK_TEMPO}\nMetroAttack=0\n"
    os.environ.setdefault("DULCORA_TOOLS_DIR", os.path.dirname(os.path.abspath(monitor)))
    beat = 60 / CLICK_TEMPO
    runs = []
    for name, busy in SYNTH_CLICK_RUNS:
        with Session(program, monitor, ini, jack_realtime=True) as s:
            try:
                wait_for(lambda: SYNTH_PORT in s.jack_ports(), 20, "the synthesizer's output")
                capture = AudioCapture(s, SYNTH_PORT, os.path.join(s.folder, "clicks.raw"))
                with BusyCores() if busy else Quiet() as load:
                    s.key("F5")
                    time.sleep(clicks * beat + 1.0)
                    s.key("F7")
                samples = capture.finish()
            finally:
                s.cleanup()
        onsets = click_onsets(samples, SAMPLE_RATE, beat)[:clicks]
        run = {"name": name, "steal_percent": load.steal_percent}
        # By frame, as a sound card would play them, and by when the cycles ran: the dummy
        # driver's frames fall behind real time when the machine is loaded.
        starts = sorted(capture.block_times)
        for clock, times in (
                ("frame", [f / SAMPLE_RATE for f in onsets]),
                ("cycle", [cycle_time(capture.block_times, starts, f) for f in onsets])):
            errors = [1000 * abs(b - a - beat) for a, b in zip(times, times[1:])]
            run[clock] = {"error_ms": summary(errors),
                          "mean_period_ms": 1000 * (times[-1] - times[0]) / len(errors)
                          if errors else None}
        runs.append(run)
    return {"tempo": CLICK_TEMPO, "runs": runs}


def take_ticks(path):
    """(seconds, bytes) of the channel messages of a saved take, on its own time line."""
    ticks_per_second = TAKE_BASE * TAKE_TEMPO / 60
    tick, events = 0, []
    for message in mido.MidiFile(path).tracks[0]:
        tick += message.time
        if not message.is_meta and message.type in ("note_on", "note_off"):
            events.append((tick / ticks_per_second, bytes(message.bytes())))
    return events


def measure_playback(program, monitor, busy):
    """Records a take of notes at random gaps, saves it, plays it back and compares the time
    between each note message at the port and the first one with the take's own time between
    them: how far each entry lies from its due time, in milliseconds."""
    ini = (f"[General]\nDevice=1\n[Record]\nTemp={TAKE_TEMPO}\nBase={TAKE_BASE}\n"
           "MetroOff=1\n")
    with Session(program, monitor, ini, jack_realtime=True, monitor_rate=MICROSECONDS) as s:
        try:
            s.key("F5")
            # The silent count-in: one bar of four beats at the take's tempo.
            time.sleep(2.2)
            keys = iter(NOTE_KEYS * 100)
            for _ in range(TAKE_NOTES):
                s.xdotool("key", "--window", s.window, next(keys))
                time.sleep(random.uniform(0.03, 0.12))
            s.key("F7")
            target = os.path.join(s.folder, "take.mid")
            save_take(s, target)
            time.sleep(0.5)
            take = take_ticks(target)

            def played():
                return [(t, m) for t, m in s.timed_messages()
                        if len(m) == 3 and m[0] in (0x80, 0x90)]

            with BusyCores() if busy else Quiet() as load:
                s.clear()
                s.key("F6")
                wait_until(lambda: len(played()) >= len(take), 30)
                arrived = played()
        finally:
            s.cleanup()
    count = min(len(take), len(arrived))
    errors = [1000 * abs((arrived[i][0] - arrived[0][0]) - (take[i][0] - take[0][0]))
              for i in range(1, count)]
    return {"busy": busy, "steal_percent": load.steal_percent, "entries": len(take),
            "arrived": len(arrived),
            "in_order": [m for _, m in take[:count]] == [m for _, m in arrived[:count]],
            "error_ms": summary(errors)}


def measure_startups(program, monitor, qt_baseline, launches):
    """Exec to the window mapped: the minimal Qt program and Dulcora with each device, taking
    turns in one X and JACK session, `launches` starts each; with the JACK port also to the
    last of the start-up messages at the port."""
    runs = {"qt_baseline": []}
    with FiguresSession(program, monitor, "[General]\nDevice=-1\n") as s:
        try:
            for _ in range(launches):
                runs["qt_baseline"].append(s.launch_qt_baseline(qt_baseline))
                for name, device in STARTUP_DEVICES:
                    s.write_settings(f"[General]\nDevice={device}\n")
                    figures = s.launch(messages=STARTUP_MESSAGES if device == 1 else 0)
                    if device == 0:
                        figures["memory"] = memory(s.dulcora.pid)
                    runs.setdefault(name, []).append(figures)
                    s.quit()
            opens, closes = jack_client_costs(s.server, FLOOR_RUNS)
        finally:
            s.cleanup()
    result = {name: {"runs": values, "mapped": summary([r["mapped_ms"] for r in values])}
              for name, values in runs.items()}
    # What lies under every start-up, measured beside them: loading the libraries alone, and a
    # JACK client's opening and closing.
    bench_folder = os.path.dirname(os.path.abspath(qt_baseline))
    result["floors"] = {
        name: summary([exec_ms(os.path.join(bench_folder, name)) for _ in range(FLOOR_RUNS)])
        for name in ("bench_linked_qt", "bench_linked_dulcora")}
    result["floors"]["jack_client_open"] = summary(opens)
    result["floors"]["jack_client_close"] = summary(closes)
    port = [r for r in runs["jack_port"] if r["messages_ms"] is not None]
    result["jack_port"]["messages"] = summary([r["messages_ms"] for r in port])
    result["jack_port"]["ready"] = summary([max(r["mapped_ms"], r["messages_ms"]) for r in port])
    return result


def exec_ms(program):
    """Milliseconds from the exec of `program` to its exit."""
    started = now_ns()
    subprocess.run([program], check=True)
    return (now_ns() - started) / 1e6


def measure_synth(program, monitor, seconds):
    with FiguresSession(program, monitor, "[General]\nDevice=0\n") as s:
        try:
            startup = s.launch(messages=0)
            ports = wait_for(lambda: s.jack_clock.output_ports("Dulcora Synth"), 10,
                             "the synthesizer's JACK ports")
            # The floor of any JACK client: a bare one that wakes every cycle and does nothing.
            bare = s.start(["jack_midi_dump"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            # Idle means nothing has sounded for a while: the synthesizer switches its effects
            # off 3 s after the last sound.
            time.sleep(IDLE_AFTER_SECONDS)
            together = cpu_percent_together([s.dulcora.pid, bare.pid], seconds * 3)
            return {
                "idle_after_s": IDLE_AFTER_SECONDS,
                "together_seconds": seconds * 3,
                "idle_cpu_beside_bare": together[0],
                "bare_client_cpu": together[1],
                "mapped_ms": startup["mapped_ms"],
                "ports": ports,
                "jack_period": s.jack_clock.period,
                "sample_rate": s.jack_clock.sample_rate,
                "playback_latency": s.jack_clock.playback_latency(ports[0]),
                "idle_cpu": cpu_percent(s.dulcora.pid, seconds),
                "memory": memory(s.dulcora.pid),
            }
        finally:
            s.cleanup()


def measure_memory(program, monitor, qt_baseline, runs):
    """The resident set of Dulcora with the built-in synthesizer, its SoundFont loaded and idle,
    and of the minimal Qt program, taking turns in one X and JACK session, `runs` starts each."""
    figures = {"idle_after_s": IDLE_AFTER_SECONDS, "synth": [], "qt_baseline": []}
    with FiguresSession(program, monitor, "[General]\nDevice=0\n") as s:
        try:
            for _ in range(runs):
                figures["qt_baseline"].append(s.launch_qt_baseline(qt_baseline)["memory"])
                s.launch(messages=0)
                wait_for(lambda: s.jack_clock.output_ports("Dulcora Synth"), 10,
                         "the synthesizer's JACK ports")
                # As idle as in measure_synth: the effects are off and the listing client gone.
                time.sleep(IDLE_AFTER_SECONDS)
                figures["synth"].append(memory(s.dulcora.pid))
                s.quit()
        finally:
            s.cleanup()
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("monitor")
    parser.add_argument("output")
    parser.add_argument("--presses", type=int, default=300)
    parser.add_argument("--phase-seconds", type=float, default=10.0)
    parser.add_argument("--launches", type=int, default=5)
    parser.add_argument("--clicks", type=int, default=120)
    parser.add_argument("--qt-baseline", help="the minimal Qt program (bench_minimal_qt_window)")
    parser.add_argument("--key-baseline",
                        help="the bare Xlib keyboard with a JACK output (bench_xlib_jack_keyboard)")
    parser.add_argument("--qt-key-baseline",
                        help="the same keyboard on Qt Widgets (bench_qt_jack_keyboard)")
    parser.add_argument("--memory-runs", type=int, default=3)
    parser.add_argument("--only", choices=("synth", "startup", "timing", "memory"),
                        help="only these figures, for trying changes")
    args = parser.parse_args()

    if args.only == "timing":
        figures = {"clicks": measure_clicks(args.program, args.monitor, args.clicks),
                   "synth_clicks": measure_synth_clicks(args.program, args.monitor, args.clicks),
                   "playback": [measure_playback(args.program, args.monitor, busy)
                                for busy in (False, True)]}
        with open(args.output, "w", encoding="utf-8") as f:
            json.dump(figures, f, indent=1)
        return
    if args.only == "memory":
        figures = {"memory": measure_memory(args.program, args.monitor, args.qt_baseline,
                                            args.memory_runs)}
        with open(args.output, "w", encoding="utf-8") as f:
            json.dump(figures, f, indent=1)
        return
    if args.only:
        figures = ({"synth": measure_synth(args.program, args.monitor, args.phase_seconds)}
                   if args.only == "synth" else
                   {"startups": measure_startups(args.program, args.monitor, args.qt_baseline,
                                                 args.launches)})
        with open(args.output, "w", encoding="utf-8") as f:
            json.dump(figures, f, indent=1)
        return
    figures = measure_port(args.program, args.monitor, args.presses, args.phase_seconds,
                           args.launches, args.key_baseline, args.qt_key_baseline)
    figures["startups"] = measure_startups(args.program, args.monitor, args.qt_baseline,
                                           args.launches)
    figures["clicks"] = measure_clicks(args.program, args.monitor, args.clicks)
    figures["synth_clicks"] = measure_synth_clicks(args.program, args.monitor, args.clicks)
    figures["playback"] = [measure_playback(args.program, args.monitor, busy)
                           for busy in (False, True)]
    figures["synth"] = measure_synth(args.program, args.monitor, args.phase_seconds)
    figures["memory"] = measure_memory(args.program, args.monitor, args.qt_baseline,
                                       args.memory_runs)
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
