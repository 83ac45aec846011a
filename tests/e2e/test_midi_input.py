"""A keyboard on JACK plays into Dulcora: its notes sound on the output, show on the keys and go
into the take at the times they were sent; unplugging it leaves no note sounding."""

import os
import subprocess
import sys
import threading
import time

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, save_take,  # noqa: E402
                     screenshot, settle, view_origin, wait_for)

KEYBOARD = "e2e-keys"
INI = f"[General]\nDevice=1\nInputDevice={KEYBOARD}:out\n[Record]\nTemp=120\nBase=480\n"
TICKS_PER_SECOND = 480 * 120 // 60
CHORD = [60, 64, 67]


class Keyboard:
    """The sender tool: `send(new_cycle, offset, *bytes)`, and the JACK time of each sent
    message."""

    def __init__(self, session, name=KEYBOARD):
        tools = os.environ.get("DULCORA_TOOLS_DIR", os.path.dirname(session.monitor))
        self.process = session.start([os.path.join(tools, "dulcora_JackMidiSender"), name],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.sent = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            words = line.split()
            if words and words[0] == "sent":
                with self.lock:
                    self.sent.append((int(words[1]) / 1e6, bytes.fromhex("".join(words[2:]))))

    def send(self, new_cycle, offset, *message):
        self.process.stdin.write(f"{int(new_cycle)} {offset} "
                                 + " ".join(f"{b:02x}" for b in message) + "\n")
        self.process.stdin.flush()

    def times(self):
        with self.lock:
            return list(self.sent)

    def unplug(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def read_take(path):
    tick, events = 0, []
    for message in mido.MidiFile(path).tracks[0]:
        tick += message.time
        if not message.is_meta:
            events.append((tick, bytes(message.bytes())))
    return events


def connected(session, source=f"{KEYBOARD}:out"):
    lines = subprocess.run(["jack_lsp", "-c", source], env=session.env, capture_output=True,
                           text=True).stdout.splitlines()
    return any(line.strip() == "Dulcora In:MIDI In" for line in lines[1:])


def sounding(messages):
    """(channel, note) of the notes that were started and not ended."""
    held = set()
    for m in messages:
        if len(m) == 3 and m[0] & 0xF0 == 0x90 and m[2]:
            held.add((m[0] & 15, m[1]))
        elif len(m) == 3 and m[0] & 0xF0 in (0x80, 0x90):
            held.discard((m[0] & 15, m[1]))
    return held


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            settle(s)
            # Started after Dulcora: the saved port is opened once it appears.
            keys = Keyboard(s)
            wait_for(lambda: connected(s), 10, "Dulcora's input connected to the keyboard")
            s.clear()

            s.key("F5")
            wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
                     "the count-in and the downbeat")
            s.clear()
            for note in CHORD:
                keys.send(note == CHORD[0], 17, 0x90, note, 100)
            time.sleep(0.5)
            origin = view_origin(s)
            picture = screenshot(s)
            # Released as a keyboard may: note-off, or note-on with velocity 0.
            keys.send(True, 5, 0x80, CHORD[0], 0)
            keys.send(True, 250, 0x90, CHORD[1], 0)
            keys.send(False, 251, 0x80, CHORD[2], 64)
            for i, note in enumerate((48, 50, 52, 53)):
                time.sleep(0.12)
                keys.send(True, 37 * i, 0x90, note, 60 + i)
                time.sleep(0.07)
                keys.send(True, 255 - 37 * i, 0x80, note, 0)
            time.sleep(0.3)
            s.key("F7")
            time.sleep(0.3)
            played = s.messages()

            def chord_on_the_keys():
                # White slots 21, 23 and 25 hold notes 60, 64 and 67; the red mark of a key lies
                # at its columns 3 to 9, rows 38 to 44.
                for slot in (21, 23, 25):
                    x = origin[0] + KEYBOARD_IN_VIEW[0] + 12 * slot + 6
                    y = origin[1] + KEYBOARD_IN_VIEW[1] + 41
                    assert picture.pixel(x, y) == (255, 0, 0), (slot, picture.pixel(x, y))
                    up = picture.pixel(x + 12, y)
                    assert up != (255, 0, 0), (slot + 1, up)

            def played_through():
                # Channel 1 is current; the metronome clicks on channel 10.
                notes = [m for m in played if m[0] in (0x80, 0x90)]
                assert len(notes) == 2 * (len(CHORD) + 4), describe(notes)
                assert sounding(notes) == set(), describe(notes)

            results.check("the chord shows on the keys", chord_on_the_keys)
            results.check("every note is played and ended", played_through)

            target = os.path.join(s.folder, "take")
            save_take(s, target, target + ".mid")

            def take_at_the_sent_times():
                stored = [(t, m) for t, m in read_take(target + ".mid")
                          if m[0] & 0xF0 in (0x80, 0x90)]
                sent = keys.times()
                assert len(stored) == len(sent), (describe([m for _, m in stored]),
                                                  describe([m for _, m in sent]))
                first_tick, first_time = stored[0][0], sent[0][0]
                for (tick, stored_message), (seconds, sent_message) in zip(stored, sent):
                    assert stored_message[1] == sent_message[1], (stored_message, sent_message)
                    expected = (seconds - first_time) * TICKS_PER_SECOND
                    assert abs((tick - first_tick) - expected) <= 1, (
                        f"{describe([sent_message])} at tick {tick - first_tick}, "
                        f"sent at {expected:.2f}")
                assert [t for t, _ in stored[:3]] == [first_tick] * 3, "the chord is a chord"

            results.check("the take holds the notes at the times they were sent",
                          take_at_the_sent_times)

            def unplugging_ends_the_held_note():
                s.clear()
                keys.send(True, 0, 0x90, 72, 100)
                wait_for(lambda: bytes([0x90, 72, 100]) in s.messages(), 5, "the held note")
                keys.unplug()
                wait_for(lambda: bytes([0x80, 72, 0]) in s.messages(), 5,
                         "its note-off after unplugging")
                assert sounding(s.messages()) == set(), describe(s.messages())

            results.check("unplugging the keyboard leaves no note sounding",
                          unplugging_ends_the_held_note)
        finally:
            s.cleanup()
    return results.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
