"""A user records while holding a note with a PC key or the mouse, and meanwhile changes the
channel, changes the key shift or presses Esc. The held note ends there, in the sound and in
the saved take; the key let go afterwards sends nothing, on no channel and no note, and the
next key plays on the channel and with the shift now chosen. Then, without recording, a note
held by the mouse through Esc ends the kept phrase, so that ten seconds later a new one begins."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, menu_command,  # noqa: E402
                     own_jack_server, save_take, view_origin, wait_for, wait_until_playing)

INI = "[General]\nDevice=1\n[Record]\nTemp=240\n"
# The right arrows of the channel and key-shift selectors in the view, in pixels.
CHANNEL_UP_IN_VIEW = (357, 20)
KEY_SHIFT_UP_IN_VIEW = (532, 83)
# Z and the mouse on white key 7 play note 36, X note 38.
MOUSE_ON_Z_IN_KEYBOARD = (12 * 7 + 6, 41)


def read_notes(path):
    """The note entries of the saved file, a release as velocity 0, in their order."""
    script = (
        "import mido, sys\n"
        "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
        "    if m.type in ('note_on', 'note_off'):\n"
        "        v = m.velocity if m.type == 'note_on' else 0\n"
        "        print(m.channel + 1, m.note, v)\n"
    )
    result = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True,
                            text=True, check=True)
    return [tuple(int(x) for x in line.split()) for line in result.stdout.split("\n") if line]


def played_notes(messages):
    """Note messages other than the metronome's, on channel 10."""
    return [m for m in messages if m[0] & 0xE0 == 0x80 and m[0] & 0x0F != 9]


class Player:
    def __init__(self, s):
        self.s = s
        x0, y0 = view_origin(s)
        self.view = (x0, y0)
        self.keyboard = (x0 + KEYBOARD_IN_VIEW[0], y0 + KEYBOARD_IN_VIEW[1])

    def click_in_view(self, place):
        self.s.click(self.view[0] + place[0], self.view[1] + place[1])

    def mouse_down_on_z(self):
        x, y = MOUSE_ON_Z_IN_KEYBOARD
        self.s.xdotool("mousemove", "--window", self.s.window, str(self.keyboard[0] + x),
                       str(self.keyboard[1] + y))
        self.s.xdotool("mousedown", "1")

    def mouse_up(self):
        self.s.xdotool("mouseup", "1")


def silenced_while_held(s, hold, let_go, silence, silence_word, held, channel, later):
    """Holds note `held` on channel 1 or 2 (as `silence_word` names it), silences that channel,
    lets the note go and plays X: the note's release leaves with the silence only, and X sounds
    on `channel` as note `later`. Each key is held for less than the X server's repeat delay."""
    s.clear()
    status = 0x90 + (silence_word[0] & 0x0F)
    try:
        hold()
        wait_for(lambda: bytes([status, held, 100]) in s.messages(), 5,
                 f"the held note {held}, got {describe(s.messages())}")
        silence()
        wait_for(lambda: silence_word in s.messages(), 5, f"the silence {silence_word.hex(' ')}")
    finally:
        let_go()
    after = s.messages().index(silence_word)
    s.key("x")
    wait_for(lambda: bytes([0x80 + channel - 1, later, 0]) in s.messages(), 5,
             f"X as note {later} on channel {channel}, got {describe(s.messages())}")
    # Nothing for the key let go, on no channel and no note number.
    notes = played_notes(s.messages()[after:])
    assert notes == [bytes([0x90 + channel - 1, later, 100]), bytes([0x80 + channel - 1, later, 0])
                     ], f"after the silence: {describe(notes)}"


def recorded_take(s, player, results):
    s.key("F5")
    wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
             "the count-in and the downbeat")
    results.check("a PC key held through a channel change", silenced_while_held, s,
                  lambda: s.keydown("z"), lambda: s.keyup("z"),
                  lambda: player.click_in_view(CHANNEL_UP_IN_VIEW), bytes([0xB0, 120, 0]), 36,
                  2, 38)
    results.check("a PC key held through a key shift change", silenced_while_held, s,
                  lambda: s.keydown("z"), lambda: s.keyup("z"),
                  lambda: player.click_in_view(KEY_SHIFT_UP_IN_VIEW), bytes([0xB1, 120, 0]), 36,
                  2, 39)
    results.check("the mouse held through Esc", silenced_while_held, s, player.mouse_down_on_z,
                  player.mouse_up, lambda: s.key("Escape"), bytes([0xB1, 120, 0]), 37, 2, 39)
    s.key("F7")
    time.sleep(0.3)
    target = os.path.join(s.folder, "held.mid")
    save_take(s, target)
    time.sleep(0.3)
    results.check("the saved take ends each held note at its silence", lambda: expect_notes(
        read_notes(target),
        [(1, 36, 100), (1, 36, 0), (2, 38, 100), (2, 38, 0),
         (2, 36, 100), (2, 36, 0), (2, 39, 100), (2, 39, 0),
         (2, 37, 100), (2, 37, 0), (2, 39, 100), (2, 39, 0)]))


def expect_notes(notes, expected):
    assert notes == expected, f"the file holds {notes}"


def kept_phrase(s, player):
    """The mouse holds a note through Esc and lets go; ten seconds later C begins a new
    phrase, which is all that is taken."""
    s.clear()
    player.mouse_down_on_z()
    try:
        wait_for(lambda: bytes([0x91, 37, 100]) in s.messages(), 5, "the mouse's note")
        s.key("Escape")
        wait_for(lambda: bytes([0xB1, 120, 0]) in s.messages(), 5, "the panic")
    finally:
        player.mouse_up()
    time.sleep(10.5)
    s.key("c")
    wait_for(lambda: bytes([0x81, 41, 0]) in s.messages(), 5, "the note of C")
    menu_command(s, "alt+r", "c", "the record menu")
    target = os.path.join(s.folder, "phrase.mid")
    save_take(s, target)
    time.sleep(0.3)
    expect_notes(read_notes(target), [(2, 41, 100), (2, 41, 0)])


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            own_jack_server(s)
            wait_until_playing(s)
            player = Player(s)
            recorded_take(s, player, results)
            results.check("the mouse held through Esc ends the kept phrase", kept_phrase, s,
                          player)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
