"""A long run of the real Dulcora under Xvfb with a JACK server: random PC keys held for random
times, mouse presses on the keyboard, the pedal, the octave keys, takes recorded (F5), stopped
(F7), saved and played (F6), the settings sheet opened and closed, and the JACK server stopped
every few minutes (killed and stopped cleanly in turn) and started again under its name with the
MIDI monitor. At the end it prints what hangs at the port, the memory at the start and the end,
and whether every saved take is whole; its exit status is 0 when all three hold.

Usage: soak.py DULCORA JACK_MONITOR [--minutes 30] [--restart-minutes 5] [--seed N]
"""

import argparse
import os
import random
import signal
import sys
import time

import mido

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from harness import (  # noqa: E402
    KEYBOARD_IN_VIEW, Session, describe, focused_window, menu_command, save_take, settle,
    view_origin, visible_window, wait_for)
from test_midi_input_restart import restart_server  # noqa: E402

INI = "[General]\nDevice=1\n[Record]\nTemp=120\nBase=480\n"
# The PC keys of the default map's two rows of notes.
NOTE_KEYS = list("zsxdcvgbhnjm") + list("q2w3er5t6y7u")
WHITE_KEYS_ON_SCREEN = 42
MEMORY_LIMIT_KB = 20 * 1024
# A take saved is at most this much longer than the time it was recorded for.
TAKE_SLACK_SECONDS = 5
ALL_NOTES_OFF = (120, 123)


MEMORY_FIGURES = ("VmRSS", "RssAnon", "Pss")


def memory_kb(pid):
    """The process's resident set, its anonymous part (the heap, where a leak grows; the rest is
    mostly the JACK server's shared memory, which goes and comes with the server) and its
    proportional set, in kB; 0 for a figure the kernel does not give."""
    figures = dict.fromkeys(MEMORY_FIGURES, 0)
    for name in (f"/proc/{pid}/status", f"/proc/{pid}/smaps_rollup"):
        try:
            with open(name, encoding="ascii") as f:
                for line in f:
                    words = line.split()
                    if words and words[0].rstrip(":") in figures:
                        figures[words[0].rstrip(":")] = int(words[1])
        except OSError:
            pass
    return figures


def hanging_notes(messages):
    """{(channel, note): where its last note-on lies} of every note-on not ended by its note-off
    or by all notes off (CC 120 or 123) on its channel."""
    held = {}
    for i, m in enumerate(messages):
        if len(m) != 3:
            continue
        kind, channel = m[0] & 0xF0, m[0] & 0x0F
        if kind == 0x90 and m[2]:
            held[(channel, m[1])] = i
        elif kind in (0x80, 0x90):
            held.pop((channel, m[1]), None)
        elif kind == 0xB0 and m[1] in ALL_NOTES_OFF:
            held = {key: at for key, at in held.items() if key[0] != channel}
    return held


def take_faults(path, recorded_seconds):
    """What is wrong with a saved take: notes without their end, negative or overlong times."""
    faults = []
    song = mido.MidiFile(path)
    for number, track in enumerate(song.tracks):
        held = {}
        for message in track:
            if message.time < 0:
                faults.append(f"track {number}: a negative time")
            if message.type not in ("note_on", "note_off"):
                continue
            key = (message.channel, message.note)
            if message.type == "note_on" and message.velocity > 0:
                held[key] = held.get(key, 0) + 1
            elif held.get(key):
                held[key] -= 1
        open_notes = sorted(key for key, count in held.items() if count)
        if open_notes:
            faults.append(f"track {number}: notes without an end {open_notes}")
    if song.length > recorded_seconds + TAKE_SLACK_SECONDS:
        faults.append(f"{song.length:.1f} s long, recorded for {recorded_seconds:.1f} s")
    return faults


