// The floor of a key press to the bytes at a JACK port: a bare Xlib window that turns each key
// press into a note-on and each release into a note-off on a JACK MIDI port of its own, through
// a ring that the process callback empties at the start of the next cycle, as RtMidi's JACK
// output does. Timed as Dulcora is (bench/e2e/key_baseline.py).
// Usage: bench_xlib_jack_keyboard DESTINATION-PORT    prints "ready" once it can be played.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cstdio>

namespace {

constexpr const char* kTitle = "figures-key-baseline";
constexpr std::size_t kMessageSize = 3;
constexpr unsigned char kNote = 36;

// A JACK client with one MIDI output connected to the destination; messages handed to Send
// leave at frame 0 of the next cycle, in their order.
class CJackMidiSender {
public:
    ~CJackMidiSender() {
        if (m_pClient != nullptr) {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
        if (m_pRing != nullptr) {
            jack_ringbuffer_free(m_pRing);
        }
    }

    bool Open(const char* destination) {
        jack_status_t status{};
        m_pClient = jack_client_open("key-baseline", JackNoStartServer, &status);
        if (m_pClient == nullptr) {
            std::fprintf(stderr, "cannot connect to the JACK server (status 0x%x)\n",
                         static_cast<unsigned>(status));
            return false;
        }
        m_pPort = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_pRing = jack_ringbuffer_create(1024);
        if (m_pPort == nullptr || m_pRing == nullptr ||
            jack_set_process_callback(m_pClient, &CJackMidiSender::Process, this) != 0 ||
            jack_activate(m_pClient) != 0) {
            std::fprintf(stderr, "cannot set up the JACK MIDI output\n");
            return false;
        }
        if (jack_connect(m_pClient, jack_port_name(m_pPort), destination) != 0) {
            std::fprintf(stderr, "cannot connect to %s\n", destination);
            return false;
        }
        return true;
    }

    void Send(const std::array<unsigned char, kMessageSize>& message) {
        // The callback takes whole messages only, so a message goes in whole or not at all.
        if (jack_ringbuffer_write_space(m_pRing) >= kMessageSize) {
            jack_ringbuffer_write(m_pRing, reinterpret_cast<const char*>(message.data()),
                                  kMessageSize);
        }
    }

private:
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<CJackMidiSender*>(arg);
        void* buffer = jack_port_get_buffer(self->m_pPort, frames);
        jack_midi_clear_buffer(buffer);
        while (jack_ringbuffer_read_space(self->m_pRing) >= kMessageSize) {
            jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, kMessageSize);
            if (event == nullptr) {
                break;
            }
            jack_ringbuffer_read(self->m_pRing, reinterpret_cast<char*>(event), kMessageSize);
        }
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pPort = nullptr;
    jack_ringbuffer_t* m_pRing = nullptr;
};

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
    // Blocked before JACK starts its threads, so that they inherit the mask and the signals
    // reach the loop only.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("signalfd");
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
        if (sender.Open(argv[1])) {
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
