"""The few X and JACK calls the system-level figures need, through ctypes: XTest key events, the
moment a window is mapped, and the JACK clock. All times are nanoseconds of
CLOCK_MONOTONIC_RAW, the clock that libjack's jack_get_time reads on Linux, so an X event sent
here and a MIDI event stamped by JACK are compared on one clock."""

import ctypes
import os
import select
import time

CLOCK = time.CLOCK_MONOTONIC_RAW


def now_ns():
    return time.clock_gettime_ns(CLOCK)


# X ----------------------------------------------------------------------------------------------
_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = ctypes.c_ulong
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
_x11.XSetErrorHandler.restype = ctypes.c_void_p
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# Xlib's own handler ends the process on any error, e.g. asking the name of a window that was
# destroyed since it was mapped; such a window is simply not the one awaited.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)
_x11.XSetErrorHandler(_ignore_errors)

_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_MAP_NOTIFY = 19


class _XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _XMapEvent), ("pad", ctypes.c_long * 24)]


class XConnection:
    """One connection to the X server: sends XTest key events and watches top-level windows
    being mapped."""

    def __init__(self, display):
        self.display = _x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the X display {display}")
        self.root = _x11.XDefaultRootWindow(self.display)
        self.codes = {}

    def close(self):
        _x11.XCloseDisplay(self.display)

    def keycode(self, name):
        if name not in self.codes:
            self.codes[name] = _x11.XKeysymToKeycode(self.display,
                                                     _x11.XStringToKeysym(name.encode()))
        return self.codes[name]

    def key_event(self, name, down):
        """Sends the key event and returns the time just before it left for the server."""
        code = self.keycode(name)
        sent = now_ns()
        _xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        _x11.XFlush(self.display)
        return sent

    def tap(self, name, hold=0.05):
        self.key_event(name, True)
        time.sleep(hold)
        self.key_event(name, False)

    def watch_maps(self):
        """Reports maps from now on to wait_mapped; earlier ones are dropped."""
        _x11.XSelectInput(self.display, self.root, _SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XSync(self.display, 1)

    def wait_mapped(self, title, timeout):
        """Time at which a top-level window named `title` was reported mapped."""
        fd = _x11.XConnectionNumber(self.display)
        deadline = time.monotonic() + timeout
        event = _XEvent()
        while time.monotonic() < deadline:
            if not _x11.XPending(self.display):
                select.select([fd], [], [], 0.05)
                continue
            _x11.XNextEvent(self.display, ctypes.byref(event))
            seen = now_ns()
            if event.type != _MAP_NOTIFY or event.xmap.override_redirect:
                continue
            name = ctypes.c_char_p()
            if _x11.XFetchName(self.display, event.xmap.window, ctypes.byref(name)) and name.value:
                found = name.value.decode("utf-8", "replace") == title
                _x11.XFree(name)
                if found:
                    return seen
        raise AssertionError(f"no window {title!r} was mapped within {timeout} s")


# JACK -------------------------------------------------------------------------------------------
_jack = ctypes.CDLL("libjack.so.0")
_jack.jack_client_open.restype = ctypes.c_void_p
_jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p]
_jack.jack_client_close.argtypes = [ctypes.c_void_p]
_jack.jack_get_time.restype = ctypes.c_uint64
_jack.jack_frames_to_time.restype = ctypes.c_uint64
_jack.jack_frames_to_time.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
_jack.jack_get_buffer_size.restype = ctypes.c_uint32
_jack.jack_get_buffer_size.argtypes = [ctypes.c_void_p]
_jack.jack_get_sample_rate.restype = ctypes.c_uint32
_jack.jack_get_sample_rate.argtypes = [ctypes.c_void_p]
_jack.jack_port_by_name.restype = ctypes.c_void_p
_jack.jack_port_by_name.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_jack.jack_get_ports.restype = ctypes.POINTER(ctypes.c_char_p)
_jack.jack_get_ports.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                 ctypes.c_ulong]
_jack.jack_free.argtypes = [ctypes.c_void_p]
_jack.jack_activate.argtypes = [ctypes.c_void_p]
_XRUN_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
_jack.jack_set_xrun_callback.argtypes = [ctypes.c_void_p, _XRUN_CALLBACK, ctypes.c_void_p]

