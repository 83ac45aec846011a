"""A user plays the built-in key maps with real keys on the X server, every binding of each at
the JACK port, holds a Shift binding while Shift goes up, chooses a map of their own from the
キー割り当て menu, and makes one in the key map editor; both play again after a restart."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, popups,  # noqa: E402
                     view_origin, visible_window, wait_for, wait_until_playing)

# Every binding of the two built-in maps of their own: (keys as xdotool types them on the US
# layout, note). The first entry is the sentinel that ends each sequence.
TRACKER = [
    ("z", 48), ("s", 49), ("x", 50), ("d", 51), ("c", 52), ("v", 53), ("g", 54), ("b", 55),
    ("h", 56), ("n", 57), ("j", 58), ("m", 59), ("comma", 60), ("l", 61), ("period", 62),
    ("semicolon", 63), ("slash", 64),
    ("q", 60), ("2", 61), ("w", 62), ("3", 63), ("e", 64), ("r", 65), ("5", 66), ("t", 67),
    ("6", 68), ("y", 69), ("7", 70), ("u", 71), ("i", 72), ("9", 73), ("o", 74), ("0", 75),
    ("p", 76), ("bracketleft", 77), ("equal", 78), ("bracketright", 79),
]
TRACKER_SILENT = ["a", "f", "k", "1", "4", "8", "minus", "apostrophe", "Tab"]

VP61 = [
    ("1", 36), ("shift+1", 37), ("2", 38), ("shift+2", 39), ("3", 40), ("4", 41), ("shift+4", 42),
    ("5", 43), ("shift+5", 44), ("6", 45), ("shift+6", 46), ("7", 47),
    ("8", 48), ("shift+8", 49), ("9", 50), ("shift+9", 51), ("0", 52),
    ("q", 53), ("shift+q", 54), ("w", 55), ("shift+w", 56), ("e", 57), ("shift+e", 58),
    ("r", 59), ("t", 60), ("shift+t", 61), ("y", 62), ("shift+y", 63), ("u", 64),
    ("i", 65), ("shift+i", 66), ("o", 67), ("shift+o", 68), ("p", 69), ("shift+p", 70),
    ("a", 71), ("s", 72), ("shift+s", 73), ("d", 74), ("shift+d", 75), ("f", 76),
    ("g", 77), ("shift+g", 78), ("h", 79), ("shift+h", 80), ("j", 81), ("shift+j", 82),
    ("k", 83), ("l", 84), ("shift+l", 85),
    ("z", 86), ("shift+z", 87), ("x", 88), ("c", 89), ("shift+c", 90), ("v", 91),
    ("shift+v", 92), ("b", 93), ("shift+b", 94), ("n", 95), ("m", 96),
    # Shift on a key with no black key above it plays the key itself.
    ("shift+3", 40), ("shift+m", 96),
]
VP61_SILENT = ["minus", "equal", "bracketleft", "semicolon", "comma", "slash", "Tab"]

# A map of the user's own: several keys on one note, a Shift layer and a chord.
USER_MAP = ("# ドラム: Z と X にバスドラム、Shift+Z にスネア、A に和音\n"
            "AB01 36\nAB02 36\nShift+AB01 38\nAC01 48 52 55\n")
USER_NAME = "ドラム"

HOLD_SECONDS = 1.5


def on(note):
    return bytes([0x90, note, 100])


def off(note):
    return bytes([0x80, note, 0])


def arrive(s, send, expected):
    """Clears the log, runs send(), and checks that exactly the expected messages arrive."""
    s.clear()
    send()
    try:
        wait_for(lambda: s.messages()[-2:] == expected[-2:], 10, describe(expected[-2:]))
    except AssertionError:
        pass  # the comparison below shows what came instead
    got = s.messages()
    assert got == expected, f"expected {describe(expected)}, got {describe(got)}"


def every_binding(s, table, silent):
    sentinel = table[0]
    expected = [m for _, note in table + [sentinel] for m in (on(note), off(note))]
    arrive(s, lambda: s.key(*[k for k, _ in table], *silent, sentinel[0]), expected)


def shift_up_while_held(s, sentinel):
    """Shift+1 held past the repeat delay, Shift let go first: one note, ended at the release."""
    def send():
        s.keydown("Shift_L")
        s.keydown("1")
        time.sleep(HOLD_SECONDS)
        s.keyup("Shift_L")
        time.sleep(HOLD_SECONDS)
        s.keyup("1")
        s.key(sentinel[0])

    arrive(s, send, [on(37), off(37), on(sentinel[1]), off(sentinel[1])])


def shift_down_while_held(s, sentinel):
    """1 held, Shift pressed while it is down and let go after it: one plain note."""
    def send():
        s.keydown("1")
        time.sleep(HOLD_SECONDS)
        s.keydown("Shift_L")
        time.sleep(HOLD_SECONDS)
        s.keyup("1")
        s.keyup("Shift_L")
        s.key(sentinel[0])

    arrive(s, send, [on(36), off(36), on(sentinel[1]), off(sentinel[1])])


# Every message of every binding is checked: the servers wait for a late client (synchronous
# mode) rather than drop its cycle on a loaded machine.
def built_in(program, monitor, results, map_id, table, silent):
    ini = f"[General]\nDevice=1\nKeyMap={map_id}\n"
    with Session(program, monitor, ini, layout="us", jack_sync=True) as s:
        try:
            wait_until_playing(s, table[0][0], table[0][1])
            results.check(f"{map_id}: every binding", every_binding, s, table, silent)
            if map_id == "vp61":
                results.check("vp61: Shift let go while Shift+1 is held", shift_up_while_held,
                              s, ("2", 38))
                results.check("vp61: Shift pressed while 1 is held", shift_down_while_held, s,
                              ("2", 38))
        finally:
            s.cleanup()


def saved_key_map(s):
    with open(os.path.join(s.folder, "dulcora.ini"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("KeyMap="):
                return line.rstrip("\n")[len("KeyMap="):]
    return None


def choose_users_map(s):
    """表示 → キー割り当て by their mnemonics, then the user's only map, the item above the
    editor's."""
    s.key("alt+v")
    wait_for(lambda: popups(s), 10, "the view menu")
    s.xdotool("key", "m")
    wait_for(lambda: len(popups(s)) >= 2, 10, "the key map submenu")
    s.xdotool("key", "Up", "Up", "Return")
    wait_for(lambda: not popups(s), 10, "the menus to close")
    wait_for(lambda: saved_key_map(s) == USER_NAME, 10, "KeyMap in dulcora.ini")


