"""A user plays with the keys beside the notes: the cursor keys and the keypad's + and - set how
hard the notes are played, the space bar is the sustain pedal, and Esc silences everything."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, view_origin,  # noqa: E402
                     wait_for, wait_until_playing)

INI = "[General]\nDevice=1\n"

PEDAL_DOWN = bytes([0xB0, 0x40, 0x7F])
PEDAL_UP = bytes([0xB0, 0x40, 0x00])

# The channel selector's arrows, in the view's client area.
CHANNEL_PREVIOUS_X = 335
CHANNEL_NEXT_X = 357
CHANNEL_ARROWS_Y = 20
# White key C2 on the keyboard, clicked in its lower half.
C2_ON_KEYBOARD = (90, 40)


def z_pair(velocity):
    return [bytes([0x90, 36, velocity]), bytes([0x80, 36, 0])]


def panic():
    return [bytes([0xB0 + n, controller, 0]) for n in range(16) for controller in (0x40, 0x7B, 0x78)]


def arrive(s, send, expected, ignored=()):
    """Clears the log, runs send(), whose last key is Z, and checks that exactly the expected
    messages arrive, leaving out those in `ignored`."""
    s.clear()
    send()
    try:
        wait_for(lambda: s.messages()[-1:] == [bytes([0x80, 36, 0])], 10, "the note of Z")
    except AssertionError:
        pass  # the comparison below shows what came instead
    got = [message for message in s.messages() if message not in ignored]
    assert got == expected, f"expected {describe(expected)}, got {describe(got)}"


def velocity_steps(s, keys, velocity):
    arrive(s, lambda: s.key(*keys, "z"), z_pair(velocity))


def pedal(s):
    x0, y0 = view_origin(s)

    def channel_arrow(x, program):
        s.click(x0 + x, y0 + CHANNEL_ARROWS_Y)
        wait_for(lambda: program in s.messages(), 10, f"the program {program.hex(' ')}")

    s.clear()
    s.keydown("space")
    # Held long enough for the server's auto-repeat to start; the mouse plays the note under
    # the pedal, since a key pressed would end the space bar's repeats.
    time.sleep(0.8)
    s.click(x0 + KEYBOARD_IN_VIEW[0] + C2_ON_KEYBOARD[0],
            y0 + KEYBOARD_IN_VIEW[1] + C2_ON_KEYBOARD[1])
    wait_for(lambda: bytes([0x80, 36, 0]) in s.messages(), 10, "the note under the pedal")
    # The next channel lifts the pedal while the space bar is still held: its repeats, which go
    # on meanwhile, must not press it again there.
    channel_arrow(CHANNEL_NEXT_X, bytes([0xC1, 0]))
    time.sleep(0.8)
    s.keyup("space")
    channel_arrow(CHANNEL_PREVIOUS_X, bytes([0xC0, 0]))
    s.key("z")
    wait_for(lambda: s.messages().count(bytes([0x80, 36, 0])) == 2, 10, "the note after it")
    got = [m for m in s.messages()
           if m[0] & 0xF0 in (0x80, 0x90) or (m[0] & 0xF0 == 0xB0 and m[1] == 0x40)]
    expected = [PEDAL_DOWN, *z_pair(100), PEDAL_UP, *z_pair(100)]
    assert got == expected, f"expected {describe(expected)}, got {describe(got)}"


def escape(s):
    def send():
        s.keydown("x")
        s.keydown("space")
        wait_for(lambda: PEDAL_DOWN in s.messages(), 10, "the pedal")
        s.key("Escape")
        wait_for(lambda: len(s.messages()) >= 2 + 48, 10, "the panic")
        # The pedal was lifted by the panic: its key coming up sends nothing more.
        s.keyup("space")
        s.keyup("x")
        s.key("z")

    # The held key's own release may still name its silenced note.
    arrive(s, send, [bytes([0x90, 38, 100]), PEDAL_DOWN, *panic(), *z_pair(100)],
           ignored=[bytes([0x80, 38, 0])])


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI, layout="us") as s:
        try:
            wait_until_playing(s)
            results.check("space is the pedal, its auto-repeats never press it again", pedal, s)
            results.check("Esc lifts the pedal and silences every channel", escape, s)
            results.check("up steps the velocity by 8", velocity_steps, s, ["Up"], 108)
            results.check("down twice", velocity_steps, s, ["Down", "Down"], 92)
            results.check("keypad plus", velocity_steps, s, ["KP_Add"], 100)
            results.check("keypad minus", velocity_steps, s, ["KP_Subtract"], 92)
            results.check("up stops at 127", velocity_steps, s, ["Up"] * 6, 127)
            results.check("down stops at 1", velocity_steps, s, ["Down"] * 17, 1)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
