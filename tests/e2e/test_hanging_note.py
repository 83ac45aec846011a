"""A user holds keys and moves the focus to another program, or opens a menu or a list: the notes
stop at once, while the keys are still down, and the keyboard shows them up again. Nothing sounds
on, also when the session ends and the system asks the program to quit while a key is held."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, other_window,  # noqa: E402
                     screenshot, view_origin, visible_window, wait_for, wait_until_playing)

INI = "[General]\nDevice=1\n"
RED = (255, 0, 0)
WHITE = (255, 255, 255)
# The middle of the family list's box in the view, in pixels.
FAMILY_IN_VIEW = (458, 20)


def on(note):
    return bytes([0x90, note, 100])


def off(note):
    return bytes([0x80, note, 0])


def mark(white_slot):
    """Keyboard coordinates of the middle of a white key's red down mark."""
    return 12 * white_slot + 6, 41


def held_while_focus_leaves(s, other, keyboard, pc_keys, mouse_slot, notes):
    """Holds pc_keys (and the mouse on white key mouse_slot, if given), moves the focus to
    other and expects a note-off for each note while all is still held."""
    x0, y0 = keyboard

    def colour(slot):
        x, y = mark(slot)
        return screenshot(s).pixel(x0 + x, y0 + y)

    slots = [slot for _, slot in pc_keys] + ([mouse_slot] if mouse_slot is not None else [])
    s.clear()
    held = []
    try:
        for name, _ in pc_keys:
            s.keydown(name)
            held.append(name)
        if mouse_slot is not None:
            x, y = mark(mouse_slot)
            s.xdotool("mousemove", "--window", s.window, str(x0 + x), str(y0 + y))
            s.xdotool("mousedown", "1")
        wait_for(lambda: s.messages() == [on(n) for n in notes], 5, f"the notes {notes}")
        for slot in slots:
            wait_for(lambda: colour(slot) == RED, 5, f"the down mark of white key {slot}")

        s.xdotool("windowfocus", "--sync", other)
        wait_for(lambda: len(s.messages()) >= 2 * len(notes), 5,
                 f"note-offs while the keys are held, got {describe(s.messages())}")
        releases = s.messages()[len(notes):]
        assert sorted(releases) == sorted(off(n) for n in notes), describe(releases)
        for slot in slots:
            wait_for(lambda: colour(slot) == WHITE, 5, f"white key {slot} drawn up again")
    finally:
        if mouse_slot is not None:
            s.xdotool("mouseup", "1")
        # Released where the focus now is, as the user's fingers would.
        for name in held:
            s.xdotool("keyup", name)

    # The releases that came after the focus had gone sent nothing; the keys play again.
    s.key("z")
    wait_for(lambda: s.messages()[-1:] == [off(36)], 5, "the note of Z")
    assert s.messages()[2 * len(notes):] == [on(36), off(36)], describe(s.messages())


def held_while_popup_opens(s, keyboard, open_popup):
    """Holds Z, opens a popup with open_popup, lets Z go while the popup has the keyboard and
    closes the popup: Z's note-off came when the popup opened."""
    x0, y0 = keyboard
    x, y = mark(7)

    def colour():
        return screenshot(s).pixel(x0 + x, y0 + y)

    s.clear()
    s.keydown("z")
    try:
        wait_for(lambda: s.messages() == [on(36)], 5, "the note of Z")
        wait_for(lambda: colour() == RED, 5, "the down mark of Z")
        open_popup()
        # A popup bears the program's title; its window is not the main one.
        wait_for(lambda: visible_window(s, "Dulcora"), 5, "the popup")
        wait_for(lambda: len(s.messages()) >= 2, 5,
                 f"the note-off while Z is held, got {describe(s.messages())}")
        assert s.messages() == [on(36), off(36)], describe(s.messages())
        wait_for(lambda: colour() == WHITE, 5, "Z drawn up again")
    finally:
        # To the popup, which holds the keyboard.
        s.xdotool("keyup", "z")
        s.xdotool("key", "Escape")
    wait_for(lambda: not visible_window(s, "Dulcora"), 5, "the popup to close")
    assert s.messages() == [on(36), off(36)], describe(s.messages())

    s.key("z")
    wait_for(lambda: s.messages()[-1:] == [off(36)], 5, "the note of Z after the popup")
    assert s.messages()[2:] == [on(36), off(36)], describe(s.messages())


def ended_by_the_system(s):
    """Holds Z and sends SIGTERM, as a session that ends does: the program closes its output
    cleanly, silencing the channel, and exits."""
    s.keydown("z")
    wait_for(lambda: on(36) in s.messages(), 5, "the note of Z")
    s.clear()
    s.dulcora.send_signal(signal.SIGTERM)
    try:
        code = s.dulcora.wait(timeout=10)
    finally:
        s.xdotool("keyup", "z")
    assert code == 0, f"the program ended with {code}"
    releases = [off(36), bytes([0xB0, 120, 0]), bytes([0xB0, 123, 0])]
    assert any(m in s.messages() for m in releases), (
        f"nothing silenced the note: {describe(s.messages())}")


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            wait_until_playing(s)
            x0, y0 = view_origin(s)
            keyboard = (x0 + KEYBOARD_IN_VIEW[0], y0 + KEYBOARD_IN_VIEW[1])
            other = other_window(s)
            # (what, PC keys with the white key they hold, white key held by the mouse, notes)
            for what, pc_keys, mouse_slot, notes in [
                ("one PC key", [("z", 7)], None, [36]),
                ("two PC keys and the mouse", [("z", 7), ("q", 18)], 1, [36, 55, 26]),
            ]:
                results.check(what, held_while_focus_leaves, s, other, keyboard, pc_keys,
                              mouse_slot, notes)
            family = (x0 + FAMILY_IN_VIEW[0], y0 + FAMILY_IN_VIEW[1])
            for what, open_popup in [
                ("the family list", lambda: s.click(*family)),
                ("the file menu by Alt+F", lambda: s.key("alt+f")),
            ]:
                results.check(what, held_while_popup_opens, s, keyboard, open_popup)
            results.check("the program ended by the system while a key is held",
                          ended_by_the_system, s)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
