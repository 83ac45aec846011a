"""The built-in synthesizer sounds when a key goes down: Dulcora with Device 0 plays through
FluidSynth into the JACK server, and the note's pitch is heard within 100 ms of the key press."""

import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import SAMPLE_RATE, Results, Session, own_jack_server, wait_for  # noqa: E402

INI = "[General]\nDevice=0\n"
SYNTH_PORT = "Dulcora Synth:left"
# Above the synthesizer's rounding noise, far below a piano note at its default gain.
SOUND_LEVEL = 1e-3


class AudioCapture:
    """Our JACK recorder on one output port; it also tells the JACK frame time on request."""

    def __init__(self, session, port, path):
        self.path = path
        tool = os.path.join(os.environ["DULCORA_TOOLS_DIR"], "dulcora_AudioCapture")
        self.process = session.start([tool, "dulcora-capture", port, path],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        assert line == "ready", f"the audio capture did not start: {line!r}"

    def now(self):
        """The current JACK frame time."""
        self.process.stdin.write("now\n")
        self.process.stdin.flush()
        return int(self.process.stdout.readline())

    def finish(self):
        """Ends the recording; {frame: sample} of everything recorded."""
        self.process.stdin.close()
        assert self.process.wait(timeout=10) == 0, "the audio capture lost samples"
        samples = {}
        # {frame: microseconds} of each block's first frame, when its cycle ran.
        self.block_times = {}
        with open(self.path, "rb") as f:
            data = f.read()
        offset = 0
        while offset < len(data):
            frame, count, usecs = struct.unpack_from("=IIQ", data, offset)
            self.block_times[frame] = usecs
            offset += 16
            block = struct.unpack_from(f"={count}f", data, offset)
            offset += 4 * count
            for i, value in enumerate(block):
                samples[frame + i] = value
        return samples


def pitch(samples):
    """The fundamental in Hz by autocorrelation: the shortest lag whose correlation comes near
    the best one, so that an octave below is not taken for the note."""
    n = len(samples)
    energy = sum(x * x for x in samples)
    lags = range(SAMPLE_RATE // 1000, SAMPLE_RATE // 80)
    correlation = {lag: sum(samples[i] * samples[i + lag] for i in range(n - lag)) / energy
                   for lag in range(lags.start - 1, lags.stop + 1)}
    best = max(correlation[lag] for lag in lags)
    for lag in lags:
        c = correlation[lag]
        if c >= 0.9 * best and correlation[lag - 1] <= c >= correlation[lag + 1]:
            # A parabola through the peak and its neighbours gives the lag between samples.
            left, right = correlation[lag - 1], correlation[lag + 1]
            shift = 0.5 * (left - right) / (left - 2 * c + right)
            return SAMPLE_RATE / (lag + shift)
    raise AssertionError("no period found")


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            own_jack_server(s)
            wait_for(lambda: SYNTH_PORT in s.jack_ports(), 20, "the synthesizer's JACK output")
            capture = AudioCapture(s, SYNTH_PORT, os.path.join(s.folder, "synth.raw"))
            s.focus()
            # Quiet before the key, to see where the note begins.
            time.sleep(0.3)
            pressed = capture.now()
            s.xdotool("keydown", "--window", s.window, "r")
            returned = capture.now()
            time.sleep(0.4)
            s.keyup("r")
            time.sleep(0.2)
            samples = capture.finish()
        finally:
            s.cleanup()

    def quiet_before_the_key():
        before = [abs(samples[f]) for f in range(pressed - SAMPLE_RATE // 5, pressed)
                  if f in samples]
        assert before and max(before) < SOUND_LEVEL, f"peak {max(before, default=0):.5f}"

    onset = next((f for f in sorted(samples) if f >= pressed and abs(samples[f]) >= SOUND_LEVEL),
                 None)

    def sounds_within_100_ms():
        assert onset is not None, "no sound after the key press"
        latency = (onset - returned) / SAMPLE_RATE
        print(f"sound {1000 * (onset - pressed) / SAMPLE_RATE:.1f} ms after the key press "
              f"began, {1000 * latency:.1f} ms after xdotool returned")
        assert latency <= 0.1, f"{1000 * latency:.1f} ms after xdotool returned"

    def pitch_of_note_60():
        assert onset is not None, "no sound"
        # The attack's first tens of milliseconds hold the hammer's noise.
        start = onset + SAMPLE_RATE // 20
        heard = pitch([samples.get(f, 0.0) for f in range(start, start + 4096)])
        print(f"pitch {heard:.1f} Hz")
        # FluidR3's piano sounds its middle C near 266 Hz (1.7 % sharp), TimGM6mb's near 262 Hz;
        # well within half a semitone, the pitch is still nearer the note than its neighbours.
        assert abs(heard / 261.63 - 1) <= 0.035, f"{heard:.1f} Hz instead of 261.6 Hz"

    results.check("quiet before the key", quiet_before_the_key)
    results.check("sound within 100 ms", sounds_within_100_ms)
    results.check("pitch of note 60", pitch_of_note_60)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
