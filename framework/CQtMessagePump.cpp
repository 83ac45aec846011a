#include "framework/CQtMessagePump.h"

#include "sequencer/IClock.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <limits>

namespace {

// The event loop's timers have millisecond resolution and may wake up to a millisecond late;
// waking this much before the due time leaves the rest to the clock's short sleep.
constexpr double kWakeEarlyMs = 1.5;

} // namespace

CQtMessagePump::CQtMessagePump(IClock& clock)
    : m_clock(clock), m_pAlive(std::make_shared<bool>(true)) {
    m_wakeTimer.setSingleShot(true);
    m_wakeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_wakeTimer, &QTimer::timeout, &m_wakeTimer,
                     [this] { m_nWaitTimedOut = m_nWaits; });
}

CQtMessagePump::~CQtMessagePump() {
    *m_pAlive = false;
}

void CQtMessagePump::Pump(int64_t dueCounter) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        m_clock.SleepUntil(dueCounter);
        return;
    }
    if (dispatcher->processEvents(QEventLoop::AllEvents)) {
        return;
    }
    const int64_t remaining = dueCounter - m_clock.Now();
    if (remaining <= 0) {
        return;
    }
    const double remainingMs =
        static_cast<double>(remaining) * 1000.0 / static_cast<double>(m_clock.Frequency());
    const double wakeMs =
        std::min(remainingMs - kWakeEarlyMs, static_cast<double>(std::numeric_limits<int>::max()));
    if (wakeMs >= 1.0) {
        const std::shared_ptr<bool> alive = m_pAlive;
        const uint64_t wait = ++m_nWaits;
        m_wakeTimer.start(static_cast<int>(wakeMs));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!*alive) {
            return;
        }
        m_wakeTimer.stop();
        // Woken by an event, or by the timer of a pass nested in this wait: the due time may be
        // long past or still far, so the caller's loop looks again.
        if (m_nWaitTimedOut != wait) {
            return;
        }
    }
    m_clock.SleepUntil(dueCounter);
}
