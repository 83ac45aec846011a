"""Dulcora starts and sends the whole state of the sixteen channels to its MIDI port before
anything is played, then the current channel's bank and program once more."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Results, Session, describe, wait_for  # noqa: E402

INI = "[General]\nDevice=1\n"


def channel_state(n):
    """Bank select MSB and LSB, program, volume, pitch bend, reverb, chorus and pan of channel
    n + 1 with the defaults."""
    return [bytes(m) for m in ([0xB0 + n, 0x00, 0], [0xB0 + n, 0x20, 0], [0xC0 + n, 0],
                               [0xB0 + n, 0x07, 100], [0xE0 + n, 0x00, 0x40],
                               [0xB0 + n, 0x5B, 0], [0xB0 + n, 0x5D, 0], [0xB0 + n, 0x0A, 64])]


def check_startup(s):
    expected = [m for n in range(16) for m in channel_state(n)]
    expected += [bytes([0xB0, 0x00, 0]), bytes([0xB0, 0x20, 0]), bytes([0xC0, 0])]
    s.wait_messages(len(expected))
    # A note played now comes right after the start-up burst if nothing else was sent.
    s.key("z")
    wait_for(lambda: bytes([0x90, 36, 100]) in s.messages(), 10, "the note of Z")
    got = s.messages()
    assert got[:len(expected)] == expected, (
        f"expected {describe(expected)}, got {describe(got[:len(expected)])}")
    assert got[len(expected)] == bytes([0x90, 36, 100]), (
        f"more than the start-up state: {describe(got[len(expected):])}")


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            results.check("start-up state of all channels", check_startup, s)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
