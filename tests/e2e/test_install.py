"""Dulcora installed into a prefix: the program, its help page, desktop entry and icon land in
their places, the installed program starts, its help command opens the installed page, and a page
that cannot be opened is told."""

import filecmp
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(__file__))
from harness import (Results, Session, dialogs, menu_command, wait_for,  # noqa: E402
                     wait_until_playing)

INI = "[General]\nDevice=1\n"
HELP = "share/dulcora/dulcora-help.html"
DESKTOP = "share/applications/dulcora.desktop"
ICON = "share/icons/hicolor/64x64/apps/dulcora.png"

# Records how the program asked for the page, and ends with the status in {status}: 3 is what
# xdg-open answers when it finds no browser to start.
FAKE_XDG_OPEN = """#!/bin/sh
printf '%s\\n' "$@" > "{record}.part" && mv "{record}.part" "{record}"
exit "$(cat "{status}" 2>/dev/null || echo 0)"
"""


def install(build, prefix):
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    assert lines[0] == "[Desktop Entry]", lines[0]
    for line in lines[1:]:
        if "=" in line:
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", head
    return struct.unpack(">II", head[16:24])


def check_layout(build, prefix, source):
    install(build, prefix)
    program = os.path.join(prefix, "bin", "dulcora")
    assert os.stat(program).st_mode & stat.S_IXUSR, "bin/dulcora is not executable"
    for installed, original in ((HELP, "res/dulcora-help.html"),
                                (DESKTOP, "res/dulcora.desktop"), (ICON, "res/dulcora.png")):
        assert filecmp.cmp(os.path.join(prefix, installed), os.path.join(source, original),
                           shallow=False), f"{installed} differs from {original}"
    entry = desktop_entry(os.path.join(prefix, DESKTOP))
    assert entry.get("Type") == "Application", entry
    assert entry.get("Exec", "").split()[0] == "dulcora", entry
    assert entry.get("Icon") == "dulcora", entry
    assert png_size(os.path.join(prefix, ICON)) == (64, 64)


def open_help(s):
    menu_command(s, "alt+h", "h", "the help menu")


def played(s):
    """A note reaches the port only when no modal message box holds the program's input."""
    s.clear()
    s.key("z")
    wait_for(lambda: bytes([0x80, 36, 0]) in s.messages(), 5,
             "a note played after the help command")


def check_help_opens(s, prefix, record):
    open_help(s)
    # On a loaded machine the menu once closed without the command: it is chosen again.
    try:
        wait_for(lambda: os.path.exists(record), 5, "")
    except AssertionError:
        open_help(s)
    wait_for(lambda: os.path.exists(record), 10, "xdg-open started by the help command")
    time.sleep(0.5)
    with open(record, encoding="utf-8") as f:
        arguments = f.read().split("\n")[:-1]
    # Once for each time the command was chosen, each time with the installed page.
    assert 1 <= len(arguments) <= 2, arguments
    expected = os.path.realpath(os.path.join(prefix, HELP))
    for argument in arguments:
        url = urllib.parse.urlparse(argument)
        assert url.scheme == "file", arguments
        assert urllib.parse.unquote(url.path) == expected, (arguments, expected)
    played(s)
    assert not dialogs(s), "a message box appeared"


def close_help_message(s):
    box = wait_for(lambda: dialogs(s), 10, "the message that help failed")
    name = subprocess.run(["xdotool", "getwindowname", box[0]], env=s.env, capture_output=True,
                          text=True).stdout.strip()
    assert name == "Dulcora", name
    # Sent through the server: the box is gone before a key sent to it could be released.
    s.xdotool("windowfocus", "--sync", box[0])
    s.xdotool("key", "Return")
    wait_for(lambda: not dialogs(s), 10, "the message box to close")


def check_failed_opener_reported(s, prefix, record, status):
    with open(status, "w", encoding="utf-8") as f:
        f.write("3\n")
    if os.path.exists(record):
        os.remove(record)
    open_help(s)
    try:
        wait_for(lambda: os.path.exists(record), 5, "")
    except AssertionError:
        open_help(s)
    wait_for(lambda: os.path.exists(record), 10, "xdg-open started by the help command")
    close_help_message(s)
    played(s)


def check_missing_page_reported(s, prefix, record):
    os.remove(os.path.join(prefix, HELP))
    if os.path.exists(record):
        os.remove(record)
    open_help(s)
    close_help_message(s)
    assert not os.path.exists(record), "xdg-open was started without a page"


def main(program, monitor):
    source = os.environ.get("DULCORA_SOURCE_DIR",
                            os.path.dirname(os.path.dirname(os.path.dirname(
                                os.path.abspath(__file__)))))
    build = os.environ.get("DULCORA_BINARY_DIR", os.path.dirname(os.path.abspath(program)))
    prefix = tempfile.mkdtemp(prefix="dulcora-prefix-")
    results = Results()
    try:
        results.check("install layout", check_layout, build, prefix, source)
        if results.failures:
            sys.exit(results.report())

        fake_bin = os.path.join(prefix, "fake-bin")
        record = os.path.join(prefix, "xdg-open.txt")
        status = os.path.join(prefix, "xdg-open-status.txt")
        os.mkdir(fake_bin)
        fake = os.path.join(fake_bin, "xdg-open")
        with open(fake, "w", encoding="utf-8") as f:
            f.write(FAKE_XDG_OPEN.format(record=record, status=status))
        os.chmod(fake, 0o755)

        s = Session(os.path.join(prefix, "bin", "dulcora"), monitor, INI)
        s.env["PATH"] = fake_bin + os.pathsep + s.env.get("PATH", "")
        with s:
            try:
                wait_until_playing(s)
                results.check("the installed program opens its help page", check_help_opens,
                              s, prefix, record)
                results.check("an xdg-open that finds no browser is reported",
                              check_failed_opener_reported, s, prefix, record, status)
                results.check("a missing help page is reported", check_missing_page_reported,
                              s, prefix, record)
            finally:
                s.cleanup()
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