def standard_again(s):
    """表示 → キー割り当て → 標準 (2段鍵盤), the first item: the two manuals play again."""
    s.key("alt+v")
    wait_for(lambda: popups(s), 10, "the view menu")
    s.xdotool("key", "m")
    wait_for(lambda: len(popups(s)) >= 2, 10, "the key map submenu")
    s.xdotool("key", "Return")
    wait_for(lambda: not popups(s), 10, "the menus to close")
    wait_for(lambda: saved_key_map(s) == "", 10, "an empty KeyMap in dulcora.ini")
    arrive(s, lambda: s.key("z", "s", "q", "2", "shift+z", "z"),
           [on(36), off(36), on(37), off(37), on(55), off(55), on(56), off(56), on(36), off(36),
            on(36), off(36)])


def user_map_plays(s):
    expected = [on(36), off(36), on(36), off(36), on(38), off(38),
                on(48), on(52), on(55), off(48), off(52), off(55), on(36), off(36)]
    arrive(s, lambda: s.key("z", "x", "shift+z", "a", "q", "z"), expected)


def user_map(program, monitor, results):
    first = Session(program, monitor, "[General]\nDevice=1\n", layout="us", jack_sync=True)
    os.makedirs(os.path.join(first.folder, "keymaps"))
    with open(os.path.join(first.folder, "keymaps", USER_NAME + ".keymap"), "w",
              encoding="utf-8") as f:
        f.write(USER_MAP)
    with first as s:
        wait_until_playing(s)
        results.check("the user's map chosen in the menu", choose_users_map, s)
        results.check("the user's map plays", user_map_plays, s)
        results.check("the standard map chosen again", standard_again, s)
        results.check("the user's map chosen once more", choose_users_map, s)
    # The same folder started again: the settings file names the map.
    again = Session(program, monitor, None, layout="us", jack_sync=True)
    os.rmdir(again.folder)
    again.folder = first.folder
    with again as s:
        try:
            wait_until_playing(s, "z", 36)
            results.check("the user's map plays after a restart", user_map_plays, s)
        finally:
            s.cleanup()


