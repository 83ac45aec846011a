// What Qt itself costs on a key press's way to a JACK port: a minimal Qt Widgets window that
// turns each key press into a note-on and each release into a note-off on a JACK MIDI port of
// its own, sent as bench_xlib_jack_keyboard sends. Timed as Dulcora is (bench/e2e/key_baseline.py).
// Usage: bench_qt_jack_keyboard DESTINATION-PORT    prints "ready" once it can be played.
#include "bench/keypath/JackMidiSender.h"
#include "bench/keypath/StopSignals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr unsigned char kNote = 36;

class CKeyWindow : public QWidget {
public:
    explicit CKeyWindow(CJackMidiSender& sender) : m_sender(sender) {
        setWindowTitle(QStringLiteral("figures-qt-key-baseline"));
        resize(200, 80);
    }

protected:
    // The first paint follows the window system's showing the window.
    void paintEvent(QPaintEvent* /*event*/) override {
        if (!m_bReady) {
            m_bReady = true;
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat()) {
            m_sender.Send({0x90, kNote, 100});
        }
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        if (!event->isAutoRepeat()) {
            m_sender.Send({0x80, kNote, 0});
        }
    }

private:
    CJackMidiSender& m_sender;
    bool m_bReady = false;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DESTINATION-PORT\n", argv[0]);
        return 2;
    }
    const int stopSignals = BlockStopSignals();
    if (stopSignals < 0) {
        return 1;
    }
    QApplication application(argc, argv);
    CJackMidiSender sender;
    if (!sender.Open("qt-key-baseline", argv[1])) {
        return 1;
    }
    QSocketNotifier quit(stopSignals, QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &application, &QApplication::quit);
    CKeyWindow window(sender);
    window.show();
    const int status = QApplication::exec();
    close(stopSignals);
    return status;
}
