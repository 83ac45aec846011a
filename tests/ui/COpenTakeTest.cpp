/*
 * Tests opening a MIDI file as the take, from the menu command to playback, saving and the keys
 * lit on the keyboard. Most tests replace the file dialogs by choosers set on the view, and one
 * drives the real dialog. Recording, playback and modal boxes keep control in a loop of their own,
 * so whatever must happen during them is put on a timer before the blocking call. Results are then
 * checked after that call has returned. The take itself is read through the sequencer, and the
 * played messages from the capturing MIDI system.
 */
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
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

// The second data byte may be left out for messages that have only one, such as the program change
// Word(0xC1, 5), which is 0x05C1.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

QByteArray FromHex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Format 0 at 96 ticks a quarter and the default tempo: middle C for a quarter of a second on
// channel 2, with a program change first.
const QByteArray kSong = FromHex("4D546864 00000006 0000 0001 0060 4D54726B 0000000F"
                                 "00 C1 05  00 91 3C 64  30 81 3C 40  00 FF 2F 00");

// Returns the path, or an empty string if the file could not be opened or not all bytes were
// written.
QString WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// Runs `action` once the next modal window (dialog or box) has come up.
void WhenModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, qApp, [action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        action(modal);
    });
}

// The text must match in full, with the & of the shortcut key. Gives null if no button has it.
QPushButton* ButtonOf(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

} // namespace

class COpenTakeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void TheCommandStandsBeforeSaveInTheMenuAndTheToolBar();
    void TheDialogOpensInTheFolderOfPathForMidiFiles();
    void AnOpenedFilePlaysAndSavesAsFormat0();
    void ABadFileIsNamedWithItsReasonAndTheTakeStays();
    void AnUnsavedTakeIsAskedAbout_data();
    void AnUnsavedTakeIsAskedAbout();
    void DisabledWhileRecordingOrPlaying();
    void DisabledThroughAPlaybackStartedRightAfterAStop();
    void TheKeysOfTheCurrentChannelLightWhileATakePlays();

private:
    CDulcoraView& View() { return *m_frame->View(); }
    QString Folder() const { return m_folder->path(); }
    // Records a take whose set-up block makes it one with entries, never saved.
    void RecordTake();
    // Copies the entries, so that a test can compare the take from before an opening with the one
    // after it.
    std::vector<SeqEvent> TakeEntries() {
        std::vector<SeqEvent> entries;
        const CMidiSequencer& sequencer = View().Sequencer();
        for (uint32_t i = 0; i < sequencer.GetTakeLength(); ++i) {
            entries.push_back(sequencer.GetEvents()[i]);
        }
        return entries;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void COpenTakeTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

void COpenTakeTest::cleanup() {
    // The frame goes first because it works on the settings and the MIDI system by reference.
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void COpenTakeTest::RecordTake() {
    // At 480 beats per minute the count-in ends after 0.625 s.
    m_settings->Temp = 480;
    m_settings->MetroOff = 1;
    // OnRecord returns only when the recording has stopped, so the stop is set up beforehand. At
    // 800 ms it falls after the count-in, which is five beats of 0.125 s.
    QTimer::singleShot(800, qApp, [this] { View().OnStop(); });
    View().OnRecord();
    // The high tempo is only there to shorten the recording.
    m_settings->Temp = 120;
    QVERIFY(View().Sequencer().HasUnsavedTake());
}

void COpenTakeTest::TheCommandStandsBeforeSaveInTheMenuAndTheToolBar() {
    QAction* open = m_frame->Action(ResourceIds::kOpenTake);
    QVERIFY(open != nullptr);
    QCOMPARE(open->text(), QStringLiteral("開く(&O)..."));
    QMenu* file = m_frame->menuBar()->actions().constFirst()->menu();
    // value() gives null past the end of the list, so a menu that is too short fails the
    // comparison instead of reading outside the list.
    QCOMPARE(file->actions().value(0), open);
    QCOMPARE(file->actions().value(1), m_frame->Action(ResourceIds::kSaveTake));
    const QList<QAction*> buttons = m_frame->ToolBar()->actions();
    QCOMPARE(buttons.value(0), open);
    QCOMPARE(buttons.value(1), m_frame->Action(ResourceIds::kSaveTake));
    QVERIFY(!open->icon().isNull());
    QVERIFY(open->isEnabled());
}

void COpenTakeTest::TheDialogOpensInTheFolderOfPathForMidiFiles() {
    QVERIFY(QDir(Folder()).mkdir(QStringLiteral("songs")));
    const QString songs = QDir(Folder()).filePath(QStringLiteral("songs"));
    m_settings->Path = songs.toStdString();
    // The longer ending .midi covers the second pattern of the filter; the other tests use .mid.
    const QString song = WriteFile(QDir(songs).filePath(QStringLiteral("song.midi")), kSong);
    QStringList filters;
    QString directory;
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        filters = dialog->nameFilters();
        directory = dialog->directory().absolutePath();
        // Leaving the dialog without a choice must not create a take, which is checked below.
        dialog->reject();
    });
    m_frame->Action(ResourceIds::kOpenTake)->trigger();
    QCOMPARE(filters, QStringList{QStringLiteral("ｽﾀﾝﾀﾞｰﾄﾞMIDIﾌｧｲﾙ(*.mid *.midi)")});
    QCOMPARE(directory, songs);
    QVERIFY(!View().Sequencer().HasTake());

    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        dialog->selectFile(song);
        // Called by name because accept is a protected member of QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    m_frame->Action(ResourceIds::kOpenTake)->trigger();
    // Program change, note on and note off; the end of the track is not an entry.
    QCOMPARE(View().Sequencer().GetTakeLength(), 3u);
}

