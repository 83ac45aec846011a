"""A user holds keys down on the real X server, longer than its repeat delay, so that the server
repeats them: each acts once, at the port and in a recorded take. The space bar held is the
pedal step of test_playing_keys."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, describe, save_take, wait_for,  # noqa: E402
                     wait_until_playing)

INI = "[General]\nDevice=1\n[Record]\nTemp=240\n"

# Long enough for the server's auto-repeat to send a score of presses.
HOLD_SECONDS = 1.5


def pair(note, velocity=100, channel=0):
    return [bytes([0x90 + channel, note, velocity]), bytes([0x80 + channel, note, 0])]


def hold(s, name):
    s.keydown(name)
    time.sleep(HOLD_SECONDS)
    s.keyup(name)


def arrive(s, send, expected, last):
    """Clears the log, runs send(), waits for the message `last`, and checks that exactly the
    expected messages have arrived."""
    s.clear()
    send()
    try:
        wait_for(lambda: last in s.messages(), 10, describe([last]))
    except AssertionError:
        pass  # the comparison below shows what came instead
    got = s.messages()
    # In hex as well, which shows the velocities.
    assert got == expected, (f"expected {describe(expected)}, got {describe(got)}: "
                             f"{' '.join(message.hex() for message in got)}")


def note_held(s):
    def send():
        hold(s, "z")
        s.key("x")

    arrive(s, send, pair(36) + pair(38), pair(38)[1])


def octave_held(s):
    def send():
        hold(s, "Right")
        s.key("z")

    # One octave up: Z plays C3, not the C5 of three steps.
    arrive(s, send, pair(48), pair(48)[1])
    arrive(s, lambda: s.key("Left", "z"), pair(36), pair(36)[1])


def velocity_held(s):
    def send():
        hold(s, "Up")
        s.key("z")

    # One step of 8, not up to 127.
    arrive(s, send, pair(36, 108), pair(36)[1])
    arrive(s, lambda: s.key("Down", "z"), pair(36), pair(36)[1])


def read_notes(path):
    script = (
        "import mido, sys\n"
        "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
        "    if m.type in ('note_on', 'note_off'): print(m.hex())\n"
    )
    result = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True,
                            text=True, check=True)
    return [bytes.fromhex(line) for line in result.stdout.split("\n") if line]


def recorded_once(s):
    s.clear()
    s.key("F5")
    # Four count-in clicks at 240 beats per minute, then the downbeat of bar 1.
    wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
             "the count-in and the downbeat")
    hold(s, "z")
    wait_for(lambda: pair(36)[1] in s.messages(), 10, "the note-off of Z")
    s.key("F7")
    time.sleep(0.3)
    played = [m for m in s.messages() if m[0] in (0x80, 0x90)]
    assert played == pair(36), f"at the port: {describe(played)}"

    target = os.path.join(s.folder, "held.mid")
    save_take(s, target)
    time.sleep(0.3)
    notes = read_notes(target)
    assert [(n[0] & 0xF0 == 0x90 and n[2] > 0, n[1]) for n in notes] == [(True, 36), (False, 36)], \
        f"in the take: {describe(notes)}"


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI, layout="us") as s:
        try:
            wait_until_playing(s)
            results.check("Z held plays once", note_held, s)
            results.check("Right held moves one octave", octave_held, s)
            results.check("Up held steps the velocity once", velocity_held, s)
            results.check("Z held while recording is in the take once", recorded_once, s)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
