/*
 * Polls the keyboard's lights on a timer and shows them by enabling or disabling three labels, all
 * from one bit mask read per round.
 */
#include "app/CLockIndicators.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#ifdef DULCORA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace {

// XKB's indicator bits of a standard keyboard map.
constexpr unsigned kCapsLockBit = 0x1;
constexpr unsigned kNumLockBit = 0x2;
constexpr unsigned kScrollLockBit = 0x4;
constexpr int kPollMilliseconds = 250;

} // namespace

CLockIndicators::CLockIndicators(QLabel* capsLock, QLabel* numLock, QLabel* scrollLock,
                                 QObject* parent)
    : QObject(parent), m_capsLock(capsLock), m_numLock(numLock), m_scrollLock(scrollLock),
      m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, &CLockIndicators::Refresh);
    m_timer->start(kPollMilliseconds);
    // Sets the panes at once, without waiting for the first timeout.
    Refresh();
}

void CLockIndicators::Refresh() {
    unsigned state = 0;
#ifdef DULCORA_HAVE_X11
    // Null when Qt runs on another platform than X11, which leaves the mask at 0.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            XkbGetIndicatorState(display, XkbUseCoreKbd, &state);
        }
    }
#endif
    // A mask of 0x3 enables the first two panes and dims the third.
    m_capsLock->setEnabled((state & kCapsLockBit) != 0);
    m_numLock->setEnabled((state & kNumLockBit) != 0);
    m_scrollLock->setEnabled((state & kScrollLockBit) != 0);
}
