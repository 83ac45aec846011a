"""The window at each size, on a plain screen and on one that Qt doubles (QT_SCALE_FACTOR=2): at
200 % and 300 % the keyboard and the LCD are the 100 % picture of the same screen scaled by
nearest neighbour, pixel for pixel; at 150 % and 250 % they hold no colour that the 100 % picture
lacks, and the LCD's glyphs are those of 100 % made of square dots of one size. The size chosen
with Ctrl+= and Ctrl+- keeps the window's top-left corner, is kept in dulcora.ini and comes back
at the next start, at the same place, or as the largest size that the screen holds. Clicks on the
zoomed keys play the notes of the same places at 100 %, at the port."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import (KEYBOARD_IN_VIEW, LCD_IN_VIEW, LCD_SIZE, Picture, Results,  # noqa: E402
                     Session, describe, screenshot, wait_for, wait_until_playing)

# The green backlight, a colour found nowhere else in the window.
INI = "[General]\nDevice=1\nDispColor=2022580\n"
GREEN = bytes((180, 220, 30))
BLACK = bytes(3)
# The keyboard window's width at 100 % and its picture's, and the picture's height.
KEYBOARD_WINDOW_WIDTH = 511
KEYBOARD_SIZE = (505, 48)
SCREEN = "3840x2160x24"
ZOOMS = (100, 150, 200, 250, 300)


def scaled(length, zoom):
    # Qt's and Dulcora's rounding of a length at a zoom, halves away from zero.
    return int(length * zoom / 100 + 0.5)


def green_box(picture):
    """The bounding box (left, top, right, bottom) of the backlight, or None."""
    left = top = right = bottom = None
    row_bytes = 3 * picture.width
    for y in range(picture.height):
        row = picture.rgb[y * row_bytes:(y + 1) * row_bytes]
        first = row.find(GREEN)
        while first != -1 and first % 3:
            first = row.find(GREEN, first + 1)
        if first == -1:
            continue
        last = row.rfind(GREEN)
        while last % 3:
            last = row.rfind(GREEN, 0, last + 2)
        top = y if top is None else top
        bottom = y
        left = first // 3 if left is None else min(left, first // 3)
        right = max(right or 0, last // 3)
    return None if top is None else (left, top, right, bottom)


def pictures(s, zoom, scale):
    """The LCD and the keyboard as the window shows them at zoom, with the LCD's dot size."""
    lcd_cx = scaled(LCD_SIZE[0], zoom) * scale
    lcd_cy = scaled(LCD_SIZE[1], zoom) * scale
    dot = min(lcd_cx // LCD_SIZE[0], lcd_cy // LCD_SIZE[1])
    found = {}

    def shown():
        picture = screenshot(s)
        box = green_box(picture)
        if box is None:
            return False
        left, top, right, bottom = box
        if (right - left + 1, bottom - top + 1) != (lcd_cx - 2 * dot, lcd_cy - 2 * dot):
            return False
        lcd_x, lcd_y = left - dot, top - dot
        window_cx = scaled(KEYBOARD_WINDOW_WIDTH, zoom) * scale
        keys_cx = KEYBOARD_SIZE[0] * window_cx // KEYBOARD_WINDOW_WIDTH
        keys_cy = scaled(KEYBOARD_SIZE[1], zoom) * scale
        keys_x = lcd_x + scale * (scaled(KEYBOARD_IN_VIEW[0], zoom) - scaled(LCD_IN_VIEW[0], zoom))
        keys_y = lcd_y + scale * (scaled(KEYBOARD_IN_VIEW[1], zoom) - scaled(LCD_IN_VIEW[1], zoom))
        found["keys_at"] = (keys_x, keys_y)
        found["lcd"] = picture.region(lcd_x, lcd_y, lcd_cx, lcd_cy)
        found["keys"] = picture.region(keys_x, keys_y, keys_cx, keys_cy)
        return True

    wait_for(shown, 15, f"the LCD at {zoom} %")
    pictures.keys_at = found["keys_at"]
    return found["lcd"], found["keys"], dot


def nearest_neighbour(picture, k):
    rows = []
    for y in range(picture.height):
        row = picture.rgb[3 * y * picture.width:3 * (y + 1) * picture.width]
        wide = b"".join(row[i:i + 3] * k for i in range(0, len(row), 3))
        rows.extend([wide] * k)
    return Picture(picture.width * k, picture.height * k, b"".join(rows))


def every_nth(picture, n):
    """A picture scaled by a whole n back to its pixels."""
    rows = []
    for y in range(0, picture.height, n):
        row = picture.rgb[3 * y * picture.width:3 * (y + 1) * picture.width]
        rows.append(b"".join(row[i:i + 3] for i in range(0, len(row), 3 * n)))
    return Picture(len(rows[0]) // 3, len(rows), b"".join(rows))


def colours(picture):
    return {picture.rgb[i:i + 3] for i in range(0, len(picture.rgb), 3)}


def ink(picture, inset):
    """The black dots inside the LCD's frame, as the region of their bounding box."""
    inner = picture.region(inset, inset, picture.width - 2 * inset, picture.height - 2 * inset)
    xs, ys = [], []
    for y in range(inner.height):
        row = inner.rgb[3 * y * inner.width:3 * (y + 1) * inner.width]
        for x in range(inner.width):
            if row[3 * x:3 * x + 3] == BLACK:
                xs.append(x)
                ys.append(y)
    assert xs, "no glyph on the LCD"
    return inner.region(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def window_place(s):
    out = subprocess.run(["xdotool", "getwindowgeometry", s.window], env=s.env,
                         capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in re.search(r"Position: (\d+),(\d+)", out).groups())


def check_sizes(s, scale):
    base_lcd, base_keys, _ = pictures(s, 100, scale)
    place = window_place(s)
    for zoom in ZOOMS[1:]:
        s.key("ctrl+equal")
        lcd, keys, dot = pictures(s, zoom, scale)
        assert window_place(s) == place, f"{zoom} %: moved from {place} to {window_place(s)}"
        if zoom % 100 == 0:
            k = zoom // 100
            assert keys.rgb == nearest_neighbour(base_keys, k).rgb, f"{zoom} %: keyboard"
            assert lcd.rgb == nearest_neighbour(base_lcd, k).rgb, f"{zoom} %: LCD"
            continue
        for name, shown, base in (("keyboard", keys, base_keys), ("LCD", lcd, base_lcd)):
            extra = colours(shown) - colours(base)
            assert not extra, f"{zoom} %: the {name} holds {sorted(extra)[:5]}"
        # The glyphs of 100 %, every dot a square of `dot` device pixels, evenly spaced.
        glyphs = every_nth(ink(base_lcd, scale), scale)
        assert ink(lcd, dot).rgb == nearest_neighbour(glyphs, dot).rgb, f"{zoom} %: LCD dots"


def check_kept(s, scale):
    s.key("ctrl+minus")
    lcd, keys, _ = pictures(s, 250, scale)
    s.key("ctrl+minus")
    lcd, keys, _ = pictures(s, 200, scale)
    place = window_place(s)
    ini = wait_for(lambda: (lambda text: text if "Zoom=200" in text else None)(
        open(os.path.join(s.folder, "dulcora.ini"), encoding="utf-8").read()), 10,
        "Zoom=200 in dulcora.ini")
    return ini, lcd, keys, place


# Points of the 100 % keyboard and the notes they play: white and black keys, the edges of the
# range and the strip right of the last key.
CLICKS = [((20, 40), 26), ((10, 10), 25), ((10, 30), 24), ((490, 10), 94), ((500, 40), 95),
          ((507, 20), None)]


def check_clicks(s, zoom, scale):
    pictures(s, zoom, scale)
    keys_x, keys_y = pictures.keys_at
    wait_until_playing(s)
    factor = zoom * scale / 100
    for (x, y), note in CLICKS:
        # The middle of the block that the 100 % pixel became.
        s.click(keys_x + int((x + 0.5) * factor), keys_y + int((y + 0.5) * factor))
        expected = [] if note is None else [bytes([0x90, note, 100]), bytes([0x80, note, 0])]
        if expected:
            s.wait_messages(2)
        else:
            wait_until_playing(s)
        got = s.messages()
        s.clear()
        assert got == expected, f"({x}, {y}): expected {describe(expected)}, got {describe(got)}"


def main(program, monitor):
    results = Results()
    for zoom, scale in ((150, 1), (200, 1), (250, 2)):
        ini = INI + f"Zoom={zoom}\n"
        env = {"QT_SCALE_FACTOR": str(scale)}
        with Session(program, monitor, ini, screen=SCREEN, extra_env=env) as s:
            try:
                results.check(f"clicks at {zoom} % at {scale}x", check_clicks, s, zoom, scale)
            finally:
                s.cleanup()
    for scale in (1, 2):
        env = {"QT_SCALE_FACTOR": str(scale)}
        with Session(program, monitor, INI, jack=False, screen=SCREEN, extra_env=env) as s:
            try:
                results.check(f"sizes at {scale}x", check_sizes, s, scale)
                kept = []
                results.check(f"size kept at {scale}x", lambda: kept.append(check_kept(s, scale)))
            finally:
                s.cleanup()
        if not kept:
            continue
        ini, lcd, keys, place = kept[0]
        with Session(program, monitor, ini, jack=False, screen=SCREEN, extra_env=env) as s:
            try:
                def back():
                    again_lcd, again_keys, _ = pictures(s, 200, scale)
                    assert (again_lcd.rgb, again_keys.rgb) == (lcd.rgb, keys.rgb)
                    assert window_place(s) == place, f"{window_place(s)}, was at {place}"
                results.check(f"size back at the start at {scale}x", back)
            finally:
                s.cleanup()
    # 1280 x 800 holds the window at 200 % and no larger: a saved 300 % opens at 200 %.
    with Session(program, monitor, INI + "Zoom=300\n", jack=False) as s:
        try:
            results.check("too large at the start", lambda: pictures(s, 200, 1))
        finally:
            s.cleanup()
    sys.exit(results.report())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
