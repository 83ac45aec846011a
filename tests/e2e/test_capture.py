"""A user plays some notes and the pedal without recording, then takes them in with the Record
menu's command, plays the take with F6 and saves it. Nothing sounds when they are taken; the
playback and the saved file hold the notes in their order at the times they were played, as
the JACK clock of our MIDI monitor saw them, after the channels' set-up block."""

import os
import sys
import time

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, describe, menu_command, own_jack_server,  # noqa: E402
                     save_take, settle, wait_for)

TEMPO = 240
# The finest resolution keeps the rounding of a note to its tick well below the tolerance.
BASE = 480
TICKS_PER_SECOND = BASE * TEMPO // 60
JACK_PERIOD = 32
MICROSECONDS = 1_000_000
# On a busy machine of two cores a note may reach the port some milliseconds late; a lost,
# doubled or misplaced one is off by far more.
JITTER = 0.030
SETUP = [message for n in range(16) for message in (
    bytes([0xC0 + n, 0]), bytes([0xB0 + n, 0, 0]), bytes([0xB0 + n, 32, 0]),
    bytes([0xB0 + n, 7, 100]), bytes([0xB0 + n, 10, 64]), bytes([0xB0 + n, 91, 0]),
    bytes([0xB0 + n, 93, 0]), bytes([0xE0 + n, 0, 64]))]
SOUND_OFF = [bytes([0xB0 + n, 120, 0]) for n in range(16)]
RELEASE_OF_C = bytes([0x80, 40, 0])


def as_note_on(message):
    """A note as the take holds it: a release is a note-on with velocity 0."""
    if message[0] & 0xF0 == 0x80:
        return bytes([0x90 | message[0] & 0x0F, message[1], 0])
    return message


def is_played(message):
    """A note or the sustain pedal."""
    return message[0] & 0xF0 in (0x80, 0x90) or (message[0] & 0xF0 == 0xB0 and message[1] == 64)


def perform(s):
    """Overlapping notes, a short one, and a chord under the pedal."""
    s.keydown("x")
    time.sleep(0.15)
    s.keydown("c")
    time.sleep(0.1)
    s.keyup("x")
    time.sleep(0.05)
    s.keyup("c")
    time.sleep(0.2)
    s.key("v")
    time.sleep(0.3)
    s.keydown("space")
    time.sleep(0.1)
    s.focus()
    s.xdotool("keydown", "--window", s.window, "b", "n")
    time.sleep(0.15)
    s.xdotool("keyup", "--window", s.window, "b", "n")
    time.sleep(0.25)
    s.keyup("space")
    time.sleep(0.3)
    return [(t, as_note_on(m)) for t, m in s.timed_messages() if is_played(m)]


def take_phrase(s):
    menu_command(s, "alt+r", "c", "the record menu")


def read_midi(path):
    """The file's messages with their absolute ticks."""
    midi = mido.MidiFile(path)
    assert (midi.type, len(midi.tracks)) == (0, 1), f"format {midi.type}, {len(midi.tracks)} tracks"
    events, tick = [], 0
    for message in midi.tracks[0]:
        tick += message.time
        if not message.is_meta:
            events.append((tick, as_note_on(bytes(message.bytes()))))
    return midi.ticks_per_beat, events


def compare_times(what, expected, actual):
    """The same messages in the same order, each as far from the first as in `expected`."""
    assert [m for _, m in actual] == [m for _, m in expected], (
        f"{what}: {describe(m for _, m in actual)} instead of {describe(m for _, m in expected)}")
    errors = [(a - actual[0][0]) - (e - expected[0][0])
              for (e, _), (a, _) in zip(expected, actual)]
    worst = max(errors, key=abs)
    print(f"{what}: largest difference {1000 * worst:+.2f} ms over {len(errors)} messages")
    assert abs(worst) <= JITTER, f"{what}: a message {1000 * worst:+.2f} ms off its time"


def main(program, monitor):
    results = Results()
    ini = f"[General]\nDevice=1\nPath=\n[Record]\nTemp={TEMPO}\nBase={BASE}\n"
    with Session(program, monitor, ini, jack_period=JACK_PERIOD, jack_realtime=True,
                 jack_sync=True, monitor_rate=MICROSECONDS) as s:
        try:
            own_jack_server(s)
            settle(s)
            s.clear()
            live = perform(s)
            s.clear()
            take_phrase(s)
            time.sleep(0.5)
            sent_when_taken = s.messages()
            s.clear()
            s.key("F6")
            wait_for(lambda: all(m in s.messages() for m in SOUND_OFF), 20,
                     "the end of the playback")
            played = s.timed_messages()
            target = os.path.join(s.folder, "phrase.mid")
            save_take(s, target)
            ticks_per_beat, entries = read_midi(target)
        finally:
            s.cleanup()
    print("played:", describe(m for _, m in live))

    def what_was_played():
        assert len(live) == 12 and live[0][1] == bytes([0x90, 38, 100]), describe(
            m for _, m in live)

    def nothing_sent_when_taken():
        # C, the menu's mnemonic, is also a key of the lower manual: its key-up comes to the
        # keyboard once the menu has closed, and a key-up always sends its note-off.
        others = [m for m in sent_when_taken if m != RELEASE_OF_C]
        assert not others, f"sent: {describe(sent_when_taken)}"

    def playback():
        messages = [m for _, m in played]
        assert messages[:len(SETUP)] == SETUP, f"begins {describe(messages[:4])}"
        assert messages[-len(SOUND_OFF):] == SOUND_OFF, f"ends {describe(messages[-4:])}"
        notes = [(t, as_note_on(m)) for t, m in played[len(SETUP):-len(SOUND_OFF)]]
        compare_times("playback", live, notes)

    def saved_file():
        assert ticks_per_beat == BASE, f"{ticks_per_beat} ticks per beat"
        assert [m for _, m in entries[:len(SETUP)]] == SETUP, "no set-up block first"
        assert all(tick == 0 for tick, _ in entries[:len(SETUP) + 1]), (
            "the set-up block and the first note lie at tick 0")
        compare_times("file", live,
                      [(tick / TICKS_PER_SECOND, m) for tick, m in entries[len(SETUP):]])

    results.check("the notes and the pedal reached the port", what_was_played)
    results.check("nothing sent when the phrase is taken", nothing_sent_when_taken)
    results.check("the playback holds the phrase at its times", playback)
    results.check("the saved file holds the phrase at its times", saved_file)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