_JACK_NO_START_SERVER = 0x01
_JACK_PORT_IS_OUTPUT = 0x2
_JACK_PLAYBACK_LATENCY = 1


def jack_client_costs(server, times):
    """Milliseconds to open a client of the running server and to close it again, `times` of
    each: what every JACK client of a program pays at its start and at its end."""
    os.environ["JACK_DEFAULT_SERVER"] = server
    opens, closes = [], []
    for _ in range(times):
        started = now_ns()
        client = _jack.jack_client_open(b"figures-probe", _JACK_NO_START_SERVER, None)
        opened = now_ns()
        if not client:
            raise RuntimeError(f"cannot connect to the JACK server {server!r}")
        _jack.jack_client_close(client)
        closes.append((now_ns() - opened) / 1e6)
        opens.append((opened - started) / 1e6)
    return opens, closes


class _LatencyRange(ctypes.Structure):
    _fields_ = [("min", ctypes.c_uint32), ("max", ctypes.c_uint32)]


_jack.jack_port_get_latency_range.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                              ctypes.POINTER(_LatencyRange)]


class JackClock:
    """A client of the running JACK server, without ports or processing of its own, that turns
    frame times into times of this module's clock and counts the server's xruns."""

    def __init__(self, server, name="figures-clock"):
        os.environ["JACK_DEFAULT_SERVER"] = server
        self.client = _jack.jack_client_open(name.encode(), _JACK_NO_START_SERVER, None)
        if not self.client:
            raise RuntimeError(f"cannot connect to the JACK server {server!r}")
        self.xruns = 0
        self._on_xrun = _XRUN_CALLBACK(self._count_xrun)
        _jack.jack_set_xrun_callback(self.client, self._on_xrun, None)
        if _jack.jack_activate(self.client) != 0:
            raise RuntimeError("cannot activate the JACK client")
        self.offset_ns = self._measure_offset()

    def _count_xrun(self, _):
        # A cycle that some client did not finish in time; its MIDI events may be lost.
        self.xruns += 1
        return 0

    def close(self):
        _jack.jack_client_close(self.client)

    def _measure_offset(self):
        # jack_get_time should read the same clock; the offset found here stays in the report
        # as the check of that.
        samples = []
        for _ in range(21):
            before = now_ns()
            jack_us = _jack.jack_get_time()
            after = now_ns()
            samples.append(((before + after) // 2 - jack_us * 1000, after - before))
        samples.sort(key=lambda s: s[1])
        return samples[0][0]

    def frame_to_ns(self, frame):
        """The time of a recent frame; JACK extrapolates from its latest cycle, so convert
        within a second or so of the frame."""
        return _jack.jack_frames_to_time(self.client, frame & 0xFFFFFFFF) * 1000 + self.offset_ns

    @property
    def period(self):
        return _jack.jack_get_buffer_size(self.client)

    @property
    def sample_rate(self):
        return _jack.jack_get_sample_rate(self.client)

    def output_ports(self, client_name):
        names = _jack.jack_get_ports(self.client, f"^{client_name}:".encode(), None,
                                     _JACK_PORT_IS_OUTPUT)
        ports = []
        if names:
            i = 0
            while names[i]:
                ports.append(names[i].decode())
                i += 1
            _jack.jack_free(names)
        return ports

    def playback_latency(self, port_name):
        """(min, max) frames from the port to the playback device, as JACK reports them."""
        port = _jack.jack_port_by_name(self.client, port_name.encode())
        if not port:
            raise RuntimeError(f"no JACK port {port_name}")
        latency = _LatencyRange()
        _jack.jack_port_get_latency_range(port, _JACK_PLAYBACK_LATENCY, ctypes.byref(latency))
        return latency.min, latency.max