void COpenTakeTest::AnOpenedFilePlaysAndSavesAsFormat0() {
    const QString song = WriteFile(QDir(Folder()).filePath(QStringLiteral("song.mid")), kSong);
    View().SetOpenFileChooser([&](const QString&) { return song; });
    View().OnOpenTake();
    QVERIFY(View().Sequencer().HasTake());
    // An opened take counts as saved, since its file already holds it.
    QVERIFY(!View().Sequencer().HasUnsavedTake());

    m_system->words.clear();
    // OnPlay returns when the playback is over, so the clock measures its full length.
    QElapsedTimer clock;
    clock.start();
    View().OnPlay();
    // 48 ticks at 96 a quarter are a quarter of a second; then the pause before all sound off.
    QVERIFY(clock.elapsed() >= 250 + 100);
    const std::vector<uint32_t> played(m_system->words.begin(), m_system->words.begin() + 3);
    // The file's note-off, with release velocity 0x40, is played as a note-on with velocity 0.
    QCOMPARE(played,
             (std::vector<uint32_t>{Word(0xC1, 5), Word(0x91, 0x3C, 0x64), Word(0x91, 0x3C, 0)}));

    const QString saved = QDir(Folder()).filePath(QStringLiteral("saved.mid"));
    View().SetSaveFileChooser([&](const QString&) { return saved; });
    View().OnSaveTake();
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Format 0, one track, 120 ticks a quarter; the quarter second is 60 of the take's ticks.
    QCOMPARE(bytes.left(14), FromHex("4D546864 00000006 0000 0001 0078"));
    // The first 3C is the wait of 60 ticks and the second is the note. The status byte 91 is not
    // repeated, as running status carries it over from the note-on. Only the end is compared, so
    // other events may stand before it.
    QVERIFY(bytes.endsWith(FromHex("00 C1 05  00 91 3C 64  3C 3C 00  00 FF 2F 00")));
}

