"""Writes docs/performance.md from the results of one run of bench/run.sh: the benchmark
programs' JSON files, program.json of program_figures.py, and facts about the machine.

Usage: write_report.py RESULTS_DIR OUTPUT.md --mode full|quick --take SECONDS"""

import argparse
import datetime
import glob
import json
import math
import os
import platform
import re
import subprocess

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# One MIDI 1.0 note-on on a DIN cable: 3 bytes of 10 bits (start, 8 data, stop) at 31,250 baud.
DIN_NOTE_ON_MS = 3 * 10 / 31250 * 1000
PACKAGES = ("libqt6core6", "libfluidsynth3", "librtmidi6", "jackd2", "xvfb", "libbenchmark1debian")


# Reading the results -----------------------------------------------------------------------------
def load_benchmarks(results):
    """{program: [benchmark entries]} of every bench_*.json."""
    programs = {}
    for path in sorted(glob.glob(os.path.join(results, "bench_*.json"))):
        with open(path, encoding="utf-8") as f:
            programs[os.path.basename(path)[:-5]] = json.load(f)["benchmarks"]
    return programs


def entry(programs, program, name_prefix):
    for candidate in programs[program]:
        if candidate["name"].startswith(name_prefix):
            if candidate.get("error_occurred"):
                raise RuntimeError(f"{candidate['name']}: {candidate.get('error_message')}")
            return candidate
    raise KeyError(f"{program} has no benchmark {name_prefix}")


def real_time_us(run):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[run["time_unit"]]
    return run["real_time"] * scale


def fluidsynth_settings():
    """The audio settings and SoundFont order that the built-in synthesizer's code asks for."""
    with open(os.path.join(SOURCE_DIR, "midi", "CFluidSynthPort.cpp"), encoding="utf-8") as f:
        code = f.read()

    def constant(name):
        return float(re.search(rf"constexpr \w+ {name} = ([0-9.]+);", code).group(1))

    fonts = re.search(r"kSoundFonts = \{(.*?)\};", code, re.S).group(1)
    return {"sample_rate": constant("kSampleRate"), "period_size": int(constant("kPeriodSize")),
            "periods": int(constant("kPeriods")),
            "soundfonts": re.findall(r'"([^"]+)"', fonts)}


