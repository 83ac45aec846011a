"""Split and layer played on the real X server: the PC keys (one held past the repeat delay),
the space bar's pedal and a keyboard on JACK sound on the channels the mode sends them to, each
at its channel's velocity, and the saved take holds every note on the channel it sounded on."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, save_take,  # noqa: E402
                     screenshot, settle, view_origin, wait_for, wait_until_playing)
from test_midi_input import Keyboard, connected, read_take, sounding  # noqa: E402

KEYBOARD = "e2e-split-keys"
SPLIT_KEY = 48
SECOND = 3  # the second channel, 1 to 16


def ini(mode):
    return (f"[General]\nDevice=1\nInputDevice={KEYBOARD}:out\nSplitMode={mode}\n"
            f"SplitKey={SPLIT_KEY}\nSplitChannel={SECOND}\n[Record]\nTemp=120\nBase=480\n")


def on(channel, note, velocity):
    return bytes([0x90 | (channel - 1), note, velocity])


def off(channel, note):
    return bytes([0x80 | (channel - 1), note, 0])


def pedal(channel, value):
    return bytes([0xB0 | (channel - 1), 64, value])


def expected(mode):
    """What the playing below sends: Z (36) held, Q (55) tapped, the pedal, the input's 40 and
    64. Channel 1 plays at 108 (one step up), the second channel at its own 100; the input's
    notes keep their velocity."""

    def routed(note):
        if mode == 1:
            return [SECOND] if note < SPLIT_KEY else [1]
        return [1, SECOND]

    def played(note, velocity=None):
        channels = routed(note)
        ons = [on(c, note, velocity or (108 if c == 1 else 100)) for c in channels]
        return ons + [off(c, note) for c in channels]

    both = [1, SECOND]
    return (played(36) + played(55) + [pedal(c, 127) for c in both] + [pedal(c, 0) for c in both]
            + played(40, 90) + played(64, 70))


def notes_and_pedals(messages):
    """The notes and pedals of channels other than the metronome's, note-ons of velocity 0 as
    note-offs."""
    kept = []
    for m in messages:
        if len(m) != 3 or m[0] & 15 == 9:
            continue
        kind = m[0] & 0xF0
        if kind == 0x90 and m[2] == 0:
            kept.append(bytes([0x80 | (m[0] & 15), m[1], 0]))
        elif kind in (0x80, 0x90) or (kind == 0xB0 and m[1] == 64):
            kept.append(bytes([m[0], m[1], 0 if kind == 0x80 else m[2]]))
    return kept


def play(s, keys):
    s.keydown("z")
    # Longer than the X server's repeat delay: its repeats play nothing more.
    time.sleep(1.0)
    s.keyup("z")
    time.sleep(0.15)
    s.key("q")
    time.sleep(0.15)
    s.keydown("space")
    time.sleep(0.15)
    s.keyup("space")
    time.sleep(0.15)
    for note, velocity in ((40, 90), (64, 70)):
        keys.send(True, 10, 0x90, note, velocity)
        time.sleep(0.15)
        keys.send(True, 10, 0x80, note, 0)
        time.sleep(0.15)


def run(program, monitor, mode, results):
    name = {1: "split", 2: "layer"}[mode]
    with Session(program, monitor, ini(mode)) as s:
        try:
            settle(s)
            keys = Keyboard(s, KEYBOARD)
            wait_for(lambda: connected(s, f"{KEYBOARD}:out"), 10,
                     "Dulcora's input connected to the keyboard")
            wait_until_playing(s, key="q", note=55)
            s.key("Up")
            time.sleep(0.2)

            def the_split_key_is_marked():
                origin = view_origin(s)
                picture = screenshot(s)
                # White slot 14 holds note 48; the bar lies on its two rows above the outline.
                x = origin[0] + KEYBOARD_IN_VIEW[0] + 12 * 14 + 6
                y = origin[1] + KEYBOARD_IN_VIEW[1] + 46
                marked = picture.pixel(x, y) == (0, 0, 255)
                assert marked == (mode == 1), picture.pixel(x, y)
                assert picture.pixel(x + 12, y) == (255, 255, 255), picture.pixel(x + 12, y)

            results.check(f"{name}: the keyboard marks the split key only while split",
                          the_split_key_is_marked)

            s.clear()
            play(s, keys)
            time.sleep(0.3)
            heard = notes_and_pedals(s.messages())

            def every_message_on_its_channels():
                assert heard == expected(mode), f"{describe(heard)} != {describe(expected(mode))}"

            results.check(f"{name}: every message reaches the port on its channels",
                          every_message_on_its_channels)

            s.key("F5")
            wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
                     "the count-in and the downbeat")
            s.clear()
            play(s, keys)
            time.sleep(0.3)
            s.key("F7")
            time.sleep(0.3)
            recorded = notes_and_pedals(s.messages())
            target = os.path.join(s.folder, "take")
            save_take(s, target, target + ".mid")
            stored = [m for _, m in read_take(target + ".mid")]
            # The set-up block holds no pedal while it is up: what follows it is what was played.
            taken = notes_and_pedals(stored)

            def the_take_holds_every_note_on_its_channel():
                assert recorded == expected(mode), describe(recorded)
                assert taken == recorded, f"{describe(taken)} != {describe(recorded)}"
                assert sounding(stored) == set(), describe(stored)

            results.check(f"{name}: the saved take holds every note on the channel it sounded",
                          the_take_holds_every_note_on_its_channel)
        finally:
            s.cleanup()


def main(program, monitor):
    results = Results()
    for mode in (1, 2):
        run(program, monitor, mode, results)
    return results.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