void COpenTakeTest::ABadFileIsNamedWithItsReasonAndTheTakeStays() {
    RecordTake();
    const std::vector<SeqEvent> before = TakeEntries();
    const QString bad =
        WriteFile(QDir(Folder()).filePath(QStringLiteral("bad.mid")), kSong.left(kSong.size() - 6));
    View().SetOpenFileChooser([&](const QString&) { return bad; });
    QString shown;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        // The take is not saved: discard it, to get to the file.
        QVERIFY(ButtonOf(box, QStringLiteral("破棄(&D)")) != nullptr);
        ButtonOf(box, QStringLiteral("破棄(&D)"))->click();
        // Set up after the click has answered the question, so it meets the next window, the one
        // that reports the failure.
        WhenModal([&](QWidget* next) {
            auto* failure = qobject_cast<QMessageBox*>(next);
            QVERIFY(failure != nullptr);
            shown = failure->text();
            failure->accept();
        });
    });
    View().OnOpenTake();
    QVERIFY2(shown.contains(QDir::toNativeSeparators(bad)), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("ファイルの終わりを越えています")), qPrintable(shown));
    const std::vector<SeqEvent> after = TakeEntries();
    QCOMPARE(after.size(), before.size());
    // The sizes are compared first because this form of std::equal reads as many entries from the
    // second list as the first one has.
    QVERIFY(std::equal(after.begin(), after.end(), before.begin(),
                       [](const SeqEvent& a, const SeqEvent& b) {
                           return a.time == b.time && a.status == b.status && a.data1 == b.data1 &&
                                  a.data2 == b.data2;
                       }));
    // Choosing to discard does not drop the take by itself; it is replaced only once a file has
    // been read, so after a failure it is still there and still unsaved.
    QVERIFY(View().Sequencer().HasUnsavedTake());
}

void COpenTakeTest::AnUnsavedTakeIsAskedAbout_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("opened");
    QTest::newRow("save") << QStringLiteral("保存(&S)") << true << true << true;
    // The empty path from the chooser means the user backed out of saving. Opening must then stop
    // as well, or the take would be lost.
    QTest::newRow("save cancelled") << QStringLiteral("保存(&S)") << false << false << false;
    QTest::newRow("discard") << QStringLiteral("破棄(&D)") << true << false << true;
    QTest::newRow("cancel") << QStringLiteral("キャンセル") << true << false << false;
}

void COpenTakeTest::AnUnsavedTakeIsAskedAbout() {
    QFETCH(QString, button);
    QFETCH(bool, saveSucceeds);
    QFETCH(bool, saved);
    QFETCH(bool, opened);
    RecordTake();
    const QString song = WriteFile(QDir(Folder()).filePath(QStringLiteral("song.mid")), kSong);
    const QString target = QDir(Folder()).filePath(QStringLiteral("take.mid"));
    View().SetSaveFileChooser([&](const QString&) { return saveSucceeds ? target : QString(); });
    int opens = 0;
    View().SetOpenFileChooser([&](const QString&) {
        ++opens;
        return song;
    });
    QStringList texts;
    QString title;
    WhenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        for (QAbstractButton* each : box->buttons()) {
            texts << each->text();
        }
        QVERIFY(ButtonOf(box, button) != nullptr);
        ButtonOf(box, button)->click();
    });
    View().OnOpenTake();
    // The order of the buttons in a message box depends on the platform, so both lists are sorted.
    texts.sort();
    QStringList expected{QStringLiteral("保存(&S)"), QStringLiteral("破棄(&D)"),
                         QStringLiteral("キャンセル")};
    expected.sort();
    QCOMPARE(texts, expected);
    QCOMPARE(title, QStringLiteral("Dulcora"));
    QCOMPARE(QFile::exists(target), saved);
    QCOMPARE(opens, opened ? 1 : 0);
    // The song has three entries, so this length tells the opened song from the recorded take.
    QCOMPARE(View().Sequencer().GetTakeLength() == 3u, opened);

    // A take that is saved, or was opened and not changed since, is replaced without a question.
    if (opened) {
        bool asked = false;
        // A plain timer and not WhenModal, which would fail the test when no window is up, the
        // very result wanted here.
        QTimer::singleShot(0, qApp, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                asked = true;
                modal->close();
            }
        });
        View().OnOpenTake();
        // If no box came up, the timer may not have fired yet. It has to run before the check, and
        // before the local variable it writes to is gone.
        QApplication::processEvents();
        QCOMPARE(opens, 2);
        QVERIFY(!asked);
    }
}