def command(*argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True, check=True,
                              cwd=SOURCE_DIR).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def machine(results):
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as f:
        cpuinfo = f.read().splitlines()
    cpu = next((line.split(":", 1)[1].strip() for line in cpuinfo
                if line.startswith("model name")), platform.processor())
    flags = next((line.split(":", 1)[1].split() for line in cpuinfo
                  if line.startswith("flags")), [])
    with open("/proc/meminfo", encoding="ascii") as f:
        memory_kb = int(next(line for line in f if line.startswith("MemTotal")).split()[1])
    distro = platform.freedesktop_os_release().get("PRETTY_NAME", "")
    with open(os.path.join(results, "loadavg"), encoding="ascii") as f:
        loads = [float(line.split()[0]) for line in f if line.strip()]
    with open(os.path.join(results, "commit"), encoding="utf-8") as f:
        commit = f.read().strip() or "unknown"
    with open(os.path.join(results, "changes"), encoding="utf-8") as f:
        changed = [line for line in f if line.strip()]
    versions = [f"{package} {command('dpkg-query', '-W', '-f=${Version}', package)}"
                for package in PACKAGES]
    return {
        "CPU": cpu,
        "Cores": f"{os.cpu_count()} (logical)",
        "Memory": f"{memory_kb / 1024 / 1024:.1f} GiB",
        "Virtual machine": "yes (the processor reports a hypervisor)" if "hypervisor" in flags
                           else "no hypervisor reported",
        "Kernel": platform.release(),
        "Distribution": distro,
        "Date (end of the measuring)": datetime.datetime.fromtimestamp(
            os.path.getmtime(os.path.join(results, "program.json")),
            datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "Load average (1 min) during the run, every 10 s": f"{loads[0]:.2f} at the start, "
        f"{sum(loads) / len(loads):.2f} on average, {max(loads):.2f} at most",
        "Commit built": commit
                  + (f", working tree with uncommitted changes ({len(changed)} "
                     f"{'file' if len(changed) == 1 else 'files'})" if changed else ""),
        "Packages": ", ".join(versions),
    }


# Writing ----------------------------------------------------------------------------------------
def ms(value, digits=2):
    return "—" if value is None else f"{value:.{digits}f} ms"


def us(value):
    if abs(value) >= 1000:
        return f"{value / 1000:.2f} ms"
    if abs(value) < 1:
        return f"{value * 1000:.1f} ns"
    return f"{value:.1f} µs"


def percent(value):
    return f"{value:.1f} %"


def mib(kb):
    return f"{kb / 1024:.1f} MiB"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def frames(count, rate):
    return f"{count} frames = {count * 1000 / rate:.2f} ms"


def key_press_section(programs, program):
    press = entry(programs, "bench_KeyPressBench", "BM_KeyPressToPort")
    rows = [["in the process: key event sent to the view → bytes at the port "
             "(bench_KeyPressBench)",
             us(press["p50_us"]), us(press["p99_us"]), us(press["max_us"]), "—",
             f"{press['iterations']:,}", "—"]]
    for run in program["key_latency"]:
        period_ms = run["jack_period"] * 1000 / run["sample_rate"]
        timed = "p50" in run
        rows.append([f"X key event (XTest) → JACK port, JACK period "
                     f"{frames(run['jack_period'], run['sample_rate'])}",
                     ms(run.get("p50")), ms(run.get("p99")), ms(run.get("max")),
                     ms(run["mean"] - period_ms / 2) if timed else "—",
                     run.get("count", 0),
                     f"{run['skipped']} untimed, {run['lost']} lost ({run['xruns']} xruns)"])
    baselines = (("key_baseline", "a bare Xlib window sending to its own JACK output "
                                  "(bench_xlib_jack_keyboard)"),
                 ("key_qt_baseline", "the same on a minimal Qt Widgets window "
                                     "(bench_qt_jack_keyboard)"))
    for key, what in baselines:
        for base in program.get(key, []):
            timed = "p50" in base
            rows.append([f"**baseline**: {what}, JACK period "
                         f"{frames(base['jack_period'], base['sample_rate'])}",
                         ms(base.get("p50")), ms(base.get("p99")), ms(base.get("max")),
                         ms(base["mean"] - base["jack_period"] * 500 / base["sample_rate"])
                         if timed else "—", base.get("count", 0),
                         f"{base['skipped']} untimed, {base['lost']} lost "
                         f"({base['xruns']} xruns)"])
    rows.append(["**baseline**: one note-on on a MIDI 1.0 DIN cable (3 bytes × 10 bits at "
                 "31,250 baud)", ms(DIN_NOTE_ON_MS), ms(DIN_NOTE_ON_MS), ms(DIN_NOTE_ON_MS),
                 "—", "—", "—"])
    def beyond(key):
        pairs = [(run, base) for run, base in zip(program["key_latency"], program.get(key, []))
                 if "mean" in run and "mean" in base]
        return ", ".join(
            f"{ms(run['mean'] - base['mean'])}"
            + (f" ± {ms(2 * math.hypot(run['mean_error'], base['mean_error']))}"
               if "mean_error" in run and "mean_error" in base else "")
            + f" at {base['jack_period']} frames" for run, base in pairs) or "not measured"

    offsets = ", ".join(f"{run['clock_offset_us']:+.1f} µs" for run in program["key_latency"])
    minimums = ", ".join(ms(run.get("min")) for run in program["key_latency"])
    return (
        "## A key press to the bytes at the port\n\n"
        + table(["path", "p50", "p99", "max", "mean less half a period", "presses timed",
                 "presses untimed, messages lost"], rows)
        + "\n"
        "In the process the time runs from `QApplication::sendEvent` of a key press to the view "
        "until the note-on's word is at a capturing port: the event filter, the key mapping, the "
        "view and `CMidiOut`.\n\n"
        "What Dulcora adds beyond the bare Xlib client, mean against mean in the same session "
        "(± two standard errors of the difference: the wait for the cycle, spread evenly over "
        "a period, makes single presses differ by far more than the difference sought): "
        + beyond("key_baseline")
        + "; beyond the minimal Qt window, which receives its key events as Dulcora does: "
        + beyond("key_qt_baseline")
        + ".\n\n"
        "From the X server the real program runs under Xvfb with `Device=1`, its JACK "
        "output connected to our monitor `dulcora_jack_monitor` on a JACK server with the dummy "
        "driver at 48 kHz. A script sends each key press with XTest and notes the time just "
        "before it leaves for the X server; the arrival is the note-on's JACK frame time as "
        "the monitor prints it, turned into time by `jack_frames_to_time`. Both are read on "
        "CLOCK_MONOTONIC_RAW, the clock behind `jack_get_time` (offset found between the two: "
        f"{offsets}). The presses fall at random points of the JACK cycle, 20 to 60 ms "
        "apart.\n\n"
        "A message played at once goes to JACK in the next process cycle at that cycle's first "
        "frame, so the figure includes waiting for the cycle: up to one period, half of one on "
        "average; the mean less half a period estimates the part before JACK (X server, Qt, "
        "Dulcora). JACK's time of a frame is its estimate of when the "
        "cycle began; without real-time scheduling the dummy driver's cycles start late and "
        "unevenly, so single presses can come out early or late by a fraction of a period "
        f"(shortest: {minimums}). When a client misses a cycle (an xrun) JACK drops that "
        "cycle's MIDI events and starts its estimate of the cycle times anew: presses during "
        "an xrun are left untimed, and note-ons and note-offs that never arrived are counted "
        "as lost. A period of 64 frames gave xruns by the thousand here and is not "
        "measured.\n\n")


def synth_section(programs, program):
    settings = fluidsynth_settings()
    rate = settings["sample_rate"]
    buffered = settings["period_size"] * settings["periods"]
    synth = program["synth"]
    latency_min, latency_max = synth["playback_latency"]
    installed = next((path for path in settings["soundfonts"] if os.path.isfile(path)), "none")
    note_on = entry(programs, "bench_CMidiOutBench", "BM_NoteOnSynthesizer")
    null_port = entry(programs, "bench_CMidiOutBench", "BM_NoteOnNullPort")
    rows = [
        ["FluidSynth's own drivers (PipeWire, PulseAudio, ALSA): `audio.period-size` × "
         "`audio.periods`",
         f"{settings['period_size']} × {settings['periods']} = "
         f"{frames(buffered, rate)} at {rate / 1000:g} kHz"],
        ["through JACK: JACK's period (FluidSynth renders one period per cycle)",
         frames(synth["jack_period"], synth["sample_rate"])],
        ["through JACK: playback latency of the synthesizer's port `"
         f"{synth['ports'][0]}`, as JACK reports it (dummy driver)",
         frames(latency_min, synth["sample_rate"]) if latency_min == latency_max
         else f"{latency_min} to {latency_max} frames"],
        ["`CMidiOut::NoteOn` into FluidSynth until the voice is started (bench_CMidiOutBench)",
         us(real_time_us(note_on))],
        ["`CMidiOut::NoteOn` to a port that drops the bytes", us(real_time_us(null_port))],
        ["**baseline**: one note-on on a MIDI 1.0 DIN cable", ms(DIN_NOTE_ON_MS)],
    ]
    return (
        "## The built-in synthesizer's audio buffering\n\n"
        + table(["what", "figure"], rows)
        + "\n"
        "The first three rows are the buffer between a started voice and the loudspeaker. "
        "FluidSynth's settings apply to its own audio drivers; the JACK driver follows the "
        "server's period instead, and a note played waits for the next cycle (up to one "
        f"period) before its sound enters JACK's playback buffer. SoundFont loaded here: "
        f"`{installed}`.\n\n")


def playback_section(programs, take, mode):
    long_rows = []
    for label, name in (("the program's pump (`CQtMessagePump`)", "Playback/program_pump"),
                        ("**baseline**: polling without sleeping", "Playback/polling_baseline")):
        run = entry(programs, "bench_LongTakeBench", f"{name}/{take}/")
        long_rows.append([label, f"{run['entries']:,.0f}", us(run["p50_us"]), us(run["p99_us"]),
                          us(run["max_us"]), us(run["first_p50_us"]), us(run["last_p50_us"]),
                          us(run["drift_us"]), percent(run["cpu_percent"])])
    short_rows = []
    for label, name, busy in (
            ("sleeping pump, waking at the due time", "Playback/sleeping_pump/0/", False),
            ("sleeping pump, waking 200 µs early and polling the rest",
             "Playback/sleeping_pump/200/", False),
            ("sleeping pump, one busy thread per core", "Playback/sleeping_pump_busy/", True),
            ("the port's own sender thread (`CSenderThreadPort`, as an ALSA port has), entries "
             "handed over 20 ms ahead", "Playback/sender_thread/", False),
            ("the port's own sender thread, one busy thread per core",
             "Playback/sender_thread_busy/", True),
            ("**baseline**: polling without sleeping", "Playback/polling_baseline/", False),
            ("floor: `std::this_thread::sleep_until` alone", "PlatformSleep/plain", False),
            ("floor: a thread with the sender's real-time priority and timer slack, one busy "
             "thread per core", "PlatformSleep/real_time_busy", True)):
        run = entry(programs, "bench_CMidiSequencerBench", name)
        if "real_time" in run and "real_time_busy" in name:
            label += (" (the priority was granted)" if run["real_time"]
                      else " (the priority was refused: without it)")
        # The busy threads' own time is the process's too.
        cpu = percent(run["cpu_percent"]) if "cpu_percent" in run and not busy else "—"
        short_rows.append([label, us(run["p50_us"]), us(run["p99_us"]), us(run["max_us"]), cpu])
    pump_rows = []
    for label, name in (("`CQtMessagePump`", "BM_CQtMessagePump"),
                        ("a plain millisecond `QTimer`", "BM_TimerOnlyPump"),
                        ("**baseline**: polling without sleeping", "BM_PollingPump")):
        run = entry(programs, "bench_CQtMessagePumpBench", name)
        pump_rows.append([label, us(run["late_p50_us"]), us(run["late_p99_us"]),
                          us(run["late_max_us"]), percent(run["cpu_percent"])])
    minutes = take / 60
    quick_note = (" This is a **quick run** (`bench/run.sh --quick`): the take lasts one minute "
                  "instead of ten." if mode == "quick" else "")
    return (
        f"## Playback over a {minutes:g}-minute take\n\n"
        f"bench_LongTakeBench records a take of notes 0 to 20 ms apart (in fake time) and plays "
        f"it back on the steady clock through the program's message pump on Qt's event loop; "
        f"each entry's send time is compared with its absolute due time, the playback's start "
        f"plus the entry's tick time. Drift is the p50 error of the last 200 entries less that "
        f"of the first 200 after the set-up block. The baseline plays the same take with a "
        f"pump that never sleeps, as a naive busy loop would.{quick_note}\n\n"
        + table(["pump", "entries", "p50", "p99", "max", "first 200 p50", "last 200 p50",
                 "drift", "CPU of one core"], long_rows)
        + "\n"
        "The same measuring on a 20-second take without Qt (bench_CMidiSequencerBench). A port "
        "with a sender thread of its own takes each entry ahead with its time; the thread "
        "waits on the steady clock with a timer slack of 1 µs and asks for a real-time "
        "priority (SCHED_FIFO 5), which it keeps without where the system refuses it:\n\n"
        + table(["pump", "p50", "p99", "max", "CPU of one core"], short_rows)
        + "\n"
        "How late the Qt pump itself wakes for 400 due times 0 to 20 ms apart on an idle event "
        "loop (bench_CQtMessagePumpBench):\n\n"
        + table(["pump", "p50", "p99", "max", "CPU of one core"], pump_rows)
        + "\n")


def metronome_section(program):
    clicks = program["clicks"]
    due = 60000 / clicks["tempo"]
    rows = []
    for run in clicks["runs"]:
        error = run["error_ms"]
        rows.append([f"{run['name']}: JACK period {run['jack_period']} frames",
                     error["count"], ms(error["p50"]), ms(error["p99"]),
                     ms(error["max"]), ms(run["mean_period_ms"], 3),
                     f"{run['steal_percent']:.1f} %"])
    synth_rows = []
    for run in program.get("synth_clicks", {}).get("runs", []):
        for clock, label in (("frame", "by frame"), ("cycle", "by when the cycles ran")):
            error = run[clock]["error_ms"]
            synth_rows.append([f"{run['name']}, {label}", error["count"], ms(error["p50"]),
                               ms(error["p99"]), ms(error["max"]),
                               ms(run[clock]["mean_period_ms"], 3),
                               f"{run['steal_percent']:.1f} %"])
    playback_rows = []
    for run in program["playback"]:
        error = run["error_ms"]
        playback_rows.append([
            "one busy process per core" if run["busy"] else "quiet",
            f"{run['arrived']} of {run['entries']}", "yes" if run["in_order"] else "**no**",
            ms(error["p50"]), ms(error["p99"]), ms(error["max"]), f"{run['steal_percent']:.1f} %"])
    return (
        "## Metronome clicks and playback at the JACK port and on the built-in synthesizer\n\n"
        f"The real program records at {clicks['tempo']} beats per minute with `Device=1`. How "
        f"far each period between two clicks lies from its due {due:.1f} ms at the monitor, and "
        "the mean period. The sequencer hands each click to Dulcora's JACK output a period and "
        "20 ms ahead of its beat, with the beat's time, and the output writes it at the frame of "
        "that time, counted from the start of the cycle on the steady clock. The monitor stamps "
        "each message on JACK's microsecond clock: when its cycle ran, and its place in the "
        "cycle. (JACK's frames are no clock here: the dummy driver's fall behind real time when "
        "the machine is loaded, and JACK's estimate of a cycle's time lagged up to 70 ms behind "
        "such a driver.) The end-to-end tests check these only to 30 ms and 3 %, what a busy "
        "machine of two cores still keeps.\n\n"
        + table(["run", "periods", "p50", "p99", "max", "mean period", "taken by the host"],
                rows)
        + "\n"
        "The same metronome on the built-in synthesizer (`Device=0`, FluidSynth through JACK, "
        "period 256 frames, every click alike), recorded from its audio output: each period "
        "between two clicks' onsets (the first sample above half the loudest). The click is "
        "handed over ahead and starts in FluidSynth's 64-frame block that holds its time, so "
        "a period may come out a block (1.33 ms) long or short. By frame is how a sound card "
        "would play them; by when the cycles ran counts the dummy driver's cycles on JACK's "
        "microsecond clock, which keeps real time when the driver falls behind.\n\n"
        + table(["run", "periods", "p50", "p99", "max", "mean period", "taken by the host"],
                synth_rows)
        + "\n"
        f"A take of {program['playback'][0]['entries'] // 2} notes played at random gaps of 30 to 120 ms, recorded at "
        "960 ticks a second, saved and played back (JACK period 256 frames, stamped as the "
        "clicks). Each note message's time at the monitor after the first one, against the "
        "take's own time between them; a frame is 0.02 ms, a tick 1.04 ms.\n\n"
        + table(["playback", "entries arrived", "in the take's order", "p50", "p99", "max",
                 "taken by the host"], playback_rows)
        + "\n"
        "The last column is the share of the machine's processor time that the host of this "
        "virtual machine took meanwhile (steal in /proc/stat): while it runs nothing of the "
        "machine runs, the real-time threads of JACK included, so cycles are missed (their MIDI "
        "is dropped) and JACK's time of a frame strays, whatever Dulcora sends ahead.\n\n")


def cpu_section(programs, program, take):
    cpu = program["cpu"]
    polling = entry(programs, "bench_LongTakeBench", f"Playback/polling_baseline/{take}/")

    def shares(figures):
        return [percent(figures["process"]), percent(figures["main_thread"])]

    rows = [
        ["idle, window shown", *shares(cpu["idle"])],
        ["recording, metronome only", *shares(cpu["recording"])],
        [f"recording while notes are played (4 a second; {cpu['notes_recorded']} in the phase)",
         *shares(cpu["recording_notes"])],
        [f"playing that take back ({cpu['notes_played']} notes in the phase)",
         *shares(cpu["playing"])],
        ["idle with the built-in synthesizer (`Device=0`, FluidSynth through JACK)",
         *shares(program["synth"]["idle_cpu"])],
        [f"idle with the built-in synthesizer, from {program['synth']['idle_after_s']} s after "
         f"the start, over {program['synth']['together_seconds']:g} s beside the bare client "
         f"below", percent(program["synth"]["idle_cpu_beside_bare"]), "—"],
        ["**baseline**: a bare JACK client (`jack_midi_dump`), the same seconds",
         percent(program["synth"]["bare_client_cpu"]), "—"],
        ["**baseline**: a shell loop that polls without sleeping, measured the same way",
         *shares(cpu["busy_loop"])],
        ["**baseline**: the sequencer's polling playback (bench_LongTakeBench)",
         percent(polling["cpu_percent"]), "—"],
    ]
    return (
        "## Processor use of the running program\n\n"
        f"The real program under Xvfb with `Device=1` (its JACK output to the monitor, JACK "
        f"period {cpu['jack_period']} frames), CPU time of the process (utime + stime of "
        f"`/proc/<pid>/stat`, all threads) over {cpu['seconds']:g} s per phase, as a share of "
        f"one core; `/proc` counts it in clock ticks of 10 ms, so the process figures are "
        f"exact to {1 / cpu['seconds']:.1f} %. The main thread runs Qt's event loop and the "
        f"sequencer's loops; its time comes from its `schedstat` in nanoseconds. The rest goes "
        f"to the other threads, chiefly the JACK client's, which wakes every cycle. Keys and "
        f"F5, F6, F7 are sent with XTest. JACK "
        f"counted {program['xruns']} xruns in this session, start-ups included.\n\n"
        + table(["phase", "process, of one core", "main thread, of one core"], rows)
        + "\n")


def startup_section(program):
    startup = program["startup"]
    synth = program["synth"]
    rows = []
    for label, key in (("window mapped", "mapped"),
                       ("131 start-up messages at the port", "messages"),
                       ("usable: both", "ready")):
        figures = startup[key] or {"p50": None, "min": None, "max": None}
        rows.append([label, ms(figures["p50"], 0), ms(figures["min"], 0),
                     ms(figures["max"], 0)])
    baseline = startup["baseline"]
    rows.append(["**baseline**: `xmessage` window mapped", ms(baseline["p50"], 0),
                 ms(baseline["min"], 0), ms(baseline["max"], 0)])
    idle = program["memory_idle"]
    after = program["memory_after"]
    synth_memory = synth["memory"]
    baseline_memory = startup["baseline_runs"][-1]["memory"]
    memory_rows = [
        ["`Device=1`, after start-up", mib(idle["VmHWM_kB"]), mib(idle["VmRSS_kB"]),
         mib(idle["JackShm_kB"]), mib(idle["Pss_kB"]), mib(idle["Private_kB"])],
        ["`Device=1`, after recording and playing", mib(after["VmHWM_kB"]),
         mib(after["VmRSS_kB"]), mib(after["JackShm_kB"]), mib(after["Pss_kB"]),
         mib(after["Private_kB"])],
        ["`Device=0`, built-in synthesizer loaded", mib(synth_memory["VmHWM_kB"]),
         mib(synth_memory["VmRSS_kB"]), mib(synth_memory["JackShm_kB"]),
         mib(synth_memory["Pss_kB"]), mib(synth_memory["Private_kB"])],
        ["**baseline**: `xmessage`", mib(baseline_memory["VmHWM_kB"]),
         mib(baseline_memory["VmRSS_kB"]), mib(baseline_memory["JackShm_kB"]),
         mib(baseline_memory["Pss_kB"]), mib(baseline_memory["Private_kB"])],
    ]
    return (
        "## Start-up and memory\n\n"
        f"From the exec of the program (`Device=1`) to its window reported mapped by the X "
        f"server and to the last of the 131 start-up messages at the JACK port (frame time as "
        f"above), over {startup['mapped']['count']} starts in one X and JACK session; the "
        f"baseline is a plain X client started and timed the same way before each. "
        + (f"{startup['incomplete']} of the starts lost start-up messages to xruns and have no "
           "time for them. " if startup["incomplete"] else "")
        + "With the "
        f"built-in synthesizer (`Device=0`) the window was mapped after "
        f"{ms(synth['mapped_ms'], 0)} (one start).\n\n"
        + table(["start-up to", "p50", "min", "max"], rows)
        + "\n"
        "Memory from `/proc/<pid>/status` (VmHWM is the peak resident set) and "
        "`/proc/<pid>/smaps`: every JACK client maps the server's shared memory segments, "
        "counted in its resident set but shared with the server; PSS divides shared pages "
        "among their users, private pages are the program's alone.\n\n"
        + table(["program", "VmHWM (peak)", "VmRSS", "of it JACK shared memory", "PSS",
                 "private"], memory_rows)
        + "\n")


def startups_section(program, results):
    startups = program["startups"]
    qt = startups["qt_baseline"]["mapped"]

    def row(label, figures):
        return [label, ms(figures["p50"], 0), ms(figures["min"], 0), ms(figures["max"], 0),
                f"{figures['p50'] / qt['p50']:.1f} ×"]

    rows = [row("`Device=-1` (no device): window mapped", startups["none"]["mapped"]),
            row("`Device=1` (a JACK port): window mapped", startups["jack_port"]["mapped"])]
    if startups["jack_port"]["messages"]:
        rows.append(row("`Device=1`: the 131 start-up messages at the port",
                        startups["jack_port"]["messages"]))
        rows.append(row("`Device=1`: usable, both", startups["jack_port"]["ready"]))
    rows += [row("`Device=0` (built-in synthesizer on JACK): window mapped",
                 startups["synth"]["mapped"]),
             row("**baseline**: a minimal Qt Widgets program showing one label "
                 "(bench_minimal_qt_window)", qt)]
    text = (
        "## Start-up beside a minimal Qt program\n\n"
        f"From the exec to the window mapped, seen by an X client watching the root window; "
        f"the programs take turns, {qt['count']} starts each in one X and JACK session (JACK's "
        "dummy driver, 48 kHz, 256 frames). The last column is the share of the minimal Qt "
        "program's p50.\n\n"
        + table(["start-up", "p50", "min", "max", "of the baseline"], rows) + "\n")
    floors = startups.get("floors")
    if floors:
        text += (
            "What lies under every start-up, measured in the same session, "
            f"{floors['bench_linked_qt']['count']} times each: the dynamic loader alone (exec to "
            "exit of a program that does nothing, linked as the minimal Qt program is and as "
            "Dulcora is), and opening and closing a JACK client, which Dulcora does once for "
            "its port and FluidSynth once more for its audio. Opening, libjack locks the "
            "server's shared memory into the process (mlock), closing it unlocks and unmaps "
            "it; the process's other threads wait for their page faults meanwhile.\n\n"
            + table(["floor", "p50", "min", "max"],
                    [[label, ms(floors[key]["p50"], 1), ms(floors[key]["min"], 1),
                      ms(floors[key]["max"], 1)] for label, key in (
                        ("libraries of the minimal Qt program loaded (bench_linked_qt)",
                         "bench_linked_qt"),
                        ("libraries of Dulcora loaded: Qt, FluidSynth, JACK, RtMidi and theirs "
                         "(bench_linked_dulcora)", "bench_linked_dulcora"),
                        ("a JACK client opened", "jack_client_open"),
                        ("a JACK client closed", "jack_client_close"))])
            + "\n")
    trace_path = os.path.join(results, "startup_trace.json")
    if os.path.exists(trace_path):
        with open(trace_path, encoding="utf-8") as f:
            trace = json.load(f)
        for label, key in (("the built-in synthesizer (`Device=0`)", "synth"),
                           ("a JACK port (`Device=1`)", "jack_port")):
            steps = sorted(trace[key]["steps"].items(), key=lambda item: item[1]["first_ms"])
            text += (
                f"Where the start-up goes with {label}, traced with strace (system calls are "
                f"slowed, so the window came after {ms(trace[key]['mapped']['p50'], 0)} here; "
                "p50 of the traced starts): each step from its first to its last system call, "
                "milliseconds after the exec. The MIDI ports are listed and the device opened "
                "on a thread of their own, with one JACK client for both, while the main "
                "thread starts Qt and builds and shows the window; what the window sends "
                "before the device is open, the start-up messages and any key, waits in its "
                "order and leaves once the device is open.\n\n"
                + table(["step", "first", "last", "system calls"],
                        [[name, ms(step["first_ms"], 0), ms(step["last_ms"], 0),
                          f"{step['calls']:g}"] for name, step in steps]
                        + [["window mapped", ms(trace[key]["mapped"]["p50"], 0), "—", "—"]])
                + "\n")
    return text


def own_kb(memory):
    """The resident set less JACK's shared memory, which every client maps alike."""
    return memory["VmRSS_kB"] - memory["JackShm_kB"]


def median_run(runs):
    return sorted(runs, key=own_kb)[len(runs) // 2]


def memory_section(programs, program):
    runs = program["memory"]
    synth = median_run(runs["synth"])
    qt = median_run(runs["qt_baseline"])
    parts = sorted(set(synth["parts_kB"]) | set(qt["parts_kB"]),
                   key=lambda name: -synth["parts_kB"].get(name, 0))
    rows = [[name, mib(synth["parts_kB"].get(name, 0)), mib(qt["parts_kB"].get(name, 0))]
            for name in parts if name != "JACK's shared memory"]
    own = own_kb(synth)
    dulcora = entry(programs, "bench_CFluidSynthMemoryBench", "BM_SynthesizerMemory")
    defaults = entry(programs, "bench_CFluidSynthMemoryBench", "BM_FluidSynthDefaultsMemory")

    def spread(values):
        low, high = (mib(own_kb(pick(values, key=own_kb))) for pick in (min, max))
        return low if low == high else f"{low} to {high}"

    return (
        "## Memory with the built-in synthesizer\n\n"
        f"The resident set of the running program with `Device=0`, less JACK's shared memory "
        f"(the server's, which every client maps alike): **{mib(own)}**, beside "
        f"{mib(own_kb(qt))} of the minimal Qt Widgets program showing one label "
        f"(bench_minimal_qt_window); the median of {len(runs['synth'])} starts each, taking "
        f"turns in one X and JACK session ({spread(runs['synth'])} and "
        f"{spread(runs['qt_baseline'])}), {runs['idle_after_s']} s after the synthesizer's "
        "ports are there. The resident set by what is mapped (`/proc/<pid>/smaps`); the shared "
        "libraries' and fonts' pages are shared with every other program that maps them. "
        "Dulcora allows malloc two arenas: the main thread's, and one that every other thread "
        "shares, which the synthesizer opens and loads its SoundFont in.\n\n"
        + table(["part", "Dulcora", "**baseline**: minimal Qt program"],
                rows + [["JACK's shared memory (not counted)",
                         mib(synth["parts_kB"].get("JACK's shared memory", 0)),
                         mib(qt["parts_kB"].get("JACK's shared memory", 0))],
                        ["**resident set less JACK's shared memory**", mib(own),
                         mib(own_kb(qt))]])
        + "\n"
        "Of the heap, the synthesizer's share (bench_CFluidSynthMemoryBench): what opening it "
        "with the SoundFont, a note on the piano and one on the drums add to the resident "
        "anonymous memory of a fresh process, measured while it is open. Dulcora keeps 128 "
        "voices, reads only the samples of the programs that channels choose, and trims the "
        "heap after the SoundFont.\n\n"
        + table(["synthesizer", "resident"],
                [["Dulcora's settings", mib(dulcora["resident_kB"])],
                 ["**baseline**: FluidSynth's defaults, the same SoundFont",
                  mib(defaults["resident_kB"])]])
        + "\n")


def export_section(programs):
    ours = entry(programs, "bench_CTakeRendererBench", "BM_ExportTake")
    theirs = entry(programs, "bench_CTakeRendererBench", "BM_FluidSynthFileRenderer")

    def row(label, run):
        return [label, f"{real_time_us(run) / 1e6:.2f} s", f"{run['times_real_time']:.0f} ×"]

    return (
        "## A take written as audio\n\n"
        + table(["renderer", "a 10-minute take", "speed, multiple of real time"],
                [row("the export: `CTakeRenderer` to a 16-bit WAV (bench_CTakeRendererBench)",
                     ours),
                 row("**baseline**: FluidSynth's own file renderer, `fluidsynth -F`, on the "
                     "take saved as a MIDI file", theirs)])
        + "\n"
        "The take: the piano with reverb and chorus, a melody note every quarter of a second and "
        "a three-note chord every two seconds. Both render on one thread at 48 kHz with the same "
        "SoundFont, gain and polyphony; the export's time includes the safe save of the file "
        "(written whole beside the target, synced and renamed), the baseline's its start-up "
        "and the SoundFont's loading.\n\n")


def soundfont_section(programs):
    rows = []
    for run in programs.get("bench_CSoundFontLoadBench", []):
        if run.get("aggregate_name") != "median":
            continue
        name = run["name"].split("/")[1]
        label = (f"**baseline**: `{name}` in place of itself" if name == "TimGM6mb.sf2"
                 else f"`{name}`")
        rows.append([label, mib(run["file_kB"]), ms(run["load_ms"], 1),
                     mib(run["resident_kB"])])
    return (
        "## Loading a SoundFont\n\n"
        "Each installed SoundFont chosen on the General page while the built-in synthesizer "
        "plays TimGM6mb (bench_CSoundFontLoadBench, median of three, each in a fresh process, "
        "the file in the page cache): from the choice until the new SoundFont sounds (read "
        "through on the loading thread, then parsed by FluidSynth, which gives the channels "
        "its presets and reads their samples), and what the resident "
        "anonymous memory has grown by once the old SoundFont is gone and a note of the piano "
        "has sounded. The baseline is TimGM6mb taking the place of itself, which should add "
        "nothing.\n\n"
        + table(["SoundFont", "file", "until it sounds", "resident memory added"], rows)
        + "\n")


def recovery_section(results):
    def load(name):
        try:
            with open(os.path.join(results, name), encoding="utf-8") as f:
                return json.load(f)
        except OSError:
            return None

    jack = load("jack_recovery.json")
    pulse = load("pulse_recovery.json")
    rows = []
    if jack is not None:
        rows.append([f"JACK server killed and started again ({jack['rounds']} times): server "
                     "answers → Dulcora's first message at the port",
                     ms(jack["median_ms"], 0), ms(jack["max_ms"], 0)])
    if pulse is not None:
        for name, label in (
                ("dulcora", "PulseAudio killed and started again: server answers → the built-in "
                            "synthesizer's sound at the null sink (`AudioDriver=pulseaudio`)"),
                ("pacat", "**baseline**: `pacat` started on the restarted server, its sound at "
                          "the null sink")):
            figures = pulse.get(name)
            if figures and figures["median"] is not None:
                rows.append([f"{label}, {len(figures['seconds'])} times, never heard "
                             f"{figures['never']}",
                             ms(figures["median"] * 1000, 0), ms(figures["max"] * 1000, 0)])
    if not rows:
        return ""
    return ("## Returning after a sound server restarts\n\n"
            "The real program under Xvfb; each server is killed with SIGKILL and started again "
            "under its name, and the time runs from the moment the new server first answers. "
            "`bench/run.sh --soak` plays at random for 30 minutes with the JACK server started "
            "again every 5 and reports hanging notes, memory and the saved takes.\n\n"
            + table(["return", "median", "max"], rows) + "\n")


def machine_section(results):
    return ("## The machine\n\n"
            + table(["item", "value"],
                    [[key, value] for key, value in machine(results).items()])
            + "\n"
            "Other work may have been running on the machine during the run (see the load "
            "average); tail figures (p99, max) are the most sensitive to it.\n\n")


def all_benchmarks_section(programs):
    rows = []
    for program, entries in programs.items():
        for run in entries:
            if run.get("run_type") == "aggregate":
                continue
            counters = {key: value for key, value in run.items()
                        if isinstance(value, (int, float)) and key not in (
                            "real_time", "cpu_time", "iterations", "repetitions",
                            "repetition_index", "threads", "family_index",
                            "per_family_instance_index")}
            counter_text = ", ".join(f"{key}={value:.4g}" for key, value in counters.items())
            rows.append([program, f"`{run['name']}`",
                         f"{run['real_time']:.4g} {run['time_unit']}",
                         f"{run['cpu_time']:.4g} {run['time_unit']}",
                         run["iterations"], counter_text or "—"])
    return ("## Every benchmark of the run\n\n"
            + table(["program", "benchmark", "real time", "CPU time", "iterations",
                     "counters (µs, %)"], rows))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("results")
    parser.add_argument("output")
    parser.add_argument("--mode", choices=("full", "quick"), required=True)
    parser.add_argument("--take", type=int, required=True)
    args = parser.parse_args()

    programs = load_benchmarks(args.results)
    with open(os.path.join(args.results, "program.json"), encoding="utf-8") as f:
        program = json.load(f)
    run_note = ("`bench/run.sh --quick`, a quick run: the playback take lasts one minute, where "
                "`bench/run.sh` plays ten" if args.mode == "quick"
                else f"`bench/run.sh`: the playback take lasts {args.take / 60:g} minutes; "
                "`bench/run.sh --quick` shortens it to one")
    text = (
        "# Performance figures\n\n"
        f"Measured by {run_note}. Release build. Each figure stands beside a baseline "
        "measured in the same run. The script writes this file; run it again rather than "
        "editing figures.\n\n"
        + key_press_section(programs, program)
        + synth_section(programs, program)
        + playback_section(programs, args.take, args.mode)
        + metronome_section(program)
        + cpu_section(programs, program, args.take)
        + startup_section(program)
        + startups_section(program, args.results)
        + memory_section(programs, program)
        + export_section(programs)
        + soundfont_section(programs)
        + recovery_section(args.results)
        + machine_section(args.results)
        + all_benchmarks_section(programs))
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