EDITOR_TITLE = "キー割り当ての編集"


def open_editor(s):
    """表示 → キー割り当て → キー割り当ての編集, the submenu's last item."""
    s.key("alt+v")
    wait_for(lambda: popups(s), 10, "the view menu")
    s.xdotool("key", "m")
    wait_for(lambda: len(popups(s)) >= 2, 10, "the key map submenu")
    s.xdotool("key", "Up", "Return")
    return wait_for(lambda: visible_window(s, EDITOR_TITLE), 10, "the key map editor")


def make_in_editor(s):
    """C4 and then E4+G4 clicked on the keyboard, each followed by its PC key; the map saved as
    "mine" and the editor closed."""
    x0, y0 = view_origin(s)
    editor = open_editor(s)
    # Without a window manager the editor opens over the main window: beside it, as a user
    # would place it.
    s.xdotool("windowmove", "--sync", editor, "700", "0")

    def click_white(slot):
        s.click(x0 + KEYBOARD_IN_VIEW[0] + slot * 12 + 6, y0 + KEYBOARD_IN_VIEW[1] + 40)

    s.clear()
    click_white(21)
    s.key("z")
    click_white(23)
    click_white(25)
    s.key("shift+z")
    # The clicks sound; the keys that took the notes do not.
    wait_for(lambda: len(s.messages()) >= 6, 10, "the three clicked notes")
    time.sleep(0.3)
    got = s.messages()
    clicked = [on(60), off(60), on(64), off(64), on(67), off(67)]
    assert got == clicked, f"expected {describe(clicked)}, got {describe(got)}"
    s.xdotool("windowfocus", "--sync", editor)
    s.xdotool("key", "--window", editor, "alt+n")
    s.xdotool("type", "--window", editor, "mine")
    s.xdotool("key", "--window", editor, "alt+s")
    wait_for(lambda: saved_key_map(s) == "mine", 10, "KeyMap=mine in dulcora.ini")
    path = os.path.join(s.folder, "keymaps", "mine.keymap")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    assert "\nAB01 60\n" in text and "\nShift+AB01 64 67\n" in text, text
    s.xdotool("windowfocus", "--sync", editor)
    s.xdotool("key", "Escape")
    wait_for(lambda: not visible_window(s, EDITOR_TITLE), 10, "the editor to close")


def editor_map_plays(s):
    arrive(s, lambda: s.key("z", "shift+z", "z"),
           [on(60), off(60), on(64), on(67), off(64), off(67), on(60), off(60)])


def editor(program, monitor, results):
    first = Session(program, monitor, "[General]\nDevice=1\n", layout="us", jack_sync=True)
    with first as s:
        wait_until_playing(s)
        results.check("a map made in the editor", make_in_editor, s)
        results.check("the editor's map plays", editor_map_plays, s)
    again = Session(program, monitor, None, layout="us", jack_sync=True)
    os.rmdir(again.folder)
    again.folder = first.folder
    with again as s:
        try:
            wait_until_playing(s, "z", 60)
            results.check("the editor's map plays after a restart", editor_map_plays, s)
        finally:
            s.cleanup()


def main(program, monitor):
    results = Results()
    built_in(program, monitor, results, "tracker", TRACKER, TRACKER_SILENT)
    built_in(program, monitor, results, "vp61", VP61, VP61_SILENT)
    user_map(program, monitor, results)
    editor(program, monitor, results)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
