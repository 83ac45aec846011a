"""Another program plugged into Dulcora's input and out again while the keyboard holds a note:
the keyboard is not lost, the note sounds on until the keyboard's own note-off, and the take
holds it for as long as it was held; a pedal held on the keyboard when the recording starts
begins the take."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Results, Session, describe, save_take, settle, wait_for  # noqa: E402
from test_midi_input import (INI, KEYBOARD, TICKS_PER_SECOND, Keyboard,  # noqa: E402
                             connected, read_take, sounding)

OTHER = "e2e-other"
NOTE = 62


def jack(session, *args):
    subprocess.run(["jack_" + args[0], *args[1:]], env=session.env, check=True, timeout=10)


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            settle(s)
            keys = Keyboard(s)
            wait_for(lambda: connected(s), 10, "Dulcora's input connected to the keyboard")
            # JACK drops what is sent before a new connection carries data.
            time.sleep(0.5)
            keys.send(True, 0, 0xB0, 64, 127)
            wait_for(lambda: bytes([0xB0, 64, 127]) in s.messages(), 5, "the keyboard's pedal")
            s.clear()

            s.key("F5")
            wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
                     "the count-in and the downbeat")
            keys.send(True, 0, 0x90, NOTE, 100)
            wait_for(lambda: bytes([0x90, NOTE, 100]) in s.messages(), 5, "the held note")

            # A second program on the server, plugged into Dulcora's input and out again.
            other = Keyboard(s, OTHER)
            wait_for(lambda: f"{OTHER}:out" in s.jack_ports(), 10, "the second program's port")
            jack(s, "connect", f"{OTHER}:out", "Dulcora In:MIDI In")
            wait_for(lambda: connected(s, f"{OTHER}:out"), 5, "the second program plugged in")
            jack(s, "disconnect", f"{OTHER}:out", "Dulcora In:MIDI In")
            wait_for(lambda: not connected(s, f"{OTHER}:out"), 5, "the second program out")
            # Dulcora has heard of the disconnection by now.
            time.sleep(1.0)
            cut_early = [m for m in s.messages() if m[0] & 0xF0 in (0x80, 0x90) and
                         m[1] == NOTE and (m[0] & 0xF0 == 0x80 or m[2] == 0)]
            still_connected = connected(s)

            keys.send(True, 0, 0x80, NOTE, 0)
            keys.send(True, 0, 0xB0, 64, 0)
            wait_for(lambda: bytes([0x80, NOTE, 0]) in s.messages(), 5, "the keyboard's note-off")
            time.sleep(0.3)
            s.key("F7")
            time.sleep(0.3)
            played = s.messages()
            other.unplug()

            def the_note_sounds_until_its_own_note_off():
                assert not cut_early, f"cut at the disconnection: {describe(cut_early)}"
                assert still_connected, "the keyboard was let go"
                notes = [m for m in played if m[0] in (0x80, 0x90)]
                assert notes.count(bytes([0x80, NOTE, 0])) == 1, describe(notes)
                assert sounding(notes) == set(), describe(notes)

            results.check("the held note sounds until the keyboard's own note-off",
                          the_note_sounds_until_its_own_note_off)

            target = os.path.join(s.folder, "take")
            save_take(s, target, target + ".mid")
            take = read_take(target + ".mid")

            def the_take_holds_the_note_as_long_as_it_was_held():
                notes = [(t, m) for t, m in take if m[0] & 0xF0 in (0x80, 0x90)]
                assert len(notes) == 2, describe([m for _, m in notes])
                sent = [(t, m) for t, m in keys.times() if m[0] & 0xF0 in (0x80, 0x90)]
                assert len(sent) == 2, describe([m for _, m in sent])
                held_ticks = notes[1][0] - notes[0][0]
                expected = (sent[1][0] - sent[0][0]) * TICKS_PER_SECOND
                assert abs(held_ticks - expected) <= 1, (held_ticks, expected)

            def the_pedal_held_at_the_start_begins_the_take():
                first_note = next(t for t, m in take if m[0] & 0xF0 == 0x90)
                downbeat = [m for t, m in take if t < first_note]
                assert bytes([0xB0, 64, 127]) in downbeat, describe(downbeat)
                later = [m for t, m in take if t >= first_note]
                assert bytes([0xB0, 64, 0]) in later, describe(later)

            results.check("the take holds the note for as long as it was held",
                          the_take_holds_the_note_as_long_as_it_was_held)
            results.check("the keyboard's pedal held at the start begins the take",
                          the_pedal_held_at_the_start_begins_the_take)
        finally:
            s.cleanup()
    return results.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
