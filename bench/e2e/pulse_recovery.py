"""How soon the built-in synthesizer sounds again once its PulseAudio server is back: the real
program under Xvfb plays into a null sink; the server is killed, started again on the same
socket, and from the moment it answers `pactl info` a key is pressed every 100 ms until the
sink's monitor carries sound. The same is timed for `pacat`, a client started as the server
answers, to show what of it is PulseAudio's own. Prints the figures and writes them as JSON."""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from harness import Session  # noqa: E402
from test_soundfont import RATE, start_pulseaudio, stop  # noqa: E402

INI = "[General]\nDevice=0\nAudioDriver=pulseaudio\n"
SOUND_LEVEL = 300
GIVE_UP = 10.0


def first_sound(env, path, press):
    """Seconds from now until the monitor carries sound, `press` called every 100 ms meanwhile;
    None when it never does within GIVE_UP."""
    start = time.monotonic()
    recorder = subprocess.Popen(["parec", "-d", "null.monitor", "--raw", f"--rate={RATE}",
                                 "--channels=1", "--format=s16le", path], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < GIVE_UP:
            press()
            time.sleep(0.1)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                continue
            if any(abs(int.from_bytes(data[i:i + 2], "little", signed=True)) >= SOUND_LEVEL
                   for i in range(0, len(data) - 1, 2)):
                return time.monotonic() - start
        return None
    finally:
        stop(recorder)


def restart(pulse, socket):
    pulse.send_signal(signal.SIGKILL)
    pulse.wait()
    time.sleep(1.0)
    # Returns once the server answers.
    return start_pulseaudio(socket)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("monitor")
    parser.add_argument("output")
    parser.add_argument("--restarts", type=int, default=5)
    args = parser.parse_args()

    socket = os.environ.get("DULCORA_E2E_PULSE_SOCKET", f"/tmp/dulcora-bench-{os.getpid()}.sock")
    pulse = start_pulseaudio(socket)
    figures = {"dulcora": [], "pacat": []}
    try:
        s = Session(args.program, args.monitor, INI, jack=False)
        s.env["PULSE_SERVER"] = f"unix:{socket}"
        with s:
            try:
                s.focus()
                noise = os.path.join(s.folder, "noise.raw")
                with open(noise, "wb") as f:
                    f.write(b"\x00\x40" * RATE * 5)
                for i in range(args.restarts):
                    pulse = restart(pulse, socket)
                    figures["dulcora"].append(first_sound(
                        s.env, os.path.join(s.folder, f"dulcora-{i}.raw"),
                        lambda: s.key("r")))
                    pulse = restart(pulse, socket)
                    player = []
                    figures["pacat"].append(first_sound(
                        s.env, os.path.join(s.folder, f"pacat-{i}.raw"),
                        lambda: player or player.append(subprocess.Popen(
                            ["pacat", "--raw", f"--rate={RATE}", "--channels=1",
                             "--format=s16le", noise], env=s.env))))
                    for process in player:
                        stop(process)
            finally:
                s.cleanup()
    finally:
        stop(pulse)

    summary = {}
    for name, times in figures.items():
        heard = [t for t in times if t is not None]
        summary[name] = {"seconds": times,
                         "median": statistics.median(heard) if heard else None,
                         "max": max(heard) if heard else None,
                         "never": len(times) - len(heard)}
        median = f"{summary[name]['median']:.2f} s" if heard else "-"
        worst = f"{summary[name]['max']:.2f} s" if heard else "-"
        print(f"server answers -> sound at the sink, {name}: median {median}, max {worst}, "
              f"never {summary[name]['never']} of {len(times)}")
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(summary, f, indent=2)


if __name__ == "__main__":
    main()
