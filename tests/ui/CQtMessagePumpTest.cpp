#include "framework/CQtMessagePump.h"

#include "sequencer/CSteadyClock.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Counts the posted events it receives and runs an action on each.
class Receiver : public QObject {
public:
    std::function<void()> onEvent = [] {};
    int events = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) {
            return QObject::event(e);
        }
        ++events;
        onEvent();
        return true;
    }
};

constexpr int64_t kMs = 1'000'000;
// Far enough that a pump that waits for it is plainly wrong, near enough to end a broken run.
constexpr int64_t kFar = 10'000 * kMs;
constexpr int64_t kLooseBound = 5'000 * kMs;

} // namespace

class CQtMessagePumpTest : public QObject {
    Q_OBJECT

private slots:
    void waitingEventsAreHandledWithoutWaitingForTheDueTime_data();
    void waitingEventsAreHandledWithoutWaitingForTheDueTime();
    void anIdlePumpWakesForTheNextEvent();
    void anIdlePumpReturnsByTheDueTimeWithoutSpinning();
    void anEventMayDestroyThePump_data();
    void anEventMayDestroyThePump();
    void aWaitThatHandledANestedLoopEndsWithIt();

private:
    CSteadyClock m_clock;
};

void CQtMessagePumpTest::waitingEventsAreHandledWithoutWaitingForTheDueTime_data() {
    QTest::addColumn<int64_t>("dueFromNow");
    QTest::newRow("due later") << kFar;
    QTest::newRow("due already passed") << -kMs;
}

void CQtMessagePumpTest::waitingEventsAreHandledWithoutWaitingForTheDueTime() {
    QFETCH(int64_t, dueFromNow);
    CQtMessagePump pump(m_clock);
    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));

    const int64_t start = m_clock.Now();
    pump.Pump(start + dueFromNow);
    QCOMPARE(receiver.events, 1);
    QVERIFY(m_clock.Now() - start < kLooseBound);
}

void CQtMessagePumpTest::anIdlePumpWakesForTheNextEvent() {
    CQtMessagePump pump(m_clock);
    bool fired = false;
    QTimer::singleShot(30, [&fired] { fired = true; });

    const int64_t start = m_clock.Now();
    int calls = 0;
    while (!fired && m_clock.Now() - start < kLooseBound) {
        pump.Pump(start + kFar);
        ++calls;
    }
    QVERIFY(fired);
    QVERIFY2(calls <= 10, qPrintable(QString::number(calls)));
}

void CQtMessagePumpTest::anIdlePumpReturnsByTheDueTimeWithoutSpinning() {
    CQtMessagePump pump(m_clock);
    const int64_t start = m_clock.Now();
    const int64_t due = start + 50 * kMs;
    int calls = 0;
    while (m_clock.Now() < due && m_clock.Now() - start < kLooseBound) {
        pump.Pump(due);
        ++calls;
    }
    QVERIFY(m_clock.Now() >= due);
    QVERIFY2(calls <= 10, qPrintable(QString::number(calls)));
}

void CQtMessagePumpTest::anEventMayDestroyThePump_data() {
    QTest::addColumn<bool>("whileWaiting");
    QTest::newRow("among the waiting events") << false;
    QTest::newRow("while waiting") << true;
}

// The event that closes the main window destroys the view, which owns the pump.
void CQtMessagePumpTest::anEventMayDestroyThePump() {
    QFETCH(bool, whileWaiting);
    auto pump = std::make_unique<CQtMessagePump>(m_clock);
    CQtMessagePump* raw = pump.get();
    Receiver receiver;
    receiver.onEvent = [&pump] { pump.reset(); };
    if (whileWaiting) {
        QTimer::singleShot(20, [&pump] { pump.reset(); });
    } else {
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    }

    const int64_t start = m_clock.Now();
    raw->Pump(start + kFar);
    QVERIFY(pump == nullptr);
    QVERIFY(m_clock.Now() - start < kLooseBound);
}

// A handler run during the wait pumps with the same timer until its own due time. Once it has
// returned, the outer wait has handled an event and must not sleep on to its far due time.
void CQtMessagePumpTest::aWaitThatHandledANestedLoopEndsWithIt() {
    CQtMessagePump pump(m_clock);
    int innerPasses = 0;
    QTimer::singleShot(20, [&] {
        const int64_t due = m_clock.Now() + 30 * kMs;
        while (m_clock.Now() < due) {
            pump.Pump(due);
            ++innerPasses;
        }
    });

    const int64_t start = m_clock.Now();
    pump.Pump(start + kFar);
    QVERIFY(innerPasses > 0);
    QVERIFY(m_clock.Now() - start < kLooseBound);
}

QTEST_MAIN(CQtMessagePumpTest)
#include "CQtMessagePumpTest.moc"
