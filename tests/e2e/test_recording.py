"""A user records a few notes with F5 and F7, saves the take from the menu with the real save
dialog, and finds them in the file."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, save_take, wait_for  # noqa: E402

INI = "[General]\nDevice=1\n[Record]\nTemp=240\n"


def read_midi(path):
    script = (
        "import mido, sys\n"
        "for m in mido.MidiFile(sys.argv[1]).tracks[0]:\n"
        "    if not m.is_meta: print(m.hex())\n"
    )
    result = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True,
                            text=True, check=True)
    return [bytes.fromhex(line) for line in result.stdout.split("\n") if line]


def main(program, monitor):
    with Session(program, monitor, INI) as s:
        try:
            # The start-up state of all sixteen channels, then the current channel's program.
            startup = s.wait_messages(131)
            assert startup[0] == bytes([0xB0, 0x00, 0x00]), startup[:3]
            assert startup[128:131] == [bytes([0xB0, 0, 0]), bytes([0xB0, 0x20, 0]),
                                        bytes([0xC0, 0])], startup[128:131]
            s.clear()

            s.key("F5")
            # Four count-in clicks at 240 beats per minute, then the downbeat of bar 1.
            wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
                     "the count-in and the downbeat")
            for key in ("z", "x", "c"):
                s.key(key)
                time.sleep(0.2)
            s.key("F7")
            time.sleep(0.3)

            # Typed without its suffix, which the dialog adds.
            target = os.path.join(s.folder, "song")
            save_take(s, target, target + ".mid")
            time.sleep(0.3)

            entries = read_midi(target + ".mid")
            notes = [e for e in entries if e[0] & 0xF0 == 0x90]
            setup = entries[:128]
            assert len(setup) == 128 and setup[0] == bytes([0xC0, 0]), setup[:2]
            assert [(e[1], e[2] > 0) for e in notes] == [
                (36, True), (36, False), (38, True), (38, False), (40, True), (40, False)
            ], notes
            print("1 passed, 0 failed")
        finally:
            s.cleanup()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
