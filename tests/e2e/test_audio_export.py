"""A user records three notes with real keys and writes the take from the File menu as a 24-bit
WAV (chosen by the dialog's file type) and as a FLAC (by the name), through the real dialog; sox
reads both back: 48 kHz stereo at the chosen depth, each note sounding where it was played, and
ending within 5 s of the take's end. A 10-minute take opened from a file shows the progress
dialog long enough for a screenshot, the window plays meanwhile, and the dialog's 中止 leaves no
file."""

import os
import subprocess
import sys
import time

import mido

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, answer_message_box, focused_window,  # noqa: E402
                     menu_command, own_jack_server, screenshot, visible_window, wait_for)

INI = "[General]\nDevice=1\n[Record]\nTemp=240\n"
RATE = 48000
EXPORT_DIALOG = "音声ファイルに書き出す"
PROGRESS = "書き出し中"
# Between a key's note-on at the JACK port and the take's time of it lie the port's latency
# and the machine's stalls; a note in the wrong place is off by far more.
TOLERANCE = 0.05


def sox_info(path, option):
    return subprocess.run(["sox", "--i", option, path], capture_output=True, text=True,
                          check=True).stdout.strip()


def read_mono(path):
    """The file as 16-bit mono samples, read by sox."""
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-"],
                         capture_output=True, check=True).stdout
    return memoryview(raw).cast("h")


def onsets(samples):
    """Seconds where the sound's level in 10 ms rises fourfold over the 30 ms before it."""
    window = RATE // 100
    levels = [max(abs(s) for s in samples[i:i + window])
              for i in range(0, len(samples) - window, window)]
    found = []
    for i in range(3, len(levels)):
        if levels[i] > 300 and levels[i] > 4 * max(levels[i - 3:i]):
            if not found or i * 0.01 - found[-1] > 0.2:
                found.append(i * 0.01)
    return found


def export(s, typed, choose_24_bits=False):
    menu_command(s, "alt+f", "w", "the file menu")
    wait_for(lambda: focused_window(s, EXPORT_DIALOG), 10, "the export dialog")
    s.xdotool("type", "--delay", "20", typed)
    if choose_24_bits:
        # The file type follows the name: WAV 16 ビット, then WAV 24 ビット.
        s.xdotool("key", "Tab", "Down")
    s.xdotool("key", "Return")
    wait_for(lambda: not visible_window(s, EXPORT_DIALOG), 10, "the export dialog to close")


def check_recorded(s, results):
    s.key("F5")
    wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 5, 10,
             "the count-in and the downbeat")
    for key in ("z", "c", "b"):
        s.key(key)
        time.sleep(0.7)
    s.key("F7")
    time.sleep(0.3)
    timed = s.timed_messages()
    # With nothing played in the count-in the take begins at the downbeat, the fifth click.
    downbeat = [t for t, m in timed if m[0] == 0x99 and m[2] > 0][4]
    played = [t - downbeat for t, m in timed if m[0] == 0x90 and m[2] > 0]
    last = max(t for t, m in timed if m[0] & 0xEF == 0x80) - downbeat

    wav = os.path.join(s.folder, "take")
    export(s, wav, choose_24_bits=True)
    wait_for(lambda: os.path.exists(wav + ".wav"), 20, "the WAV file")
    flac = os.path.join(s.folder, "take.flac")
    wait_for(lambda: not visible_window(s, PROGRESS), 20, "the first export to end")
    export(s, flac)
    wait_for(lambda: os.path.exists(flac), 20, "the FLAC file")

    def file_as_played(path, bits):
        assert sox_info(path, "-r") == "48000", sox_info(path, "-r")
        assert sox_info(path, "-c") == "2", sox_info(path, "-c")
        assert sox_info(path, "-b") == str(bits), sox_info(path, "-b")
        length = float(sox_info(path, "-D"))
        assert last < length <= last + 5.1, (last, length, heard, played)
        heard = onsets(read_mono(path))
        assert len(heard) == len(played), (heard, played)
        for want, got in zip(played, heard):
            assert abs(want - got) <= TOLERANCE, (heard, played)

    results.check("the 24-bit WAV holds the notes as played", file_as_played, wav + ".wav", 24)
    results.check("the 16-bit FLAC holds the notes as played", file_as_played, flac, 16)


def write_long_song(path):
    song = mido.MidiFile(type=0, ticks_per_beat=120)
    track = mido.MidiTrack([mido.Message("program_change", program=0, time=0)])
    # A note every half second for ten minutes, at 240 ticks a second.
    for i in range(1200):
        note = 60 + i % 12
        track.append(mido.Message("note_on", note=note, velocity=90, time=0 if i == 0 else 60))
        track.append(mido.Message("note_on", note=note, velocity=0, time=60))
    song.tracks.append(track)
    song.save(path)


def check_progress_and_cancel(s, results):
    song = os.path.join(s.folder, "long.mid")
    write_long_song(song)
    menu_command(s, "alt+f", "o", "the file menu")
    # The recorded take is not saved: it is discarded.
    answer_message_box(s, "alt+d")
    wait_for(lambda: focused_window(s, "Open"), 10, "the open dialog")
    s.xdotool("type", "--delay", "20", song)
    s.xdotool("key", "Return")
    wait_for(lambda: not visible_window(s, "Open"), 10, "the open dialog to close")

    target = os.path.join(s.folder, "long.wav")
    export(s, target)
    progress = wait_for(lambda: visible_window(s, PROGRESS), 10, "the progress dialog")
    time.sleep(0.5)
    shot = os.path.join(os.environ.get("DULCORA_TOOLS_DIR", s.folder),
                        "audio_export_progress.png")
    subprocess.run(["import", "-window", progress, shot], env=s.env, check=True)
    picture = screenshot(s, progress)

    def dialog_drawn():
        colours = {picture.pixel(x, y) for x in range(0, picture.width, 4)
                   for y in range(0, picture.height, 4)}
        assert picture.width > 200 and len(colours) > 4, (picture.width, len(colours))
        assert os.path.getsize(shot) > 0

    results.check("the progress dialog is drawn while the export runs", dialog_drawn)

    s.clear()
    s.key("z")

    def window_plays():
        wait_for(lambda: any(m[0] == 0x90 and m[2] > 0 for m in s.messages()), 5,
                 "the note played during the export")
        assert visible_window(s, PROGRESS), "the export ended before the note was played"

    results.check("the window plays while the export runs", window_plays)

    subprocess.run(["xdotool", "windowfocus", "--sync", progress], env=s.env, timeout=20)
    s.xdotool("key", "Escape")
    wait_for(lambda: not visible_window(s, PROGRESS), 20, "the progress dialog to close")
    time.sleep(1.0)

    def nothing_left():
        left = [name for name in os.listdir(s.folder) if name.startswith(".long.wav")
                or name == "long.wav"]
        assert not left, left

    results.check("the cancelled export leaves no file", nothing_left)


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI) as s:
        try:
            own_jack_server(s)
            s.wait_messages(131)
            time.sleep(0.5)
            s.clear()
            check_recorded(s, results)
            check_progress_and_cancel(s, results)
        finally:
            s.cleanup()
    return results.report()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