class Soak:
    def __init__(self, session, rng, restart_seconds):
        self.s = session
        self.rng = rng
        self.restart_seconds = restart_seconds
        self.held = {}
        self.state = "idle"
        self.state_since = time.monotonic()
        self.takes = []
        self.restarts = []
        self.errors = []
        self.counts = {}
        self.origin = view_origin(session)

    def count(self, what):
        self.counts[what] = self.counts.get(what, 0) + 1

    def release_due(self, now, everything=False):
        for key, until in list(self.held.items()):
            if everything or until <= now:
                self.s.keyup(key)
                del self.held[key]

    def press_key(self, key, now):
        if key in self.held or len(self.held) >= 4:
            return
        self.s.keydown(key)
        self.held[key] = now + self.rng.uniform(0.03, 1.5)
        self.count(key if key in ("space", "Left", "Right") else "note key")

    def click_keyboard(self):
        slot = self.rng.randrange(WHITE_KEYS_ON_SCREEN)
        x = self.origin[0] + KEYBOARD_IN_VIEW[0] + 12 * slot + 6
        y = self.origin[1] + KEYBOARD_IN_VIEW[1] + 41
        self.s.xdotool("mousemove", "--window", self.s.window, str(x), str(y))
        self.s.xdotool("mousedown", "1")
        time.sleep(self.rng.uniform(0.03, 0.6))
        self.s.xdotool("mouseup", "1")
        self.count("mouse")

    def transport(self, now):
        """Record, stop and save, play and stop: one step a call."""
        if self.state == "idle":
            self.release_due(now, everything=True)
            if self.takes and self.rng.random() < 0.4:
                self.s.key("F6")
                self.state = "playing"
            else:
                self.s.key("F5")
                self.state = "recording"
            self.state_since = now
        elif now - self.state_since > 5:
            self.release_due(now, everything=True)
            self.s.key("F7")
            time.sleep(0.5)
            if self.state == "recording":
                self.save(now - self.state_since)
            self.state = "idle"
        self.count("transport")

    def save(self, recorded_seconds):
        target = os.path.join(self.s.folder, f"take{len(self.takes) + 1}.mid")
        save_take(self.s, target)
        self.takes.append((target, recorded_seconds))

    def settings_sheet(self):
        self.release_due(time.monotonic(), everything=True)
        menu_command(self.s, "alt+w", "s", "the tools menu")
        wait_for(lambda: focused_window(self.s, "設定"), 10, "the settings sheet")
        time.sleep(self.rng.uniform(0.2, 1.5))
        self.s.xdotool("key", "Escape")
        wait_for(lambda: not visible_window(self.s, "設定"), 10, "the settings sheet to close")
        self.count("settings")

    def restart(self):
        self.release_due(time.monotonic(), everything=True)
        how = signal.SIGKILL if len(self.restarts) % 2 == 0 else signal.SIGTERM
        before = len(self.s.messages())
        restart_server(self.s, how, self.s.jack_period)
        back = time.monotonic()
        # The first message at the new monitor: the start-up state sent again.
        try:
            wait_for(lambda: len(self.s.messages()) > before, 10, "Dulcora's port again")
            seconds = f"{time.monotonic() - back:.2f} s"
        except AssertionError:
            seconds = "never (within 10 s)"
        self.restarts.append((how.name, seconds))
        print(f"restart {len(self.restarts)} ({how.name}): first message after {seconds}",
              flush=True)

    def step(self, now):
        choice = self.rng.random()
        if choice < 0.55:
            self.press_key(self.rng.choice(NOTE_KEYS), now)
        elif choice < 0.70:
            self.click_keyboard()
        elif choice < 0.78:
            self.press_key("space", now)
        elif choice < 0.84:
            self.press_key(self.rng.choice(("Left", "Right")), now)
        elif choice < 0.97:
            self.transport(now)
        else:
            self.settings_sheet()

    def run(self, seconds):
        start = time.monotonic()
        next_restart = start + self.restart_seconds
        while time.monotonic() - start < seconds:
            if self.s.dulcora.poll() is not None:
                self.errors.append(f"Dulcora ended with status {self.s.dulcora.returncode}")
                return
            now = time.monotonic()
            if now >= next_restart:
                self.restart()
                next_restart += self.restart_seconds
                continue
            try:
                self.release_due(now)
                self.step(now)
            except (AssertionError, OSError, RuntimeError) as error:
                self.errors.append(f"{time.monotonic() - start:.0f} s: {error}")
                self.s.xdotool("key", "Escape")
            time.sleep(self.rng.uniform(0.02, 0.3))

    def finish(self):
        self.release_due(time.monotonic(), everything=True)
        if self.state != "idle":
            self.s.key("F7")
            time.sleep(0.5)
            if self.state == "recording":
                self.save(time.monotonic() - self.state_since)
            self.state = "idle"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("monitor")
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--restart-minutes", type=float, default=5)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    print(f"soak of {args.minutes:g} minutes, the server restarted every "
          f"{args.restart_minutes:g}, seed {args.seed}", flush=True)

    with Session(args.program, args.monitor, INI) as s:
        try:
            settle(s)
            start_kb = memory_kb(s.dulcora.pid)
            soak = Soak(s, random.Random(args.seed), args.restart_minutes * 60)
            soak.run(args.minutes * 60)
            if s.dulcora.poll() is None:
                soak.finish()
                time.sleep(2)
                end_kb = memory_kb(s.dulcora.pid)
            else:
                end_kb = None
            hanging = hanging_notes(s.messages())
            take_results = [(path, take_faults(path, seconds)) for path, seconds in soak.takes]
        finally:
            s.cleanup()

    print("actions:", ", ".join(f"{k} {v}" for k, v in sorted(soak.counts.items())))
    print(f"messages at the port: {len(s.messages())}")
    for number, (how, seconds) in enumerate(soak.restarts, 1):
        print(f"restart {number} ({how}): first message at the port after {seconds}")
    print("hanging notes at the port:", "none" if not hanging else "")
    messages = s.messages()
    for (channel, note), at in sorted(hanging.items()):
        print(f"  note {note} on channel {channel + 1}, started at message {at} of "
              f"{len(messages)}, then: {describe(messages[at + 1:at + 9])}")
    grown = None
    if end_kb is None:
        print("memory: the process ended")
    else:
        grown = {name: end_kb[name] - start_kb[name] for name in MEMORY_FIGURES}
        print("memory: " + ", ".join(f"{name} {start_kb[name]} -> {end_kb[name]} kB "
                                     f"({grown[name]:+d})" for name in MEMORY_FIGURES))
    whole = 0
    for path, faults in take_results:
        if faults:
            print(f"take {os.path.basename(path)}: " + "; ".join(faults))
        else:
            whole += 1
    print(f"takes: {whole} of {len(take_results)} whole")
    for error in soak.errors:
        print("driver:", error)
    # Neither the whole resident set nor the heap within it grew by more than the limit.
    passed = (not hanging and grown is not None
              and max(grown["VmRSS"], grown["RssAnon"]) <= MEMORY_LIMIT_KB
              and whole == len(take_results))
    print("PASSED" if passed else "FAILED")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
