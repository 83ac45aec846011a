"""The PulseAudio server under Dulcora's built-in synthesizer is killed and started again on the
same socket: while Dulcora is idle, while a key is held, and while a take records and while it
plays. Each time a key pressed once the output is back sounds at the null sink's monitor, and
the take recorded across the restart is saved whole."""

import os
import signal
import subprocess
import sys
import time

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import Results, Session, save_take, wait_for  # noqa: E402
from test_soundfont import RATE, start_pulseaudio, stop  # noqa: E402

INI = "[General]\nDevice=0\nAudioDriver=pulseaudio\n"
# Far above the null sink's silence, well below a piano note (16-bit samples).
SOUND_LEVEL = 300
# The output is away within half a second and back within a few seconds of the server.
RETURN_WAIT = 6
TAKE_KEYS = ["z", "x", "c", "v", "b", "n"]


class Monitor:
    """parec on the null sink's monitor, as raw 16-bit mono samples in a file; started again
    after each restart, since it ends with the server."""

    def __init__(self, s, name):
        self.path = os.path.join(s.folder, name + ".raw")
        self.recorder = subprocess.Popen(
            ["parec", "-d", "null.monitor", "--raw", f"--rate={RATE}", "--channels=1",
             "--format=s16le", self.path], env=s.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)

    def peak(self):
        try:
            with open(self.path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return 0
        return max((abs(int.from_bytes(data[i:i + 2], "little", signed=True))
                    for i in range(0, len(data) - 1, 2)), default=0)

    def close(self):
        stop(self.recorder)


def restart(s, socket, pulse):
    """Kills the server outright and starts it again on the same socket; the new server."""
    pulse.send_signal(signal.SIGKILL)
    pulse.wait()
    # Dulcora must notice the loss and try again while the server is gone.
    time.sleep(1.5)
    return start_pulseaudio(socket)


def heard_after_return(s, name):
    """Whether a key pressed until Dulcora's output is back sounds at the monitor: pressed
    every half second, as a user who tries again."""
    monitor = Monitor(s, name)
    try:
        time.sleep(0.3)
        deadline = time.monotonic() + RETURN_WAIT
        while time.monotonic() < deadline:
            s.key("r")
            time.sleep(0.5)
            if monitor.peak() >= SOUND_LEVEL:
                return True
        return False
    finally:
        monitor.close()


def note_ons(path):
    midi = mido.MidiFile(path)
    return [m.note for track in midi.tracks for m in track
            if m.type == "note_on" and m.velocity > 0]


def main(program, monitor):
    results = Results()
    socket = os.environ.get("DULCORA_E2E_PULSE_SOCKET", f"/tmp/dulcora-e2e-{os.getpid()}.sock")
    pulse = start_pulseaudio(socket)
    heard = {}
    take_notes = []
    try:
        s = Session(program, monitor, INI, jack=False)
        s.env["PULSE_SERVER"] = f"unix:{socket}"
        with s:
            try:
                s.focus()
                heard["before"] = heard_after_return(s, "before")

                pulse = restart(s, socket, pulse)
                heard["idle"] = heard_after_return(s, "idle")

                s.keydown("x")
                pulse = restart(s, socket, pulse)
                s.keyup("x")
                heard["held key"] = heard_after_return(s, "held")

                # A take: F5 counts in, keys before and after the restart, F7 stops it.
                s.key("F5")
                time.sleep(3)
                for key in TAKE_KEYS[:3]:
                    s.key(key)
                    time.sleep(0.2)
                pulse = restart(s, socket, pulse)
                for key in TAKE_KEYS[3:]:
                    s.key(key)
                    time.sleep(0.2)
                s.key("F7")
                time.sleep(0.5)
                target = os.path.join(s.folder, "take.mid")
                save_take(s, target)
                take_notes = note_ons(target)
                heard["recording"] = heard_after_return(s, "recording")

                s.key("F6")
                time.sleep(1)
                pulse = restart(s, socket, pulse)
                time.sleep(3)
                heard["playback"] = heard_after_return(s, "playback")
            finally:
                s.cleanup()
    finally:
        stop(pulse)

    def sounds(when):
        assert heard.get(when), f"no sound at the monitor after the restart ({when})"

    def take_whole():
        print("take's notes:", take_notes)
        assert len(take_notes) == len(TAKE_KEYS), f"{len(take_notes)} of {len(TAKE_KEYS)} notes"

    results.check("a key sounds before any restart", sounds, "before")
    for when in ("idle", "held key", "recording", "playback"):
        results.check(f"a key sounds after a restart ({when})", sounds, when)
    results.check("the take recorded across the restart is whole", take_whole)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
