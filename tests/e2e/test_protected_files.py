"""A user protects files of Dulcora's: a read-only dulcora.ini and a read-only take.mid are left
byte for byte as they were, and the program says it could not save; a dulcora.ini that is a
symbolic link stays a link, and the file it names takes the new settings. Tests run as root, who
could write read-only files: what counts is that the program honours the mode."""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, answer_message_box, dialogs,  # noqa: E402
                     focused_window, menu_command, visible_window, wait_for)

INI = "[General]\nDevice=1\n; the user's own line\n[Record]\nTemp=240\n"
TEMPO = 200
OLD_TAKE = b"MThd an earlier take that must survive"
READ_ONLY = 0o444


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def set_tempo(s, tempo):
    """Settings from the menu, the Recording page, the tempo field, OK."""
    menu_command(s, "alt+w", "s", "the tools menu")
    # Keys go to the focused window: a dialog's first native window may be replaced.
    wait_for(lambda: focused_window(s, "設定"), 10, "the settings sheet")
    # The label's mnemonic moves the focus to the tempo field.
    s.xdotool("key", "ctrl+Tab", "alt+t", "ctrl+a")
    s.xdotool("type", str(tempo))
    s.xdotool("key", "Return")
    wait_for(lambda: not visible_window(s, "設定"), 10, "the settings sheet to close")


def record_take(s):
    s.key("F5")
    wait_for(lambda: sum(1 for m in s.messages() if m[0] == 0x99) >= 2, 10, "two clicks")
    s.key("F7")


def save_over(s, target):
    """Saves the take from the menu onto an existing file, answering yes to replacing it."""
    menu_command(s, "alt+f", "s", "the file menu")
    dialog = wait_for(lambda: focused_window(s, "Save As"), 10, "the save dialog")
    s.xdotool("type", "--delay", "20", target)
    s.xdotool("key", "Return")
    wait_for(lambda: focused_window(s, "Save As") not in (None, dialog), 10,
             "the question to replace it")
    s.xdotool("key", "alt+y")
    wait_for(lambda: not visible_window(s, "Save As"), 10, "the save dialog to close")


def read_only_files_stay(program, monitor):
    with Session(program, monitor, INI) as s:
        try:
            ini = os.path.join(s.folder, "dulcora.ini")
            take = os.path.join(s.folder, "take.mid")
            with open(take, "wb") as f:
                f.write(OLD_TAKE)
            for path in (ini, take):
                os.chmod(path, READ_ONLY)

            record_take(s)
            save_over(s, take)
            answer_message_box(s)
            assert read(take) == OLD_TAKE, f"take.mid now holds {read(take)[:40]!r}"
            assert mode(take) == READ_ONLY, f"take.mid has mode {mode(take):o}"

            set_tempo(s, TEMPO)
            answer_message_box(s)
            assert read(ini) == INI.encode(), f"dulcora.ini reads\n{read(ini).decode()}"
            assert mode(ini) == READ_ONLY, f"dulcora.ini has mode {mode(ini):o}"
            assert sorted(os.listdir(s.folder)) == ["dulcora.ini", "take.mid"], (
                os.listdir(s.folder))
        finally:
            s.cleanup()


def a_linked_settings_file_stays_a_link(program, monitor):
    s = Session(program, monitor, jack=False)
    try:
        real = os.path.join(s.folder, "real", "settings.ini")
        link = os.path.join(s.folder, "dulcora.ini")
        os.makedirs(os.path.dirname(real))
        with open(real, "w", encoding="utf-8") as f:
            f.write(INI)
        os.chmod(real, 0o640)
        os.symlink("real/settings.ini", link)
        with s:
            set_tempo(s, TEMPO)
            wait_for(lambda: f"Temp={TEMPO}\n".encode() in read(real), 10,
                     "the new tempo in the linked file")
            assert not dialogs(s), "a warning was shown"
        assert os.path.islink(link), "dulcora.ini is no longer a link"
        assert os.readlink(link) == "real/settings.ini", os.readlink(link)
        assert b"; the user's own line\n" in read(real), read(real).decode()
        assert mode(real) == 0o640, f"the linked file has mode {mode(real):o}"
        assert sorted(os.listdir(s.folder)) == ["dulcora.ini", "real"], os.listdir(s.folder)
        assert os.listdir(os.path.dirname(real)) == ["settings.ini"], (
            os.listdir(os.path.dirname(real)))
    finally:
        s.stop()
        s.cleanup()


def main(program, monitor):
    results = Results()
    results.check("a read-only take and settings file are left as they were",
                  read_only_files_stay, program, monitor)
    results.check("a linked settings file stays a link and takes the new values",
                  a_linked_settings_file_stays_a_link, program, monitor)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
