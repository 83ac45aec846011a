#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>
#include <vector>

namespace {

// Counts how many event deliveries are on the stack: a sequencer loop that a key starts inside
// another loop's pumping runs its own deliveries deeper than the loop it interrupted did.
class CDepthCountingApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        ++m_nDepth;
        const bool handled = QApplication::notify(receiver, event);
        --m_nDepth;
        return handled;
    }

    int Depth() const { return m_nDepth; }

private:
    int m_nDepth = 0;
};

int DeliveryDepth() {
    return static_cast<CDepthCountingApplication*>(qApp)->Depth();
}

void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, const QString& text = {}) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

// Queues a press and a release: keys posted together are handled in one pass of the pump.
void PostTap(QWidget* target, Qt::Key key) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Runs `action` after a while, unless `scope` is gone by then.
void After(int milliseconds, QObject& scope, std::function<void()> action) {
    QTimer::singleShot(milliseconds, &scope, std::move(action));
}

} // namespace

class CTransportKeysTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aNoteHeldByTwoKeysNeverHangsInTheTake_data();
    void aNoteHeldByTwoKeysNeverHangsInTheTake();
    void aStartRightAfterTheStopRunsWhenTheOldLoopHasEnded_data();
    void aStartRightAfterTheStopRunsWhenTheOldLoopHasEnded();
    void f6HeldPastTheEndOfThePlaybackPlaysItOnce();

private:
    CDulcoraView& View() { return *m_frame->View(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CTransportKeysTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

void CTransportKeysTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CTransportKeysTest::aNoteHeldByTwoKeysNeverHangsInTheTake_data() {
    QTest::addColumn<QString>("before");
    QTest::newRow("one key let go") << QStringLiteral("release");
    QTest::newRow("both still held") << QString();
    QTest::newRow("focus lost") << QStringLiteral("focus");
}

// With the default manual bases "]" ends the lower manual on the note that "1" begins the upper
// one with.
void CTransportKeysTest::aNoteHeldByTwoKeysNeverHangsInTheTake() {
    QFETCH(QString, before);
    std::vector<uint32_t> pressed;
    QObject scope;
    After(50, scope, [&] {
        m_system->words.clear();
        SendKey(&View(), QEvent::KeyPress, Qt::Key_BracketRight, QStringLiteral("]"));
        SendKey(&View(), QEvent::KeyPress, Qt::Key_1, QStringLiteral("1"));
        pressed = m_system->words;
        if (before == QStringLiteral("release")) {
            SendKey(&View(), QEvent::KeyRelease, Qt::Key_BracketRight, QStringLiteral("]"));
        } else if (before == QStringLiteral("focus")) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&View().Keyboard(), &deactivate);
        }
        SendKey(&View(), QEvent::KeyPress, Qt::Key_F7);
    });
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F5);
    QCOMPARE(m_settings->seqState, int(SEQ_IDLE));
    QCOMPARE(pressed.size(), size_t(2));
    QCOMPARE(pressed[0], pressed[1]);

    // Every hold of a note in the take is released in it.
    const CMidiSequencer& sequencer = View().Sequencer();
    std::map<int, int> holds;
    for (uint32_t i = 0; i < sequencer.GetTakeLength(); ++i) {
        const SeqEvent& entry = sequencer.GetEvents()[i];
        if ((entry.status & 0xF0) == 0x90) {
            holds[entry.data1] += entry.data2 > 0 ? 1 : -1;
        }
    }
    QCOMPARE(holds.size(), size_t(1));
    QCOMPARE(holds.begin()->first, int((pressed[0] >> 8) & 0x7F));
    QCOMPARE(holds.begin()->second, 0);
}

void CTransportKeysTest::aStartRightAfterTheStopRunsWhenTheOldLoopHasEnded_data() {
    QTest::addColumn<int>("startKey");
    QTest::addColumn<int>("next");
    QTest::newRow("F7 then F5") << int(Qt::Key_F5) << int(SEQ_RECORDING);
    QTest::newRow("F7 then F6") << int(Qt::Key_F6) << int(SEQ_PLAYING);
}

void CTransportKeysTest::aStartRightAfterTheStopRunsWhenTheOldLoopHasEnded() {
    QFETCH(int, startKey);
    QFETCH(int, next);
    // At 480 beats per minute the count-in lasts 0.625 s; a note 0.875 s after the downbeat
    // makes a playback of that length.
    m_settings->Temp = 480;
    int depthInFirst = -1;
    int depthInNext = -1;
    int stateInNext = -1;
    QObject scope;
    After(1500, scope, [&] {
        SendKey(&View(), QEvent::KeyPress, Qt::Key_R, QStringLiteral("r"));
        SendKey(&View(), QEvent::KeyRelease, Qt::Key_R, QStringLiteral("r"));
    });
    After(1550, scope, [&] {
        depthInFirst = DeliveryDepth();
        PostTap(&View(), Qt::Key_F7);
        PostTap(&View(), static_cast<Qt::Key>(startKey));
        After(50, scope, [&] {
            depthInNext = DeliveryDepth();
            stateInNext = m_settings->seqState;
            PostTap(&View(), Qt::Key_F7);
        });
    });
    // F5's release arrives while the recording that its press started runs, as a real one does.
    QCoreApplication::postEvent(&View(),
                                new QKeyEvent(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier));
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F5);
    QCOMPARE(stateInNext, next);
    QVERIFY(depthInFirst > 0);
    QCOMPARE(depthInNext, depthInFirst);
    QCOMPARE(m_settings->seqState, int(SEQ_IDLE));
}

void CTransportKeysTest::f6HeldPastTheEndOfThePlaybackPlaysItOnce() {
    // A take of a fraction of a second: the count-in at 480 beats per minute lasts 0.5 s.
    m_settings->Temp = 480;
    QObject scope;
    After(700, scope, [&] { SendKey(&View(), QEvent::KeyPress, Qt::Key_F7); });
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F5);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_F7);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_F5);
    QVERIFY(View().Sequencer().HasTake());

    int starts = 0;
    connect(&View(), &CDulcoraView::transportChanged, &scope,
            [&](bool running) { starts += running ? 1 : 0; });
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F6);
    QCOMPARE(m_settings->seqState, int(SEQ_IDLE));
    QCOMPARE(starts, 1);
    // The key is still held: the server's repeats, presses alone with detectable auto-repeat,
    // go on after the playback has ended.
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F6);
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F6);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_F6);
    QCOMPARE(starts, 1);
    SendKey(&View(), QEvent::KeyPress, Qt::Key_F6);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_F6);
    QCOMPARE(starts, 2);
}

int main(int argc, char** argv) {
    CDepthCountingApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    CTransportKeysTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "CTransportKeysTest.moc"
