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

void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, const QString& text = {}) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

void After(int milliseconds, std::function<void()> action) {
    QTimer::singleShot(milliseconds, qApp, std::move(action));
}

} // namespace

class CTransportKeysTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aNoteHeldByTwoKeysNeverHangsInTheTake_data();
    void aNoteHeldByTwoKeysNeverHangsInTheTake();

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
    After(50, [&] {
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

QTEST_MAIN(CTransportKeysTest)
#include "CTransportKeysTest.moc"
