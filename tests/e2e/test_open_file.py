"""A user opens a Standard MIDI File that mido wrote (three tracks, the tempo changing twice)
from the File menu and plays it with F6. Every message arrives in the file's order at the
file's time on the JACK clock of our MIDI monitor, and while a note of the current channel
sounds its key is drawn down, while a note of another channel lights nothing."""

import os
import sys

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, describe, focused_window,  # noqa: E402
                     menu_command, own_jack_server, screenshot, settle, view_origin,
                     visible_window, wait_for)

# The finest rate of the Recording page: rounding to a tick stays far below the tolerance.
INI_RECORD = "[Record]\nTemp=240\nBase=480\n"
MICROSECONDS = 1_000_000
JACK_PERIOD = 64
TOLERANCE = 0.020
SOUND_OFF = [bytes([0xB0 + n, 120, 0]) for n in range(16)]
RED = (255, 0, 0)
WHITE = (255, 255, 255)
# White slots of the keyboard: C4 (note 60) and E3 (note 52).
SLOT_C4 = 21
SLOT_E3 = 16
LONG_NOTE = bytes([0x90, 60, 70])
OTHER_CHANNEL_NOTE = bytes([0x91, 52, 80])


def write_song(path):
    """Ticks 0-960 at 120 beats per minute, 960-1920 at 200, then 75: the tempo map lies in
    its own track, the notes in two more, some of them at the same tick."""
    song = mido.MidiFile(type=1, ticks_per_beat=480)
    tempo = mido.MidiTrack([
        mido.MetaMessage("track_name", name="tempo", time=0),
        mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0),
        mido.MetaMessage("set_tempo", tempo=500000, time=0),
        mido.MetaMessage("set_tempo", tempo=300000, time=960),
        mido.MetaMessage("set_tempo", tempo=800000, time=960),
    ])
    first = mido.MidiTrack([
        mido.Message("program_change", channel=0, program=0, time=0),
        mido.Message("note_on", channel=0, note=60, velocity=100, time=0),
        mido.Message("note_off", channel=0, note=60, velocity=64, time=480),
        mido.Message("note_on", channel=0, note=62, velocity=90, time=480),
        mido.Message("note_off", channel=0, note=62, time=480),
        mido.Message("note_on", channel=0, note=64, velocity=80, time=480),
        mido.Message("note_on", channel=0, note=64, velocity=0, time=480),
        # The long note, 2.4 s at the last tempo, for the picture.
        mido.Message("note_on", channel=0, note=60, velocity=70, time=480),
        mido.Message("note_off", channel=0, note=60, time=1440),
    ])
    second = mido.MidiTrack([
        mido.Message("program_change", channel=1, program=32, time=0),
        mido.Message("note_on", channel=1, note=48, velocity=100, time=0),
        mido.Message("control_change", channel=1, control=7, value=90, time=960),
        mido.Message("pitchwheel", channel=1, pitch=1000, time=100),
        mido.Message("note_off", channel=1, note=48, time=860),
        mido.Message("note_on", channel=1, note=52, velocity=80, time=1200),
        mido.Message("note_off", channel=1, note=52, time=960),
    ])
    song.tracks += [tempo, first, second]
    song.save(path)


def expected_messages(path):
    """(seconds from the start, bytes) of the file's channel messages, as mido plays them,
    with releases as the take stores them."""
    result, seconds = [], 0.0
    for message in mido.MidiFile(path):
        seconds += message.time
        if message.is_meta:
            continue
        data = bytes(message.bytes())
        if data[0] & 0xF0 == 0x80:
            data = bytes([0x90 | data[0] & 0x0F, data[1], 0])
        result.append((seconds, data))
    return result


def open_file(s, path):
    menu_command(s, "alt+f", "o", "the file menu")
    wait_for(lambda: focused_window(s, "Open"), 10, "the open dialog")
    s.xdotool("type", "--delay", "20", path)
    s.xdotool("key", "Return")
    wait_for(lambda: not visible_window(s, "Open"), 10, "the dialog to close")


def main(program, monitor):
    results = Results()
    session = Session(program, monitor, jack_period=JACK_PERIOD, jack_realtime=True,
                      jack_sync=True, monitor_rate=MICROSECONDS)
    song = os.path.join(session.folder, "song.mid")
    session.ini_text = f"[General]\nDevice=1\nPath={session.folder}\n" + INI_RECORD
    lit = {}
    with session as s:
        try:
            own_jack_server(s)
            write_song(song)
            expected = expected_messages(song)
            settle(s)
            x0, y0 = view_origin(s)
            keyboard = (x0 + KEYBOARD_IN_VIEW[0], y0 + KEYBOARD_IN_VIEW[1])

            def colour(slot, picture=None):
                picture = picture or screenshot(s)
                return picture.pixel(keyboard[0] + 12 * slot + 6, keyboard[1] + 41)

            open_file(s, song)
            s.clear()
            s.key("F6")
            # On a loaded machine the first key after the dialog closed was once lost before the
            # window had the focus again; a second F6 while the take plays does nothing.
            try:
                wait_for(lambda: s.messages(), 5, "")
            except AssertionError:
                s.key("F6")
            wait_for(lambda: OTHER_CHANNEL_NOTE in s.messages(), 15, "the note of channel 2")
            picture = screenshot(s)
            lit["during"] = (colour(SLOT_C4, picture), colour(SLOT_E3, picture))
            wait_for(lambda: all(m in s.messages() for m in SOUND_OFF), 15,
                     "the end of the playback")
            played = s.timed_messages()
            try:
                wait_for(lambda: colour(SLOT_C4) == WHITE, 5, "")
            except AssertionError:
                pass
            lit["after"] = colour(SLOT_C4)
        finally:
            s.cleanup()

    def order():
        messages = [m for _, m in played if m not in SOUND_OFF]
        assert messages == [m for _, m in expected], (
            f"{describe(messages)} instead of {describe(m for _, m in expected)}")

    def times():
        notes = [(t, m) for t, m in played if m not in SOUND_OFF]
        start, first = notes[0][0], expected[0][0]
        errors = [(t - start) - (e - first) for (t, _), (e, _) in zip(notes, expected)]
        worst = max(errors, key=abs)
        print(f"largest difference from the file's times {1000 * worst:+.2f} ms "
              f"over {len(errors)} messages")
        assert abs(worst) <= TOLERANCE, f"a message {1000 * worst:+.1f} ms off its time"

    def keys_lit():
        during = lit.get("during")
        assert during == (RED, WHITE), (
            f"while C4 sounds on channel 1 and E3 on channel 2: C4 {during and during[0]}, "
            f"E3 {during and during[1]}")
        assert lit.get("after") == WHITE, f"C4 {lit.get('after')} after the playback"

    results.check("the file's messages in its order", order)
    results.check("each message at the file's time", times)
    results.check("the keys of the current channel lit while they sound", keys_lit)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
