"""Dulcora starts and sends the whole state of the sixteen channels to its MIDI port before
anything is played, then the current channel's bank and program once more; a built-in
synthesizer that cannot start is told in the status bar."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, describe, popups, screenshot,  # noqa: E402
                     wait_for)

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


def text_extent(picture):
    """The columns from the first to the last dark pixel of the picture, or None."""
    columns = [x for x in range(picture.width) for y in range(picture.height)
               if max(picture.pixel(x, y)) < 100]
    return (min(columns), max(columns)) if columns else None


def message_pane(s):
    """The left of the status bar, where the message pane lies, left of the VEL pane."""
    picture = screenshot(s)
    return picture.region(0, picture.height - 20, picture.width * 2 // 5, 18)


def check_synthesizer_failure_told(s):
    # Without a sound server every audio driver of the synthesizer fails within the start-up.
    extent = wait_for(lambda: text_extent(message_pane(s)), 10, "a text in the status bar")
    # The whole reason is the pane's tooltip, longer than the short text the pane shows. Qt
    # shows tooltips in the active window only.
    s.focus()
    s.xdotool("mousemove", "--window", s.window, str(extent[0] + 10),
              str(screenshot(s).height - 10))
    tip = wait_for(lambda: popups(s), 10, "the tooltip of the status bar")
    width = int(subprocess.run(["xdotool", "getwindowgeometry", tip[0]], env=s.env,
                               capture_output=True, text=True).stdout
                .split("Geometry: ")[1].split("x")[0])
    assert width > extent[1] - extent[0], (width, extent)


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            results.check("start-up state of all channels", check_startup, s)
        finally:
            s.cleanup()
    synthesizer = Session(program, monitor, "[General]\nDevice=0\n", jack=False)
    # No sound server, and no sound card even where the machine has one.
    nothing = os.path.join(synthesizer.folder, "nothing")
    synthesizer.env.update(PULSE_SERVER="unix:" + nothing, PIPEWIRE_REMOTE=nothing,
                           ALSA_CONFIG_PATH=os.devnull)
    with synthesizer as s:
        try:
            results.check("a synthesizer that cannot start is told", check_synthesizer_failure_told,
                          s)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
