"""The legends on the on-screen keys are those the keyboard layout in use prints on the PC keys:
Dulcora starts under the us layout, the layout is changed with setxkbmap to fr and to jp while
it runs, and each time the keyboard in the window is, pixel for pixel, the core's picture with
the legends a user of that layout reads on the keycaps (written out below, not read from the
X server). A map of two layouts follows the switch of its group. Then the note names chosen
from the view menu come on the keys."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, Results, Session, popups, read_ppm,  # noqa: E402
                     screenshot, view_origin, wait_for)

INI = "[General]\nDevice=1\nShowPcKeys=1\n"
KEYBOARD_SIZE = (505, 48)

# The places of the four rows, as virtual-key codes in the order of the keys: Z … (JIS ro),
# A … (left of Enter), Q … (two right of P), 1 … (JIS yen).
ROWS = [
    [0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0xE2],
    [0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBB, 0xBA, 0xDD],
    [0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xC0, 0xDB],
    [0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xDE, 0xDC],
]

# What the keycaps show, row by row; None where the layout has no key (the us and French
# keyboards have neither the ro nor the yen key).
LEGENDS = {
    "us": [
        "Z X C V B N M , . /".split() + [None],
        "A S D F G H J K L ; ' \\".split(),
        "Q W E R T Y U I O P [ ]".split(),
        "1 2 3 4 5 6 7 8 9 0 - =".split() + [None],
    ],
    "fr": [
        "W X C V B N , ; : !".split() + [None],
        "Q S D F G H J K L M ù *".split(),
        "A Z E R T Y U I O P ^ $".split(),
        "& é \" ' ( - è _ ç à ) =".split() + [None],
    ],
}


def tool(monitor, name):
    tools = os.environ.get("DULCORA_TOOLS_DIR", os.path.dirname(os.path.abspath(monitor)))
    return os.path.join(tools, name)


def core_keyboard(s, monitor, layout):
    """The core's picture for the settings in the folder, with the legends of `layout`; the
    Japanese layout's are the core's own."""
    target = os.path.join(s.folder, "keyboard.ppm")
    command = [tool(monitor, "dulcora_KeyboardPicture"), s.folder, "0", target]
    if layout != "jp":
        legends = os.path.join(s.folder, f"legends-{layout}.txt")
        with open(legends, "w", encoding="utf-8") as f:
            for places, texts in zip(ROWS, LEGENDS[layout]):
                for vk, text in zip(places, texts, strict=True):
                    if text is not None:
                        f.write(f"{vk:x} {text}\n")
        command.append(legends)
    subprocess.run(command, check=True)
    with open(target, "rb") as f:
        return read_ppm(f.read())


def check_keyboard(s, monitor, layout):
    expected = core_keyboard(s, monitor, layout)
    assert (expected.width, expected.height) == KEYBOARD_SIZE
    x0, y0 = view_origin(s)
    shown = None

    def matches():
        nonlocal shown
        shown = screenshot(s).region(x0 + KEYBOARD_IN_VIEW[0], y0 + KEYBOARD_IN_VIEW[1],
                                     *KEYBOARD_SIZE)
        return shown.rgb == expected.rgb

    try:
        wait_for(matches, 10, f"the keyboard with the {layout} legends")
    except AssertionError:
        wrong = [(x, y) for y in range(expected.height) for x in range(expected.width)
                 if shown.pixel(x, y) != expected.pixel(x, y)]
        raise AssertionError(f"{layout}: {len(wrong)} pixels differ, first {wrong[:5]}") from None


def set_layout(s, layout):
    subprocess.run(["setxkbmap", layout], env=s.env, check=True)
    query = subprocess.run(["setxkbmap", "-query"], env=s.env, capture_output=True, text=True,
                           check=True).stdout
    assert any(line.split() == ["layout:", layout] for line in query.splitlines()), query


def layouts_while_running(s, monitor):
    set_layout(s, "us")
    check_keyboard(s, monitor, "us")
    set_layout(s, "fr")
    check_keyboard(s, monitor, "fr")
    set_layout(s, "jp")
    check_keyboard(s, monitor, "jp")


def group_switch(s, monitor):
    # Two layouts in one map and a switch between them, as a desktop's layout switcher makes
    # it: the group changes, the map does not.
    subprocess.run(["setxkbmap", "-layout", "us,fr"], env=s.env, check=True)
    check_keyboard(s, monitor, "us")
    lock_group = tool(monitor, "dulcora_LockGroup")
    subprocess.run([lock_group, "1"], env=s.env, check=True)
    check_keyboard(s, monitor, "fr")
    subprocess.run([lock_group, "0"], env=s.env, check=True)
    check_keyboard(s, monitor, "us")
    set_layout(s, "jp")


def read_ini(s):
    with open(os.path.join(s.folder, "dulcora.ini"), encoding="utf-8") as f:
        return f.read()


def note_names_from_the_menu(s, monitor):
    # 表示 → 音名 → C D E, by the mnemonics a user types; the names come above the legends.
    s.key("alt+v")
    wait_for(lambda: popups(s), 10, "the view menu")
    s.xdotool("key", "n")
    wait_for(lambda: len(popups(s)) >= 2, 10, "the note names submenu")
    s.xdotool("key", "1")
    wait_for(lambda: "\nNoteNames=1\n" in read_ini(s), 10, "NoteNames=1 in dulcora.ini")
    wait_for(lambda: not popups(s), 10, "the menus to close")
    check_keyboard(s, monitor, "jp")


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI, layout="us") as s:
        try:
            results.check("legends of us, fr and jp while running", layouts_while_running, s,
                          monitor)
            results.check("a switch of layout group", group_switch, s, monitor)
            results.check("note names from the view menu", note_names_from_the_menu, s, monitor)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
