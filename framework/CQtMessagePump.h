#pragma once

#include "sequencer/IMessagePump.h"

#include <QTimer>

#include <cstdint>
#include <memory>

class IClock;

/// The sequencer's message pump on Qt's event loop of the calling thread. It handles the events
/// that are waiting; when there are none it sleeps until the next event or the due time,
/// whichever comes first, so a sequencer loop never spins. A timer wakes it a little before the
/// due time, because the event loop's timers may fire up to a millisecond late, and a short
/// sleep of the clock finishes the rest precisely.
class CQtMessagePump : public IMessagePump {
public:
    explicit CQtMessagePump(IClock& clock);
    ~CQtMessagePump() override;
    CQtMessagePump(const CQtMessagePump&) = delete;
    CQtMessagePump& operator=(const CQtMessagePump&) = delete;

    void Pump(int64_t dueCounter) override;

private:
    IClock& m_clock;
    QTimer m_wakeTimer;
    /// Numbers the waits. A handler run during a wait may pump again (a loop of its own) and
    /// take the timer over, so a wait counts as woken by its timer only when the timeout names it.
    uint64_t m_nWaits = 0;
    uint64_t m_nWaitTimedOut = 0;
    /// Cleared by the destructor: an event handled inside Pump may destroy the pump's owner,
    /// and with it the pump.
    std::shared_ptr<bool> m_pAlive;
};
