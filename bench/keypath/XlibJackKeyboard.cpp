// The floor of a key press to the bytes at a JACK port: a bare Xlib window that turns each key
// press into a note-on and each release into a note-off on a JACK MIDI port of its own, through
// a ring that the process callback empties at the start of the next cycle, as RtMidi's JACK
// output does. Timed as Dulcora is (bench/e2e/key_baseline.py).
// Usage: bench_xlib_jack_keyboard DESTINATION-PORT    prints "ready" once it can be played.
#include "bench/keypath/JackMidiSender.h"
#include "bench/keypath/StopSignals.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cstdio>

namespace {

constexpr const char* kTitle = "figures-key-baseline";
constexpr unsigned char kNote = 36;

Window OpenWindow(Display* display) {
    Window window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 200, 80, 0, 0,
                                        XWhitePixel(display, XDefaultScreen(display)));
    XStoreName(display, window, kTitle);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    return window;
}

// Plays until SIGTERM or SIGINT, read from `signals`.
void Play(Display* display, CJackMidiSender& sender, int signals) {
    std::bitset<256> held;
    std::array<pollfd, 2> fds{{{XConnectionNumber(display), POLLIN, 0}, {signals, POLLIN, 0}}};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress && event.type != KeyRelease) {
                continue;
            }
            const bool down = event.type == KeyPress;
            auto held_key = held[event.xkey.keycode];
            if (held_key != down) {
                held_key = down;
                if (down) {
                    sender.Send({0x90, kNote, 100});
                } else {
                    sender.Send({0x80, kNote, 0});
                }
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DESTINATION-PORT\n", argv[0]);
        return 2;
    }
    const int signals = BlockStopSignals();
    if (signals < 0) {
        return 1;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    // Without it a held key's auto-repeat comes as release and press pairs, each a new note.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(display, True, &detectable);
    if (detectable == False) {
        std::fprintf(stderr, "the X server cannot tell auto-repeat from presses\n");
        XCloseDisplay(display);
        return 1;
    }
    int status = 1;
    {
        CJackMidiSender sender;
        if (sender.Open("key-baseline", argv[1])) {
            const Window window = OpenWindow(display);
            std::puts("ready");
            std::fflush(stdout);
            Play(display, sender, signals);
            XDestroyWindow(display, window);
            status = 0;
        }
    }
    XCloseDisplay(display);
    close(signals);
    return status;
}
