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
# The longest an xdotool call may take, "--sync" ones included.
XDOTOOL_TIMEOUT = 20
DUMP_LINE = re.compile(r"^(\d+)((?: [0-9a-f]{2})+)$")


def free_display():
    number = 90 + os.getpid() % 100
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


class Session:
    """One run of Dulcora: `with Session(program, ini_text) as s: ...`."""

    def __init__(self, program, monitor, ini_text=None, jack=True, layout="us", jack_period=256,
                 jack_realtime=False, jack_sync=False, monitor_rate=SAMPLE_RATE,
                 screen="1280x800x24", extra_env=None):
        self.program = os.path.abspath(program)
        self.monitor = os.path.abspath(monitor)
        self.ini_text = ini_text
        self.jack = jack
        # Frames per JACK cycle; a port's events reach the monitor at the start of a cycle, so
        # timing tests choose short ones, and real-time scheduling to keep them on time (jackd
        # goes on without it where the system refuses it).
        self.jack_period = jack_period
        self.jack_realtime = jack_realtime
        # In synchronous mode the server waits for every client in each cycle, so a client that
        # a loaded machine runs late delays its events instead of losing them: the tests that
        # check every message of a playback at short periods choose it (an open file's last
        # note was lost at 64 frames without it).
        self.jack_sync = jack_sync
        # Units per second of the monitor's stamps: frames, or microseconds for a monitor that
        # stamps with JACK's microsecond clock.
        self.monitor_rate = monitor_rate
        self.layout = layout
        # Xvfb's screen, WIDTHxHEIGHTxDEPTH: the zoom's tests need one that holds 300 % at 2x.
        self.screen = screen
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="dulcora-e2e-")
        self.display = free_display()
        # A fixed name: JACK frees a dead server's slot only for a server of the same name.
        self.server = os.environ.get("DULCORA_E2E_JACK_SERVER", "dulcora-e2e")
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                        JACK_DEFAULT_SERVER=self.server, JACK_NO_START_SERVER="1",
                        **(extra_env or {}))
        self.env.pop("WAYLAND_DISPLAY", None)
        self.lines = []
        self.lines_lock = threading.Lock()
        self.window = None

    # Processes -----------------------------------------------------------------------------
    def start(self, argv, stdin=subprocess.DEVNULL, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=stdin, **kwargs)
        self.processes.append(process)
        return process

    def __enter__(self):
        try:
            self.start(["Xvfb", self.display, "-screen", "0", self.screen, "-nolisten", "tcp"],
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
        self.start(["jackd", "--realtime" if self.jack_realtime else "--no-realtime",
                    *(["--sync"] if self.jack_sync else []), "-d", "dummy", "-r",
                    str(SAMPLE_RATE), "-p", str(self.jack_period)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: subprocess.run(["jack_lsp"], env=self.env, capture_output=True)
                 .returncode == 0, 10, "jackd")
        clock = [] if self.monitor_rate == SAMPLE_RATE else ["--microseconds"]
        dump = self.start([self.monitor, "dulcora-dump", *clock], stdout=subprocess.PIPE,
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
                    self.lines.append((time.monotonic(), int(match.group(1)) / self.monitor_rate,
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
        # "--sync" waits for the X server without an end of its own: a stall fails here, named,
        # instead of hanging the test until ctest kills it and leaves its JACK server behind.
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=XDOTOOL_TIMEOUT)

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


def own_jack_server(session):
    """Fails unless the session's jackd runs: with another server of the same name running,
    ours exits and the clients meet that one."""
    ours = [p for p in session.processes if os.path.basename(p.args[0]) == "jackd"]
    assert ours and ours[0].poll() is None, f"another JACK server named {session.server} runs"


def settle(session, quiet=0.5, timeout=10):
    """Waits until the MIDI port has been quiet for `quiet` seconds, e.g. after start-up."""
    seen = {"count": -1, "since": time.monotonic()}

    def quiet_now():
        count = len(session.messages())
        if count != seen["count"]:
            seen.update(count=count, since=time.monotonic())
        return time.monotonic() - seen["since"] >= quiet

    wait_for(quiet_now, timeout, "the MIDI port to fall quiet")


def visible_window(session, title):
    """A shown window other than the main one that bears this title (a menu bears the
    program's), or None."""
    def run(*args):
        return subprocess.run(["xdotool", *args], env=session.env, capture_output=True,
                              text=True).stdout

    # Searching by name misses popups, whose name is only in _NET_WM_NAME.
    for window in run("search", "--onlyvisible", "--name", "").split():
        if window != session.window and run("getwindowname", window).strip() == title:
            return window
    return None


def focused_window(session, title):
    """The window that has the keyboard focus if it bears this title, or None: a dialog is
    ready for keys once it has the focus."""
    def run(*args):
        return subprocess.run(["xdotool", *args], env=session.env, capture_output=True,
                              text=True).stdout.strip()

    window = run("getwindowfocus")
    return window if window and run("getwindowname", window) == title else None


def program_windows(session):
    """The program's shown windows besides the main one: (id, is a popup such as a menu)."""
    found = []
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(session.dulcora.pid)],
                         env=session.env, capture_output=True, text=True).stdout.split()
    for window in ids:
        if window == session.window:
            continue
        info = subprocess.run(["xwininfo", "-id", window], env=session.env,
                              capture_output=True, text=True).stdout
        # Menus bypass the window manager; dialogs and message boxes do not.
        found.append((window, "Override Redirect State: yes" in info))
    return found


def popups(session):
    return [window for window, popup in program_windows(session) if popup]


def dialogs(session):
    return [window for window, popup in program_windows(session) if not popup]


def menu_command(session, menu, item, what):
    """Opens a menu by its Alt key and chooses an item by its mnemonic, as a user types them.
    On a loaded machine the item's key can be lost just after the menu shows; it is typed
    again only while the menu stays open, so a command never runs twice."""
    session.key(menu)
    wait_for(lambda: popups(session), 10, what)

    def chosen():
        session.xdotool("key", item)
        try:
            return wait_for(lambda: not popups(session), 3, "")
        except AssertionError:
            return False

    wait_for(chosen, 15, f"{what} to close on {item}")


def save_take(session, target, saved=None):
    """Saves the take from the file menu: types `target` into the dialog and waits for the
    file `saved` (by default `target`), which does not exist yet."""
    saved = saved or target
    menu_command(session, "alt+f", "s", "the file menu")
    # Keys go to the focused window: a dialog's first native window may be replaced.
    wait_for(lambda: focused_window(session, "Save As"), 10, "the save dialog")
    session.xdotool("type", "--delay", "20", target)
    session.xdotool("key", "Return")
    wait_for(lambda: os.path.exists(saved) and not visible_window(session, "Save As"), 10,
             "the saved file")


def answer_message_box(session, key="Return", title="Dulcora"):
    """Waits for a message box and answers it with a key. Without a window manager the box
    need not get the focus from the window it covers, so it is given the focus first, as a
    user clicks into it; the key is typed again while the box stays, since its first native
    window may be replaced."""
    def box():
        for window in dialogs(session):
            if subprocess.run(["xdotool", "getwindowname", window], env=session.env,
                              capture_output=True, text=True).stdout.strip() == title:
                return window
        return None

    wait_for(box, 10, "the message box")

    def answered():
        window = box()
        if window:
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env,
                           timeout=XDOTOOL_TIMEOUT)
            session.xdotool("key", key)
            time.sleep(1)
        return not box()

    wait_for(answered, 10, "the message box to close")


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
