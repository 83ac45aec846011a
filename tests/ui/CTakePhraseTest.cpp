/*
 * Plays notes on a shown main frame by sending key events to its view, then triggers the command
 * that turns the phrase just played into a take. init() builds a fresh frame for each test on a
 * capturing MIDI system, and the results are read from the action's enabled state, the sequencer's
 * take and the captured words. Recording, playback and the question about an unsaved take all hold
 * the caller until they end. Whatever must happen meanwhile is therefore put on a timer before the
 * call.
 */
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The status goes in the lowest byte and the data bytes above it: Word(0x90, 36, 100) is 0x642490.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

// The text must match in full, with the mnemonic's ampersand. Null means that no button has it, or
// that the match is not a push button.
QPushButton* ButtonOf(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

} // namespace

class CTakePhraseTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void TheCommandStandsInTheRecordMenuAndTheToolBar();
    void EnabledOnlyWhileAPhraseIsKeptAndNothingRecordsOrPlays();
    void TheTakenPhrasePlaysWithF6AtItsOwnTimes();
    void AnUnsavedTakeIsAskedAbout_data();
    void AnUnsavedTakeIsAskedAbout();

private:
    CDulcoraView& View() { return *m_frame->View(); }
    QAction* Command() const { return m_frame->Action(ResourceIds::kTakePhrase); }
    void Key(QEvent::Type type, Qt::Key key, const QString& text) {
        // sendEvent() delivers before it returns, so the event can live on the stack. For F6 that
        // means the call comes back only when the playback is over.
        QKeyEvent event(type, key, Qt::NoModifier, text);
        QApplication::sendEvent(&View(), &event);
    }
    // Plays Z (note 36) for `ms` milliseconds.
    void PlayZ(int ms) {
        Key(QEvent::KeyPress, Qt::Key_Z, QStringLiteral("z"));
        QTest::qWait(ms);
        Key(QEvent::KeyRelease, Qt::Key_Z, QStringLiteral("z"));
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CTakePhraseTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
    m_settings->MetroOff = 1;
}

void CTakePhraseTest::cleanup() {
    // The frame was given references to the settings and the MIDI system, so it has to go while
    // both still exist. The folder that the settings were given goes last.
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CTakePhraseTest::TheCommandStandsInTheRecordMenuAndTheToolBar() {
    // The menu is found by its place, the second in the bar, so a menu inserted before it would
    // break this test.
    QMenu* record = m_frame->menuBar()->actions().value(1)->menu();
    QVERIFY(record != nullptr);
    const QList<QAction*> items = record->actions();
    QVERIFY(items.value(items.size() - 2)->isSeparator());
    QCOMPARE(items.value(items.size() - 1), Command());
    QVERIFY(m_frame->ToolBar()->actions().contains(Command()));
    QVERIFY(!Command()->icon().isNull());
}

void CTakePhraseTest::EnabledOnlyWhileAPhraseIsKeptAndNothingRecordsOrPlays() {
    QVERIFY(!Command()->isEnabled());
    // The pedal alone begins no phrase.
    Key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    Key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
    QVERIFY(!Command()->isEnabled());
    PlayZ(0);
    QVERIFY(Command()->isEnabled());

    // A recording drops the phrase and keeps none of its own notes.
    bool enabledWhileRecording = true;
    // Fires inside the loop that OnRecord() runs below. OnStop() is what lets that call return.
    QTimer::singleShot(100, qApp, [&] {
        PlayZ(0);
        enabledWhileRecording = Command()->isEnabled();
        View().OnStop();
    });
    View().OnRecord();
    QVERIFY(!enabledWhileRecording);
    QVERIFY(!Command()->isEnabled());
    const int takeLength = static_cast<int>(View().Sequencer().GetTakeLength());
    // Called directly, past the disabled action: with no phrase kept, the handler must leave the
    // recorded take as it is.
    View().OnTakePhrase();
    QCOMPARE(static_cast<int>(View().Sequencer().GetTakeLength()), takeLength);

    PlayZ(0);
    QVERIFY(Command()->isEnabled());
    bool enabledWhilePlaying = true;
    // Samples the command 20 ms after the start, while the playback is still running.
    QTimer::singleShot(20, qApp, [&] { enabledWhilePlaying = Command()->isEnabled(); });
    View().OnPlay();
    QVERIFY(!enabledWhilePlaying);
    QVERIFY(Command()->isEnabled());
}

void CTakePhraseTest::TheTakenPhrasePlaysWithF6AtItsOwnTimes() {
    PlayZ(300);
    QTest::qWait(200);
    PlayZ(100);
    // Cleared so that the checks below see only what follows; taking the phrase must itself send
    // nothing.
    m_system->words.clear();
    Command()->trigger();
    QVERIFY(m_system->words.empty());
    QVERIFY(View().Sequencer().HasUnsavedTake());

    std::vector<qint64> times;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(1);
    std::size_t seen = 0;
    // Runs during the playback and stamps each note message once; `seen` remembers how far the
    // captured words have been read.
    connect(&poll, &QTimer::timeout, qApp, [&] {
        for (; seen < m_system->words.size(); ++seen) {
            // Releases are counted too, as they go out as 0x90 with velocity 0. So times[0] is the
            // first press, times[1] its release and times[2] the second press.
            if ((m_system->words[seen] & 0xF0) == 0x90) {
                times.push_back(clock.elapsed());
            }
        }
    });
    poll.start();
    clock.start();
    Key(QEvent::KeyPress, Qt::Key_F6, QString());
    poll.stop();
    std::vector<uint32_t> notes;
    for (uint32_t word : m_system->words) {
        if ((word & 0xF0) == 0x90) {
            notes.push_back(word);
        }
    }
    QCOMPARE(notes, (std::vector<uint32_t>{Word(0x90, 36, 100), Word(0x90, 36, 0),
                                           Word(0x90, 36, 100), Word(0x90, 36, 0)}));
    // Half a second from the first note to the second; a busy machine may poll late, not early.
    // The playback's last release may come after the last poll.
    QVERIFY(times.size() >= 3);
    // The phrase held 300 ms of note and 200 ms of rest, 500 in all. The 50 ms of slack allow for
    // a late first stamp, which shortens the measured gap.
    QVERIFY2(times[2] - times[0] >= 450, qPrintable(QString::number(times[2] - times[0])));
}

void CTakePhraseTest::AnUnsavedTakeIsAskedAbout_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("taken");
    QTest::newRow("discard") << QStringLiteral("破棄(&D)") << true;
    QTest::newRow("cancel") << QStringLiteral("キャンセル") << false;
}

void CTakePhraseTest::AnUnsavedTakeIsAskedAbout() {
    QFETCH(QString, button);
    QFETCH(bool, taken);
    PlayZ(0);
    Command()->trigger();
    const uint32_t firstLength = View().Sequencer().GetTakeLength();
    // The phrase goes on: the take made of it is not saved, so taking it again asks.
    PlayZ(0);
    QString text;
    // Armed before trigger(), which does not return until the message box is answered. The text is
    // copied here because the box is gone afterwards.
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        text = box->text();
        QVERIFY(ButtonOf(box, button) != nullptr);
        ButtonOf(box, button)->click();
    });
    Command()->trigger();
    QCOMPARE(text, QStringLiteral("録音データが保存されていません。\n保存しますか？"));
    // The second Z adds a press and a release to the phrase, hence two more events once the old
    // take is discarded. Cancelling keeps the old take.
    QCOMPARE(View().Sequencer().GetTakeLength(), taken ? firstLength + 2 : firstLength);
}

QTEST_MAIN(CTakePhraseTest)
#include "CTakePhraseTest.moc"
