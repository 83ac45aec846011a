"""A user records a take with F5 (a note in the count-in, overlapping notes and a chord after the
downbeat), stops with F7, saves it from the menu and plays it back with F6. The clicks, the live
notes and the played-back notes are timed on the JACK clock of our MIDI monitor; the saved file
is read with mido and rendered with the fluidsynth program."""

import os
import subprocess
import sys
import time
import wave

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, describe, own_jack_server, save_take,  # noqa: E402
                     settle, wait_for)

TEMPO = 240
# The finest resolution keeps the rounding of a note to its tick well below the tolerance.
BASE = 480
INI = f"[General]\nDevice=1\n[Record]\nTemp={TEMPO}\nBase={BASE}\n"
PERIOD = 60 / TEMPO
TICKS_PER_SECOND = BASE * TEMPO // 60
# A port's events reach the monitor at the start of a JACK cycle: short cycles for fine stamps,
# taken on JACK's microsecond clock, which keeps time where the frame count of short cycles
# does not.
JACK_PERIOD = 32
MICROSECONDS = 1_000_000
# On a busy machine of two cores a click or a note may reach the port some milliseconds late
# (bench/ measures by how much); a lost, doubled or misplaced one is off by far more.
JITTER = 0.030
# The tempo, from the first click to the last: 3 % tells 240 beats per minute from 233.
TEMPO_TOLERANCE = 0.03
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"

CLICK = bytes([0x99, 31, 60])
ACCENT = bytes([0x99, 31, 100])
CLICK_OFF = bytes([0x89, 31, 0])
SETUP = [message for n in range(16) for message in (
    bytes([0xC0 + n, 0]), bytes([0xB0 + n, 0, 0]), bytes([0xB0 + n, 32, 0]),
    bytes([0xB0 + n, 7, 100]), bytes([0xB0 + n, 10, 64]), bytes([0xB0 + n, 91, 0]),
    bytes([0xB0 + n, 93, 0]), bytes([0xE0 + n, 0, 64]))]
SOUND_OFF = [bytes([0xB0 + n, 120, 0]) for n in range(16)]
# Where the set-up block stands among the notes.
DOWNBEAT = b"downbeat"


def describe_marks(marks):
    return "[" + ", ".join("downbeat" if m == DOWNBEAT else describe([m])[1:-1]
                           for m in marks) + "]"


def as_note_on(message):
    """A note as the take holds it: a release is a note-on with velocity 0."""
    if message[0] & 0xF0 == 0x80:
        return bytes([0x90 | message[0] & 0x0F, message[1], 0])
    return message


def is_note(message):
    return message[0] & 0xF0 in (0x80, 0x90) and message[0] & 0x0F == 0


def record(s):
    """Records the take; the messages of the recording with their times."""
    s.key("F5")
    clicks = lambda: sum(1 for m in s.messages() if m[0] == 0x99)  # noqa: E731
    wait_for(lambda: clicks() >= 2, 10, "two count-in clicks")
    s.key("z")
    wait_for(lambda: clicks() >= 5, 10, "the downbeat")
    s.keydown("x")
    time.sleep(0.15)
    s.keydown("c")
    time.sleep(0.1)
    s.keyup("x")
    time.sleep(0.05)
    s.keyup("c")
    time.sleep(0.1)
    s.key("v")
    time.sleep(0.1)
    s.focus()
    s.xdotool("keydown", "--window", s.window, "b", "n")
    time.sleep(0.15)
    s.xdotool("keyup", "--window", s.window, "b", "n")
    time.sleep(0.1)
    s.key("F7")
    settle(s, quiet=2 * PERIOD)
    return s.timed_messages()


def play(s):
    s.clear()
    s.key("F6")
    wait_for(lambda: all(m in s.messages() for m in SOUND_OFF), 20, "the end of the playback")
    return s.timed_messages()


def read_midi(path):
    """The file's ticks per beat, its meta events and its messages, each with its absolute
    tick."""
    midi = mido.MidiFile(path)
    assert (midi.type, len(midi.tracks)) == (0, 1), f"format {midi.type}, {len(midi.tracks)} tracks"
    meta, events, tick = [], [], 0
    for message in midi.tracks[0]:
        tick += message.time
        if message.is_meta:
            meta.append(message)
        else:
            events.append((tick, bytes(message.bytes())))
    return midi.ticks_per_beat, meta, events


def marks(timed, downbeat):
    """The notes with their times, and the downbeat's mark where `downbeat(message)` first
    holds."""
    result, marked = [], False
    for seconds, message in timed:
        if not marked and downbeat(message):
            result.append((seconds, DOWNBEAT))
            marked = True
        elif is_note(message):
            result.append((seconds, as_note_on(message)))
    return result


def compare_gaps(what, expected, actual):
    """The same marks in the same order, each gap as long as in `expected` within JITTER."""
    assert [m for _, m in actual] == [m for _, m in expected], (
        f"{what}: {describe_marks(m for _, m in actual)} instead of "
        f"{describe_marks(m for _, m in expected)}")
    errors = [(b1 - a1) - (b0 - a0)
              for (a0, _), (b0, _), (a1, _), (b1, _)
              in zip(expected, expected[1:], actual, actual[1:])]
    worst = max(errors, key=abs)
    print(f"{what}: largest gap difference {1000 * worst:+.2f} ms over {len(errors)} gaps")
    assert abs(worst) <= JITTER, f"{what}: gaps differ by up to {1000 * worst:+.2f} ms"


def rms(samples):
    return (sum(x * x for x in samples) / len(samples)) ** 0.5 if samples else 0.0