void COpenTakeTest::DisabledWhileRecordingOrPlaying() {
    QAction* open = m_frame->Action(ResourceIds::kOpenTake);
    int opens = 0;
    const QString song = WriteFile(QDir(Folder()).filePath(QStringLiteral("song.mid")), kSong);
    View().SetOpenFileChooser([&](const QString&) {
        ++opens;
        return song;
    });
    // Starts at the value that fails the test, so a timer that never fired cannot pass for a
    // disabled command.
    bool enabledWhileRecording = true;
    QTimer::singleShot(100, qApp, [&] {
        enabledWhileRecording = open->isEnabled();
        // Calls the handler directly, past the disabled action: it must refuse by itself and not
        // reach the chooser.
        View().OnOpenTake();
        View().OnStop();
    });
    m_settings->MetroOff = 1;
    View().OnRecord();
    QVERIFY(!enabledWhileRecording);
    QVERIFY(open->isEnabled());
    QCOMPARE(opens, 0);

    // The recording stopped after 100 ms left nothing unsaved, so this goes to the chooser without
    // a question.
    View().OnOpenTake();
    QCOMPARE(opens, 1);
    bool enabledWhilePlaying = true;
    // The song's note lasts 250 ms, so 50 ms falls inside the playback.
    QTimer::singleShot(50, qApp, [&] {
        enabledWhilePlaying = open->isEnabled();
        View().OnOpenTake();
    });
    View().OnPlay();
    QVERIFY(!enabledWhilePlaying);
    QVERIFY(open->isEnabled());
    QCOMPARE(opens, 1);
}

void COpenTakeTest::DisabledThroughAPlaybackStartedRightAfterAStop() {
    QAction* open = m_frame->Action(ResourceIds::kOpenTake);
    // At 480 beats per minute the take's set-up block lies 0.625 s after its start; a key held
    // from then until the stop makes the take last half a second.
    m_settings->Temp = 480;
    m_settings->MetroOff = 1;
    bool enabledThen = true;
    int stateThen = SEQ_IDLE;
    // 700 ms lies just after the set-up block at 625 ms, and the stop at 1200 ms ends the half
    // second of the held key.
    QTimer::singleShot(700, qApp, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
        QApplication::sendEvent(&View(), &press);
    });
    QTimer::singleShot(1200, qApp, [&] {
        View().OnStop();
        // Handled inside the recording's loop: the playback waits for that loop to return.
        View().OnPlay();
        // Fires 200 ms after the stop, within the half second that the take plays. The end of the
        // recording must not have enabled the command again by then.
        QTimer::singleShot(200, qApp, [&] {
            enabledThen = open->isEnabled();
            stateThen = m_settings->seqState;
        });
    });
    View().OnRecord();
    // Released only now, so that the key is still held when the stop comes.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QApplication::sendEvent(&View(), &release);
    // The timer can have run only inside OnRecord, so the playback that was put off also takes
    // place before that call returns.
    QCOMPARE(stateThen, int(SEQ_PLAYING));
    QVERIFY(!enabledThen);
    QVERIFY(open->isEnabled());
}

void COpenTakeTest::TheKeysOfTheCurrentChannelLightWhileATakePlays() {
    const QString song = WriteFile(QDir(Folder()).filePath(QStringLiteral("song.mid")), kSong);
    View().SetOpenFileChooser([&](const QString&) { return song; });
    View().OnOpenTake();
    const CKeyboardModel& keys = View().Keyboard().Keys();

    // The song plays on channel 2.
    bool litOnAnotherChannel = true;
    // Looks 100 ms into the quarter-second note, while the current channel is not yet the song's.
    QTimer::singleShot(100, qApp, [&] { litOnAnotherChannel = keys.IsPlayedNoteMarked(60); });
    View().OnPlay();
    QVERIFY(!litOnAnotherChannel);

    // Channels count from 0 here, so 1 is the song's channel 2, the one in status byte 0x91.
    m_settings->curChannel = 1;
    bool lit = false;
    QTimer::singleShot(100, qApp, [&] { lit = keys.IsPlayedNoteMarked(60); });
    View().OnPlay();
    QVERIFY(lit);
    // The mark must be gone once the playback has ended.
    QVERIFY(!keys.IsPlayedNoteMarked(60));
}

QTEST_MAIN(COpenTakeTest)
#include "COpenTakeTest.moc"
