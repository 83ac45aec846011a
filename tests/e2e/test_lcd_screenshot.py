"""The LCD of the running program shows, pixel for pixel, the idle page of channel 1 that the
core draws for the same settings file (a backlight colour chosen in it)."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (LCD_SIZE, Results, Session, find_lcd, read_ppm,  # noqa: E402
                     screenshot, wait_for)

# The green backlight, so the colour is seen to come from the file; without JACK, device 1 does
# not exist and the program starts without sound.
INI = "[General]\nDevice=1\nDispColor=2022580\n"
GREEN = (180, 220, 30)


def core_page(monitor, folder):
    tools = os.environ.get("DULCORA_TOOLS_DIR", os.path.dirname(os.path.abspath(monitor)))
    target = os.path.join(folder, "lcd.ppm")
    subprocess.run([os.path.join(tools, "dulcora_LcdPage"), folder, target], check=True)
    with open(target, "rb") as f:
        return read_ppm(f.read())


def differences(shown, expected):
    return [(x, y, shown.pixel(x, y), expected.pixel(x, y))
            for y in range(expected.height) for x in range(expected.width)
            if shown.pixel(x, y) != expected.pixel(x, y)]


def check_lcd(s, monitor):
    expected = core_page(monitor, s.folder)
    assert (expected.width, expected.height) == LCD_SIZE
    assert expected.pixel(1, 1) == GREEN, expected.pixel(1, 1)
    shown = None

    def matches():
        nonlocal shown
        picture = screenshot(s)
        corner = find_lcd(picture)
        if corner is None:
            return False
        shown = picture.region(*corner, *LCD_SIZE)
        return shown.rgb == expected.rgb

    try:
        wait_for(matches, 10, "the LCD page")
    except AssertionError:
        assert shown is not None, "no LCD frame in the window"
        wrong = differences(shown, expected)
        raise AssertionError(f"{len(wrong)} pixels differ, first (x, y, shown, drawn): "
                             f"{wrong[:5]}") from None


def main(program, monitor):
    results = Results()
    with Session(program, monitor, INI, jack=False) as s:
        try:
            results.check("idle page of channel 1", check_lcd, s, monitor)
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