def render(midi_path, wav_path):
    """Renders the file offline; (sample rate, left channel scaled to -1 ... 1)."""
    subprocess.run(["fluidsynth", "-ni", "-F", wav_path, SOUNDFONT, midi_path],
                   capture_output=True, check=True)
    with wave.open(wav_path) as w:
        assert w.getsampwidth() == 2, f"{8 * w.getsampwidth()}-bit samples"
        channels, rate = w.getnchannels(), w.getframerate()
        data = w.readframes(w.getnframes())
    values = memoryview(data).cast("h")
    return rate, [values[i] / 32768 for i in range(0, len(values), channels)]


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI, jack_period=JACK_PERIOD,
                 jack_realtime=True, jack_sync=True, monitor_rate=MICROSECONDS) as s:
        try:
            own_jack_server(s)
            settle(s)
            s.clear()
            live = record(s)
            target = os.path.join(s.folder, "take.mid")
            save_take(s, target)
            played = play(s)
            ticks_per_beat, meta, entries = read_midi(target)
            rate, rendered = render(target, os.path.join(s.folder, "take.wav"))
        finally:
            s.cleanup()

    live_marks = marks(live, lambda m: m == ACCENT)
    live_notes = [m for _, m in live_marks if m != DOWNBEAT]
    print("recorded:", describe_marks(m for _, m in live_marks))

    def count_in_clicks():
        clicks = [(t, m) for t, m in live if m[0] & 0x0F == 9]
        assert [m for _, m in clicks[:10]] == [CLICK_OFF, CLICK] * 4 + [CLICK_OFF, ACCENT], (
            describe(m for _, m in clicks[:10]))
        onsets = [t for t, m in clicks if m[0] == 0x99][:5]
        gaps = [b - a for a, b in zip(onsets, onsets[1:])]
        worst = max(gaps, key=lambda gap: abs(gap - PERIOD))
        mean = (onsets[-1] - onsets[0]) / len(gaps)
        print(f"count-in: mean period {1000 * mean:.2f} ms, furthest off {1000 * worst:.2f} ms")
        assert abs(worst - PERIOD) <= JITTER, f"a click {1000 * worst:.2f} ms after the last"
        assert abs(mean - PERIOD) <= TEMPO_TOLERANCE * PERIOD, (
            f"clicks {1000 * mean:.2f} ms apart on average")

    def only_clicks_and_notes_sent_live():
        others = [m for _, m in live if not is_note(m) and m[0] & 0x0F != 9]
        assert not others, f"sent while recording: {describe(others)}"
        assert len(live_notes) == 12 and live_notes[0][1] == 36, describe(live_notes)

    def no_click_left_sounding():
        sounding = set()
        for _, m in live:
            if m[0] & 0x0F == 9 and m[0] & 0xF0 in (0x80, 0x90):
                if m[0] & 0xF0 == 0x90 and m[2] > 0:
                    sounding.add(m[1])
                else:
                    sounding.discard(m[1])
        assert not sounding, f"click notes left on after the stop: {sorted(sounding)}"

    def saved_file():
        assert ticks_per_beat == BASE, f"{ticks_per_beat} ticks per beat"
        tempo = [m.tempo for m in meta if m.type == "set_tempo"]
        assert tempo == [60_000_000 // TEMPO], f"tempo {tempo}"
        signature = [(m.numerator, m.denominator) for m in meta if m.type == "time_signature"]
        assert signature == [(4, 4)], f"time signature {signature}"
        messages = [m for _, m in entries]
        # The count-in note lies ahead of the set-up block, which stands at the downbeat.
        assert messages == live_notes[:2] + SETUP + live_notes[2:], (
            f"{describe(m for m in messages if is_note(m))} with {len(messages)} messages")
        setup_tick = entries[2][0]
        assert setup_tick == 5 * BASE, f"set-up block at tick {setup_tick}"
        assert all(tick == setup_tick for tick, _ in entries[2:130]), "the block is spread"
        file_marks = marks([(tick / TICKS_PER_SECOND, m) for tick, m in entries],
                           lambda m: m == SETUP[0])
        compare_gaps("file", live_marks, file_marks)

    def playback():
        messages = [m for _, m in played]
        assert messages == live_notes[:2] + SETUP + live_notes[2:] + SOUND_OFF, (
            f"{describe(m for m in messages if is_note(m))} with {len(messages)} messages")
        compare_gaps("playback", live_marks, marks(played, lambda m: m == SETUP[0]))
        pause = played[-16][0] - played[-17][0]
        assert 0.1 - JITTER <= pause <= 0.15 + JITTER, f"all sound off {1000 * pause:.1f} ms after"

    def rendered_sound():
        notes = [(tick / TICKS_PER_SECOND, m) for tick, m in entries if m[0] == 0x90 and m[2]]
        first = notes[0][0]
        before = rendered[:int((first - 0.05) * rate)]
        assert before and max(abs(x) for x in before) < 1e-4, "sound before the first note"
        for seconds, message in notes:
            start = int(seconds * rate)
            level = rms(rendered[start:start + rate // 25])
            assert level > 1e-3, f"{describe([message])} at {seconds:.3f} s: RMS {level:.5f}"

    results.check("count-in clicks one period apart", count_in_clicks)
    results.check("only clicks and notes sent while recording", only_clicks_and_notes_sent_live)
    results.check("no click left sounding after the stop", no_click_left_sounding)
    results.check("saved file", saved_file)
    results.check("playback", playback)
    results.check("rendered file sounds at the notes", rendered_sound)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
