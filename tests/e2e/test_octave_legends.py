"""A user moves the PC manuals by octaves with the left and right cursor keys, holds a key
through a shift, and shows the PC keys' legends on the on-screen keys from the view menu; the
keyboard in the window is, pixel for pixel, the one the core draws for the same state."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, menu_command,  # noqa: E402
                     read_ppm, screenshot, view_origin, wait_for, wait_until_playing)

INI = "[General]\nDevice=1\n"
KEYBOARD_SIZE = (505, 48)


def note_pair(note):
    return [bytes([0x90, note, 100]), bytes([0x80, note, 0])]


def arrive(s, send, notes):
    """Clears the log, runs send(), and checks that exactly the notes' pairs arrive."""
    s.clear()
    send()
    expected = [message for note in notes for message in note_pair(note)]
    try:
        wait_for(lambda: len(s.messages()) >= len(expected), 10, "the notes")
    except AssertionError:
        pass  # the comparison below shows what came instead
    got = s.messages()
    assert got == expected, f"expected {describe(expected)}, got {describe(got)}"


def read_ini(s):
    with open(os.path.join(s.folder, "dulcora.ini"), encoding="utf-8") as f:
        return f.read()


def core_keyboard(s, monitor, octaves):
    tools = os.environ.get("DULCORA_TOOLS_DIR", os.path.dirname(os.path.abspath(monitor)))
    target = os.path.join(s.folder, "keyboard.ppm")
    subprocess.run([os.path.join(tools, "dulcora_KeyboardPicture"), s.folder, str(octaves),
                    target], check=True)
    with open(target, "rb") as f:
        return read_ppm(f.read())


def check_keyboard(s, monitor, octaves):
    expected = core_keyboard(s, monitor, octaves)
    assert (expected.width, expected.height) == KEYBOARD_SIZE
    x0, y0 = view_origin(s)
    shown = None

    def matches():
        nonlocal shown
        shown = screenshot(s).region(x0 + KEYBOARD_IN_VIEW[0], y0 + KEYBOARD_IN_VIEW[1],
                                     *KEYBOARD_SIZE)
        return shown.rgb == expected.rgb

    try:
        wait_for(matches, 10, "the keyboard")
    except AssertionError:
        wrong = [(x, y) for y in range(expected.height) for x in range(expected.width)
                 if shown.pixel(x, y) != expected.pixel(x, y)]
        raise AssertionError(f"{len(wrong)} pixels differ, first {wrong[:5]}") from None


def octave_steps(s):
    # Z plays the lower manual's first key: white slot 7 + 7 × shift, from -1 to +3.
    arrive(s, lambda: s.key("Left", "z"), [24])
    arrive(s, lambda: s.key("Left", "z"), [24])
    arrive(s, lambda: s.key("Right", "Right", "z"), [48])
    arrive(s, lambda: s.key("Right", "Right", "Right", "q"), [91])
    arrive(s, lambda: s.key("z", "Left", "Left", "Left", "z"), [72, 36])


def held_through_shift(s):
    def send():
        s.keydown("z")
        s.key("Right")
        s.keyup("z")
        s.key("Left", "x")

    arrive(s, send, [36, 38])


def legends_from_the_menu(s, monitor):
    check_keyboard(s, monitor, 0)
    menu_command(s, "alt+v", "k", "the view menu")
    wait_for(lambda: "ShowPcKeys=1\n" in read_ini(s), 10, "ShowPcKeys=1 in dulcora.ini")
    check_keyboard(s, monitor, 0)
    s.key("Right")
    check_keyboard(s, monitor, 1)
    s.key("Left", "Left")
    check_keyboard(s, monitor, -1)
    s.key("Right")


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            # The core's own legends are the Japanese layout's. Set while Dulcora runs: the X
            # server goes back to its own map when its last client leaves.
            subprocess.run(["setxkbmap", "jp"], env=s.env, check=True)
            wait_until_playing(s)
            results.check("left and right at the port", octave_steps, s)
            results.check("a key held through a shift ends its own note", held_through_shift, s)
            results.check("legends from the view menu", legends_from_the_menu, s, monitor)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
