"""A user plays every key of the four PC-keyboard rows, first with the US layout and then with
the Japanese one, and clicks keys of the on-screen keyboard with the mouse."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, view_origin,  # noqa: E402
                     wait_for, wait_until_playing)

INI = "[General]\nDevice=1\n"

# The physical keys of the four rows by XKB keycode, left to right, with their legends on the US
# and on the Japanese layout and the note each plays with the default bases (None: silent).
# A legend of None means the layout has no key symbol there, or the same one on two keys, so the
# key is sent by its keycode.
ROWS = {
    "Z row": [
        (52, "z", "z", 36), (53, "x", "x", 38), (54, "c", "c", 40), (55, "v", "v", 41),
        (56, "b", "b", 43), (57, "n", "n", 45), (58, "m", "m", 47), (59, "comma", "comma", 48),
        (60, "period", "period", 50), (61, "slash", "slash", 52), (97, None, None, 53),
    ],
    "A row": [
        (38, "a", "a", None), (39, "s", "s", 37), (40, "d", "d", 39), (41, "f", "f", None),
        (42, "g", "g", 42), (43, "h", "h", 44), (44, "j", "j", 46), (45, "k", "k", None),
        (46, "l", "l", 49), (47, "semicolon", "semicolon", 51),
        (48, "apostrophe", "colon", None), (51, "backslash", "bracketright", 54),
    ],
    "Q row": [
        (24, "q", "q", 55), (25, "w", "w", 57), (26, "e", "e", 59), (27, "r", "r", 60),
        (28, "t", "t", 62), (29, "y", "y", 64), (30, "u", "u", 65), (31, "i", "i", 67),
        (32, "o", "o", 69), (33, "p", "p", 71), (34, "bracketleft", "at", 72),
        (35, "bracketright", "bracketleft", 74),
    ],
    "number row": [
        (10, "1", "1", 54), (11, "2", "2", 56), (12, "3", "3", 58), (13, "4", "4", None),
        (14, "5", "5", 61), (15, "6", "6", 63), (16, "7", "7", None), (17, "8", "8", 66),
        (18, "9", "9", 68), (19, "0", "0", 70), (20, "minus", "minus", None),
        (21, "equal", "asciicircum", 73), (132, None, None, 75),
    ],
}

# Keys that play nothing and must reach no control of the panel either.
UNMAPPED = ["Tab", "Return", "BackSpace", "Left", "Right", "Prior", "Next", "Home", "End",
            "KP_1", "F1", "F2", "F12", "Shift_L", "Control_L"]

# The last key of every sequence: its note shows that everything sent before it has arrived.
SENTINEL = ("z", 36)


def note_pair(note):
    return [bytes([0x90, note, 100]), bytes([0x80, note, 0])]


def expected_for(notes):
    return [message for note in notes if note is not None for message in note_pair(note)]


def arrive(s, send, notes):
    """Clears the log, runs send(), and checks that exactly the notes' pairs arrive."""
    s.clear()
    send()
    expected = expected_for(list(notes) + [SENTINEL[1]])
    try:
        wait_for(lambda: s.messages()[-2:] == note_pair(SENTINEL[1]), 10, "the last note")
    except AssertionError:
        pass  # the comparison below shows what came instead
    got = s.messages()
    assert got == expected, f"expected {describe(expected)}, got {describe(got)}"


def keys(s, names, notes):
    arrive(s, lambda: s.key(*names, SENTINEL[0]), notes)


def set_layout(s, layout):
    subprocess.run(["setxkbmap", layout], env=s.env, check=True)
    query = subprocess.run(["setxkbmap", "-query"], env=s.env, capture_output=True, text=True,
                           check=True).stdout
    assert any(line.split() == ["layout:", layout] for line in query.splitlines()), query


def main(program, monitor):
    results = Results()
    # Every message of every key is checked: the server waits for a late client (synchronous
    # mode) rather than drop its cycle on a loaded machine.
    with Session(program, monitor, INI, layout="us", jack_sync=True) as s:
        try:
            wait_until_playing(s)

            for layout, column in (("us", 1), ("jp", 2)):
                set_layout(s, layout)
                for row, row_keys in ROWS.items():
                    names = [key[column] or str(key[0]) for key in row_keys]
                    results.check(f"{row} under {layout} ({' '.join(names)})", keys, s, names,
                                  [key[3] for key in row_keys])
            set_layout(s, "us")

            results.check("keys without a note", keys, s, UNMAPPED, [])
            results.check("keys with Shift and Ctrl", keys, s,
                          ["shift+z", "ctrl+z", "shift+2", "ctrl+q"], [36, 36, 56, 55])

            x0, y0 = view_origin(s)
            x0 += KEYBOARD_IN_VIEW[0]
            y0 += KEYBOARD_IN_VIEW[1]

            def at(x, y):
                return ["mousemove", "--window", s.window, str(x0 + x), str(y0 + y)]

            def mouse(commands, notes):
                def send():
                    for command in commands:
                        s.xdotool(*command)
                    s.key(SENTINEL[0])

                arrive(s, send, notes)

            # (what, xdotool commands in keyboard coordinates, notes)
            for what, commands, notes in [
                ("white key D1", [at(20, 40), ["click", "1"]], [26]),
                ("black key C#1", [at(10, 10), ["click", "1"]], [25]),
                ("white key C1 below the black keys", [at(10, 30), ["click", "1"]], [24]),
                ("black key A#6", [at(490, 10), ["click", "1"]], [94]),
                ("white key B6", [at(500, 40), ["click", "1"]], [95]),
                ("right of the last key", [at(507, 20), ["click", "1"]], []),
                ("double click", [at(20, 40), ["click", "--repeat", "2", "--delay", "60", "1"]],
                 [26, 26]),
                ("drag from C#1 to B6",
                 [at(10, 10), ["mousedown", "1"], at(500, 40), ["mouseup", "1"]], [25]),
            ]:
                results.check(f"mouse: {what}", mouse, commands, notes)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
