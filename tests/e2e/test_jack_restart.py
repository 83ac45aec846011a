"""The JACK server under Dulcora's output goes and comes back, made for real: jackd killed with
SIGKILL, or stopped and started again with another period, and the program that holds the
chosen port (our MIDI monitor) closed and started again. Dulcora says so in the status bar, opens
its port again by itself with its connection, sends the start-up state anew and plays on; a key
held through it ends harmlessly, and a take recorded through it is saved whole."""

import os
import signal
import subprocess
import sys
import threading
import time

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, describe, own_jack_server, save_take,  # noqa: E402
                     screenshot, settle, wait_for)

INI = "[General]\nDevice=1\n"
TARGET = "dulcora-dump:input"
OWN = "Dulcora:MIDI Out"


def channel_state(n):
    return [bytes(m) for m in ([0xB0 + n, 0x00, 0], [0xB0 + n, 0x20, 0], [0xC0 + n, 0],
                               [0xB0 + n, 0x07, 100], [0xE0 + n, 0x00, 0x40],
                               [0xB0 + n, 0x5B, 0], [0xB0 + n, 0x5D, 0], [0xB0 + n, 0x0A, 64])]


START_UP = [m for n in range(16) for m in channel_state(n)] + [
    bytes([0xB0, 0x00, 0]), bytes([0xB0, 0x20, 0]), bytes([0xC0, 0])]
# On a return the notes that sounded end first, then the start-up state comes again.
RETURN = [bytes([0xB0 + n, 123, 0]) for n in range(16)] + START_UP
Z_ON, Z_OFF = bytes([0x90, 36, 100]), bytes([0x80, 36, 0])


def message_pane(s):
    """The left of the status bar, where the message pane lies."""
    picture = screenshot(s)
    return picture.region(0, picture.height - 20, picture.width * 2 // 5, 18)


def dark_pixels(picture):
    return sum(1 for x in range(picture.width) for y in range(picture.height)
               if max(picture.pixel(x, y)) < 100)


def jackd(s):
    return next(p for p in s.processes
                if os.path.basename(str(p.args[0])) == "jackd" and p.poll() is None)


def monitor(s):
    return next(p for p in s.processes if p.args[0] == s.monitor and p.poll() is None)


def connected(s):
    out = subprocess.run(["jack_lsp", "-c", OWN], env=s.env, capture_output=True,
                         text=True).stdout
    return TARGET in [line.strip() for line in out.splitlines()[1:]]


def start_monitor(s):
    """The target program again, alone, on the running server."""
    dump = s.start([s.monitor, "dulcora-dump"], stdout=subprocess.PIPE,
                   stderr=subprocess.DEVNULL, text=True)
    threading.Thread(target=s.read_dump, args=(dump.stdout,), daemon=True).start()
    wait_for(lambda: TARGET in s.jack_ports(), 10, "the MIDI monitor")


def go_away(s, stop, empty_pane):
    """Stops what `stop` names and waits for the status bar to tell it."""
    if stop == "target":
        old = monitor(s)
        old.send_signal(signal.SIGTERM)
        old.wait(timeout=15)
    else:
        server = jackd(s)
        server.send_signal(signal.SIGKILL if stop == "kill" else signal.SIGTERM)
        server.wait(timeout=15)
        # The monitor does not leave a dead server by itself; left running, it would take the
        # wake-ups of the next server's client of its name, whose shared memory it still maps.
        old = monitor(s)
        old.send_signal(signal.SIGTERM)
        old.wait(timeout=15)
    return wait_for(lambda: (lambda p: dark_pixels(p) > dark_pixels(empty_pane) and p)(
        message_pane(s)), 5, "the status bar to tell that the output has gone")


def come_back(s, stop):
    s.clear()
    if stop == "target":
        start_monitor(s)
    else:
        if stop == "term":
            s.jack_period = 512
        s.start_jack()
        # With another server of the same name running, ours exits.
        assert any(os.path.basename(str(p.args[0])) == "jackd" and p.poll() is None
                   for p in s.processes), f"another JACK server named {s.server} runs"
    began = time.monotonic()
    s.wait_messages(len(RETURN), timeout=10)
    print(f"{stop}: the start-up state again {time.monotonic() - began:.2f} s after the return")
    assert connected(s), "the port is not connected to its target again"


def check_idle(s, stop):
    s.wait_messages(len(START_UP))
    settle(s)
    empty = message_pane(s)
    away = go_away(s, stop, empty)
    # Keys played meanwhile go nowhere and are not kept for later.
    for _ in range(5):
        s.key("x")
    come_back(s, stop)
    s.key("z")
    wait_for(lambda: Z_OFF in s.messages(), 10, "the note of Z after the return")
    got = s.messages()
    assert got[:len(RETURN)] == RETURN, f"not the start-up state again: {describe(got[:40])}"
    assert got[len(RETURN):] == [Z_ON, Z_OFF], f"more than the key: {describe(got[len(RETURN):])}"
    back = wait_for(lambda: (lambda p: p.rgb != away.rgb and p)(message_pane(s)), 5,
                    "the status bar to tell the return")
    assert dark_pixels(back) > dark_pixels(empty), "the return is not told"


def check_held_key(s, stop):
    s.wait_messages(len(START_UP))
    settle(s)
    empty = message_pane(s)
    s.keydown("z")
    wait_for(lambda: Z_ON in s.messages(), 10, "the held note")
    go_away(s, stop, empty)
    come_back(s, stop)
    s.keyup("z")
    wait_for(lambda: Z_OFF in s.messages(), 10, "the note-off of the held key")
    settle(s)
    got = s.messages()
    assert got == RETURN + [Z_OFF], f"not the state, then the release: {describe(got[-5:])}"


def check_take(s, stop):
    s.wait_messages(len(START_UP))
    settle(s)
    empty = message_pane(s)
    s.key("F5")
    clicks = lambda: sum(1 for m in s.messages() if m[0] == 0x99)  # noqa: E731
    wait_for(lambda: clicks() >= 5, 10, "the downbeat")
    s.key("z")
    go_away(s, stop, empty)
    s.key("x")
    come_back(s, stop)
    s.key("c")
    wait_for(lambda: bytes([0x80, 40, 0]) in s.messages(), 10, "the note of C after the return")
    s.key("F7")
    settle(s)
    target = os.path.join(s.folder, "take.mid")
    save_take(s, target)
    notes = [m.note for track in mido.MidiFile(target).tracks for m in track
             if m.type == "note_on" and m.velocity > 0]
    # Z, X played while the output was away, and C: the take goes on through it.
    assert notes == [36, 38, 40], f"the take holds {notes}"
    s.clear()
    s.key("F6")
    wait_for(lambda: bytes([0x80, 40, 0]) in s.messages() or bytes([0x90, 40, 0]) in
             s.messages(), 20, "the take's last note played back")
    played = [m[1] for m in s.messages() if m[0] == 0x90 and m[2] > 0]
    assert played == [36, 38, 40], f"played back {played}"


def main(program, monitor_program):
    results = Results()
    cases = [("idle, jackd killed", check_idle, "kill"),
             ("idle, target program closed", check_idle, "target"),
             ("a key held, jackd stopped and started with another period", check_held_key,
              "term"),
             ("a key held, target program closed", check_held_key, "target"),
             ("a take recorded and played, jackd killed", check_take, "kill")]
    for name, check, stop in cases:
        with Session(program, monitor_program, INI) as s:
            try:
                own_jack_server(s)
                results.check(name, check, s, stop)
            finally:
                s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
