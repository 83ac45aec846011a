"""Runs the real Dulcora under Xvfb with a JACK server and a MIDI monitor, and drives it with
xdotool, the way a user would. Everything started here is stopped by its process id."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

SAMPLE_RATE = 48000
DUMP_LINE = re.compile(r"^(\d+)((?: [0-9a-f]{2})+)$")


def free_display():
    number = 90 + os.getpid() % 100
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


class Session:
    """One run of Dulcora: `with Session(program, ini_text) as s: ...`."""

    def __init__(self, program, monitor, ini_text=None, jack=True, layout="us"):
        self.program = os.path.abspath(program)
        self.monitor = os.path.abspath(monitor)
        self.ini_text = ini_text
        self.jack = jack
        self.layout = layout
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="dulcora-e2e-")
        self.display = free_display()
        # A fixed name: JACK frees a dead server's slot only for a server of the same name.
        self.server = os.environ.get("DULCORA_E2E_JACK_SERVER", "dulcora-e2e")
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        JACK_DEFAULT_SERVER=self.server, JACK_NO_START_SERVER="1")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.lines = []
        self.lines_lock = threading.Lock()
        self.window = None

    # Processes -----------------------------------------------------------------------------
    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, **kwargs)
        self.processes.append(process)
        return process

    def __enter__(self):
        try:
            self.start(["Xvfb", self.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{self.display[1:]}"), 10, "Xvfb")
            subprocess.run(["setxkbmap", self.layout], env=self.env, check=True)
            if self.jack:
                self.start_jack()
            if self.ini_text is not None:
                with open(os.path.join(self.folder, "dulcora.ini"), "w", encoding="utf-8") as f:
                    f.write(self.ini_text)
            self.dulcora = self.start([self.program], cwd=self.folder,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.window = wait_for(self.find_window, 20, "the Dulcora window")
            time.sleep(0.5)
            return self
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()

    def start_jack(self):
        self.start(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["jack_lsp"], env=self.env, capture_output=True)
                 .returncode == 0, 10, "jackd")
        dump = self.start([self.monitor, "dulcora-dump"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self.read_dump, args=(dump.stdout,), daemon=True).start()
        wait_for(lambda: "dulcora-dump:input" in self.jack_ports(), 10, "the MIDI monitor")

    def jack_ports(self):
        return subprocess.run(["jack_lsp"], env=self.env, capture_output=True, text=True).stdout

    def read_dump(self, stream):
        for line in stream:
            match = DUMP_LINE.match(line.strip())
            if match:
                with self.lines_lock:
                    self.lines.append((time.monotonic(), int(match.group(1)) / SAMPLE_RATE,
                                       bytes.fromhex(match.group(2).replace(" ", ""))))

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            try:
                # jackd takes about 6 s to leave once its clients are gone; killing it instead
                # would keep its slot in JACK's list of servers.
                process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.processes.clear()

    def cleanup(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    # The window ----------------------------------------------------------------------------
    def find_window(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Dulcora$"],
                                env=self.env, capture_output=True, text=True)
        ids = result.stdout.split()
        return ids[0] if ids else None

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True)

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window)

    def key(self, *names):
        self.focus()
        self.xdotool("key", "--window", self.window, *names)

    def keydown(self, name):
        self.focus()
        self.xdotool("keydown", "--window", self.window, name)

    def keyup(self, name):
        self.xdotool("keyup", "--window", self.window, name)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", "--window", self.window, str(x), str(y))
        self.xdotool("click", str(button))

    # What arrived at the port -------------------------------------------------------------
    def messages(self):
        with self.lines_lock:
            return [message for _, _, message in self.lines]

    def timed_messages(self):
        """(seconds on the JACK clock, bytes) of every message."""
        with self.lines_lock:
            return [(seconds, message) for _, seconds, message in self.lines]

    def clear(self):
        with self.lines_lock:
            self.lines.clear()

    def wait_messages(self, count, timeout=10):
        return wait_for(lambda: len(self.messages()) >= count and self.messages(), timeout,
                        f"{count} MIDI messages (got {len(self.messages())})")


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


# Pictures of the window -------------------------------------------------------------------
LCD_SIZE = (230, 80)
# Places in the view's client area, in pixels.
LCD_IN_VIEW = (85, 10)
KEYBOARD_IN_VIEW = (25, 100)


class Picture:
    """An RGB picture: `pixel(x, y)` gives (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def region(self, x, y, width, height):
        rows = [self.rgb[3 * ((y + j) * self.width + x):3 * ((y + j) * self.width + x + width)]
                for j in range(height)]
        return Picture(width, height, b"".join(rows))


def read_ppm(data):
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise AssertionError("not a binary PPM with 8-bit samples")
    width, height = int(match.group(1)), int(match.group(2))
    return Picture(width, height, data[match.end():match.end() + 3 * width * height])


def screenshot(session, window=None):
    """What the X server shows of the window (Dulcora's by default)."""
    result = subprocess.run(["import", "-window", window or session.window, "-depth", "8",
                             "ppm:-"], env=session.env, capture_output=True, check=True)
    return read_ppm(result.stdout)


def find_lcd(picture):
    """Top-left corner of the LCD's one-pixel black frame, or None."""
    width, height = LCD_SIZE
    black = (0, 0, 0)
    run = b"\0" * (3 * width)
    for y in range(picture.height - height + 1):
        row = picture.rgb[3 * y * picture.width:3 * (y + 1) * picture.width]
        start = row.find(run)
        while start != -1:
            x = start // 3
            if (start % 3 == 0 and (x == 0 or picture.pixel(x - 1, y) != black)
                    and (x + width == picture.width or picture.pixel(x + width, y) != black)
                    and picture.pixel(x + 1, y + 1) != black
                    and all(picture.pixel(x, y + j) == black
                            and picture.pixel(x + width - 1, y + j) == black
                            for j in range(height))
                    and all(picture.pixel(x + i, y + height - 1) == black for i in range(width))):
                return x, y
            start = row.find(run, start + 1)
    return None


def view_origin(session):
    """Where the view's client area starts in the window, found by the LCD's frame."""
    corner = wait_for(lambda: find_lcd(screenshot(session)), 10, "the LCD's frame")
    return corner[0] - LCD_IN_VIEW[0], corner[1] - LCD_IN_VIEW[1]


def other_window(session, title="dulcora-e2e-other"):
    """Opens a small window of another X client, away from Dulcora's; returns its id."""
    session.start(["xmessage", "-title", title, "-name", title, "-geometry", "+900+600",
                   "another program"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def find():
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                env=session.env, capture_output=True, text=True)
        return result.stdout.split()[0] if result.stdout.split() else None

    return wait_for(find, 10, title)


class Results:
    """The named checks of one test program; report() prints them and gives the exit status."""

    def __init__(self):
        self.passed = 0
        self.failures = []

    def check(self, name, function, *args):
        try:
            function(*args)
            self.passed += 1
        except AssertionError as error:
            self.failures.append(f"{name}: {error}")

    def report(self):
        for failure in self.failures:
            print("FAILED:", failure)
        print(f"{self.passed} passed, {len(self.failures)} failed")
        return 1 if self.failures else 0


def describe(messages):
    """Messages in a short readable form: note-ons and note-offs by number, others in hex."""
    words = []
    for m in messages:
        if len(m) == 3 and m[0] & 0xF0 == 0x90 and m[2]:
            words.append(f"on{m[1]}" + (f"/ch{(m[0] & 15) + 1}" if m[0] & 15 else ""))
        elif len(m) == 3 and m[0] & 0xF0 in (0x80, 0x90):
            words.append(f"off{m[1]}" + (f"/ch{(m[0] & 15) + 1}" if m[0] & 15 else ""))
        else:
            words.append(m.hex(" "))
    return "[" + ", ".join(words) + "]"


def wait_until_playing(session, key="z", note=36, timeout=10):
    """Plays key until its note-off reaches the port, then forgets what arrived: the program
    has started and its port is connected, whatever became of the start-up messages."""

    def played():
        session.clear()
        session.key(key)
        try:
            return wait_for(lambda: bytes([0x80, note, 0]) in session.messages(), 1, "")
        except AssertionError:
            return False

    wait_for(played, timeout, f"the note of {key}")
    session.clear()
