"""A user opens the settings sheet from the menu, types a tempo on the Recording page and presses
OK: dulcora.ini then holds every key in its order with the new tempo, and the next
recording clicks at that tempo on the JACK clock of our MIDI monitor."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, focused_window, menu_command,  # noqa: E402
                     own_jack_server, settle, wait_for)

TEMPO = 200
# On a busy machine of two cores a click may reach the port some milliseconds late (bench/
# measures by how much); a lost or doubled one is off by a whole period.
JITTER = 0.030
# The tempo, from the first click to the last: 3 % tells 200 beats per minute from 194.
TEMPO_TOLERANCE = 0.03
# A port's events reach the monitor at the start of a JACK cycle: short cycles for fine stamps,
# taken on JACK's microsecond clock, which keeps time where the frame count of short cycles
# does not.
JACK_PERIOD = 32
MICROSECONDS = 1_000_000

GENERAL = [("DispColor", "33023"), ("Device", "0"), ("LeftKey0", "7"), ("LeftKey1", "18"),
           ("Path", ""), ("MouseVelocity", "0"), ("ShowPcKeys", "0"), ("InputDevice", ""),
           ("KeyMap", ""), ("NoteNames", "0"), ("Zoom", "100"), ("SplitMode", "0"),
           ("SplitKey", "60"), ("SplitChannel", "2"), ("SoundFont", ""), ("AudioDriver", "")]
RECORD = [("Temp", "120"), ("Beat", "4"), ("DoubleRec", "0"), ("MetroOff", "0"),
          ("Velocity", "60"), ("Tone", "31"), ("MetroAttack", "1"), ("AttackVel", "100"),
          ("AttackTone", "31"), ("Base", "120"), ("MetroCh", "10"), ("MetroProg", "1")]


def ini_text(general, record, head="", tail=""):
    lines = [head, "[General]", *(f"{k}={v}" for k, v in general), "[Record]",
             *(f"{k}={v}" for k, v in record), tail]
    return "".join(line + "\n" for line in lines if line)


def sections(text):
    """[(section, [(key, value), ...]), ...] in the file's order; other lines are left out."""
    result = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            result.append((line[1:-1], []))
        elif "=" in line and not line.startswith(";") and result:
            key, value = line.split("=", 1)
            result[-1][1].append((key.strip(), value.strip()))
    return result


def read_ini(s):
    try:
        with open(os.path.join(s.folder, "dulcora.ini"), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def set_tempo(s, tempo):
    """Settings from the menu, the Recording page, the tempo field, OK; the file written when
    the sheet has closed."""
    menu_command(s, "alt+w", "s", "the tools menu")
    # Keys go to the focused window: a dialog's first native window may be replaced.
    wait_for(lambda: focused_window(s, "設定"), 10, "the settings sheet")
    # The label's mnemonic moves the focus to the tempo field.
    s.xdotool("key", "ctrl+Tab", "alt+t", "ctrl+a")
    s.xdotool("type", str(tempo))
    s.xdotool("key", "Return")
    return wait_for(lambda: f"Temp={tempo}\n" in read_ini(s) and read_ini(s), 10,
                    "the new tempo in dulcora.ini")


def clicks_at_tempo(s, tempo, count=6):
    """Records until `count` clicks have sounded; the periods between them."""
    s.clear()
    s.key("F5")
    onsets = lambda: [t for t, m in s.timed_messages() if m[0] == 0x99]  # noqa: E731
    wait_for(lambda: len(onsets()) >= count, 10 + count * 60 / tempo, f"{count} clicks")
    s.key("F7")
    times = onsets()[:count]
    return [b - a for a, b in zip(times, times[1:])]


def new_file_holds_every_key(program, monitor):
    # No JACK server, no file: the program starts on its defaults.
    with Session(program, monitor, jack=False) as s:
        try:
            written = set_tempo(s, TEMPO)
        finally:
            s.cleanup()
    record = [(k, str(TEMPO) if k == "Temp" else v) for k, v in RECORD]
    assert sections(written) == [("General", GENERAL), ("Record", record)], (
        f"dulcora.ini reads\n{written}")


def main(program, monitor):
    results = Results()
    results.check("a new file holds every key in order",
                  new_file_holds_every_key, program, monitor)

    # A file that holds every key, a comment and a section of another program's.
    general = [(k, "1" if k == "Device" else v) for k, v in GENERAL]
    before = ini_text(general, RECORD, head="; Dulcora", tail="[Other]\nKeep=yes")
    with Session(program, monitor, before, jack_period=JACK_PERIOD,
                 jack_realtime=True, jack_sync=True, monitor_rate=MICROSECONDS) as s:
        try:
            own_jack_server(s)
            settle(s)
            after = set_tempo(s, TEMPO)
            periods = clicks_at_tempo(s, TEMPO)
        finally:
            s.cleanup()

    def file_keeps_its_lines_and_takes_the_tempo():
        expected = before.replace("Temp=120\n", f"Temp={TEMPO}\n")
        assert after == expected, f"dulcora.ini reads\n{after}"

    def recording_clicks_at_the_new_tempo():
        period = 60 / TEMPO
        worst = max(periods, key=lambda p: abs(p - period))
        mean = sum(periods) / len(periods)
        print(f"clicks at {TEMPO} beats per minute: mean period {1000 * mean:.2f} ms, "
              f"furthest off {1000 * worst:.2f} ms")
        assert abs(worst - period) <= JITTER, f"a period of {1000 * worst:.2f} ms"
        assert abs(mean - period) <= TEMPO_TOLERANCE * period, (
            f"clicks {1000 * mean:.2f} ms apart on average")

    results.check("the file keeps its lines and takes the tempo",
                  file_keeps_its_lines_and_takes_the_tempo)
    results.check("the recording clicks at the new tempo", recording_clicks_at_the_new_tempo)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
