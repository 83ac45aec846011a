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
        m_wakeTimer.start(static_cast<int>(wakeMs));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!*alive) {
            return;
        }
        const bool wokenByEvent = m_wakeTimer.isActive();
        m_wakeTimer.stop();
        if (wokenByEvent) {
            return;
        }
    }
    m_clock.SleepUntil(dueCounter);
}
