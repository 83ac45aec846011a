"""A user chooses another SoundFont on the General page: Dulcora, playing through a PulseAudio
server of the test's own into a null sink, sounds the same key with another timbre (the
harmonics of its note differ from the default font's), keeps the choice in dulcora.ini and
plays that SoundFont again at the next start."""

import cmath
import math
import os
import signal
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(__file__))
from harness import Results, Session, focused_window, menu_command, wait_for  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3"
INI = "[General]\nDevice=0\nAudioDriver=pulseaudio\n"
RATE = 48000
# Above the synthesizer's rounding noise, far below a piano note.
SOUND_LEVEL = 300
# From 100 ms after the onset, past the hammer's noise, fifteen windows of 85 ms: their median
# outlasts the dropouts that a busy machine brings into the sound server's stream.
WINDOW = 4096
WINDOWS = 15
MIDDLE_C = 261.63
PARTIALS = 10


def start_pulseaudio(socket):
    if os.path.exists(socket):
        os.remove(socket)
    server = subprocess.Popen(
        ["pulseaudio", "--system", "--daemonize=no", "--disallow-exit", "--exit-idle-time=-1",
         "-n", "--use-pid-file=no", "-L", f"module-null-sink sink_name=null rate={RATE}",
         "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, PULSE_SERVER=f"unix:{socket}")
    wait_for(lambda: subprocess.run(["pactl", "info"], env=env, capture_output=True)
             .returncode == 0, 15, "the PulseAudio server")
    return server


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def record_note(s, path):
    """Records what the null sink plays while middle C is held for two seconds; the samples. The
    recording goes on a second past the key's release, since the sink's buffers hold back what
    was played last."""
    recorder = subprocess.Popen(["parec", "-d", "null.monitor", "--file-format=wav",
                                 f"--rate={RATE}", "--channels=1", "--format=s16le", path],
                                env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        s.keydown("r")
        time.sleep(2.0)
        s.keyup("r")
        time.sleep(1.0)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=10)
    with wave.open(path, "rb") as f:
        data = f.readframes(f.getnframes())
    return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]


def fft(x):
    """Magnitudes need no more than a plain radix-2 transform; the length is a power of two."""
    n = len(x)
    if n == 1:
        return x
    even, odd = fft(x[0::2]), fft(x[1::2])
    twiddled = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return ([even[k] + twiddled[k] for k in range(n // 2)] +
            [even[k] - twiddled[k] for k in range(n // 2)])


def partials(window):
    """The strength of the first partials in one window, relative to all of them together:
    each the strongest line within 3 % of its harmonic, since a piano's upper partials lie
    sharp of them, each font's otherwise."""
    hann = [0.5 - 0.5 * math.cos(2 * math.pi * i / (WINDOW - 1)) for i in range(WINDOW)]
    spectrum = fft([complex(x * h) for x, h in zip(window, hann)])
    power = [abs(c) ** 2 for c in spectrum[:WINDOW // 2]]
    lines = []
    for k in range(1, PARTIALS + 1):
        centre = k * MIDDLE_C * WINDOW / RATE
        lines.append(max(power[int(centre * 0.97):int(centre * 1.03) + 1]))
    total = sum(lines)
    return [line / total for line in lines]


def timbre(samples):
    """Each partial's median over the windows of the held note: a window that a dropout of the
    sound server's stream (a busy machine) fills with clicks does not count."""
    onset = next((i for i, x in enumerate(samples) if abs(x) >= SOUND_LEVEL), None)
    assert onset is not None, "no sound"
    start = onset + RATE // 10
    assert len(samples) >= start + WINDOWS * WINDOW, "the note was cut short"
    windows = [partials(samples[start + i * WINDOW:start + (i + 1) * WINDOW])
               for i in range(WINDOWS)]
    return [sorted(column)[WINDOWS // 2] for column in zip(*windows)]


def distance(a, b):
    """Mean difference of the partials in decibels, each floored at -40 dB, where the noise of
    the sink's underruns may lie."""
    db = lambda x: 10 * math.log10(max(x, 1e-4))  # noqa: E731
    return sum(abs(db(x) - db(y)) for x, y in zip(a, b)) / len(a)


def read_ini(s):
    try:
        with open(os.path.join(s.folder, "dulcora.ini"), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def choose_soundfont(s):
    """The General page: the SoundFont list by Tab from the backlight's "その他(&O)", the
    first entry that begins with F (FluidR3Mono), OK."""
    menu_command(s, "alt+w", "s", "the tools menu")
    wait_for(lambda: focused_window(s, "設定"), 10, "the settings sheet")
    # その他 keeps the colour; the SoundFont list is the sixth stop after it.
    s.xdotool("key", "alt+o", *["Tab"] * 6)
    s.xdotool("type", "F")
    s.xdotool("key", "Return")
    wait_for(lambda: f"SoundFont={SOUNDFONT}\n" in read_ini(s), 10, "the SoundFont in dulcora.ini")


def main(program, monitor):
    results = Results()
    socket = os.environ.get("DULCORA_E2E_PULSE_SOCKET", f"/tmp/dulcora-e2e-{os.getpid()}.sock")
    pulse = start_pulseaudio(socket)
    notes = {}
    try:
        s = Session(program, monitor, INI, jack=False)
        s.env["PULSE_SERVER"] = f"unix:{socket}"
        with s:
            try:
                s.focus()
                notes["default"] = record_note(s, os.path.join(s.folder, "default.wav"))
                notes["default again"] = record_note(s, os.path.join(s.folder, "again.wav"))
                choose_soundfont(s)
                # Loaded on a thread of its own; its name then shows in the status bar.
                time.sleep(3)
                notes["chosen"] = record_note(s, os.path.join(s.folder, "chosen.wav"))
                saved = read_ini(s)
            finally:
                s.cleanup()

        s = Session(program, monitor, saved, jack=False)
        s.env["PULSE_SERVER"] = f"unix:{socket}"
        with s:
            try:
                time.sleep(1)
                notes["next start"] = record_note(s, os.path.join(s.folder, "next.wav"))
            finally:
                s.cleanup()
    finally:
        stop(pulse)

    profiles = {name: timbre(samples) for name, samples in notes.items()}
    for name, profile in profiles.items():
        print(f"{name}: " + " ".join(f"{10 * math.log10(max(x, 1e-4)):6.1f}" for x in profile))
    same = distance(profiles["default"], profiles["default again"])

    def the_chosen_font_sounds_otherwise():
        other = distance(profiles["default"], profiles["chosen"])
        print(f"default against itself {same:.1f} dB, against the chosen font {other:.1f} dB")
        assert other > max(3.0, 2 * same), f"{other:.1f} dB apart, {same:.1f} dB within"

    def the_next_start_plays_the_chosen_font():
        back = distance(profiles["chosen"], profiles["next start"])
        other = distance(profiles["default"], profiles["next start"])
        print(f"next start: {back:.1f} dB from the chosen font, {other:.1f} dB from the default")
        assert back < other / 2, f"{back:.1f} dB from the chosen, {other:.1f} dB from the default"

    results.check("the chosen SoundFont sounds otherwise", the_chosen_font_sounds_otherwise)
    results.check("the next start plays the chosen SoundFont",
                  the_next_start_plays_the_chosen_font)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
