/*
 * Exports takes to sound files through the main window's menu command and checks the outcome in
 * the folder, the status bar and the message boxes. Each test gets a new window over a temporary
 * folder and a captured MIDI system, so the files and MIDI words found belong to that test. A take
 * is loaded straight into the sequencer, the export starts with a prepared answer in place of the
 * file dialog, and its end is awaited by running the event loop. Ten-minute takes keep an export
 * going long enough to be observed or cancelled.
 */
#include "view/CAudioExport.h"
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A take of `seconds` at the default tempo, 240 ticks a second: piano on channel 1, a note every
// half second.
CEventList LongTake(int seconds) {
    // Each pass adds 60 ticks up to the note and 60 more to its release, together half a second.
    // LongTake(5) runs from half 1 to half 9, which gives nine notes, 19 events and 1080 ticks, or
    // 4.5 seconds.
    CEventList events;
    events.Append({0, 0xC0, 0, 0});
    for (int half = 1; half < 2 * seconds; ++half) {
        events.Append({60, 0x90, 60, 100});
        // A note-on with velocity 0 is the release of the note.
        events.Append({60, 0x90, 60, 0});
    }
    return events;
}

} // namespace

class CAudioExportTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void OfferedOnlyForATakeWithEntriesWhileNothingRecordsPlaysOrExports();
    void TheFileIsWrittenWhileTheWindowGoesOnPlaying_data();
    void TheFileIsWrittenWhileTheWindowGoesOnPlaying();
    void ACancelledExportLeavesNoFileAndSaysNothing();
    void AFailedExportSaysWhyAndLeavesNoFile();
    void AMissingSoundFontIsToldWithTheFileWrittenByTheDefaultOne();

private:
    CDulcoraView& View() { return *m_frame->View(); }
    QAction* Command() { return m_frame->Action(ResourceIds::kExportAudio); }
    CAudioExport& Export() { return *m_frame->findChild<CAudioExport*>(); }
    QString Folder() const { return m_folder->path(); }
    void OpenFileMenu();
    // Chooses the command in the File menu, with `path` for the dialog's answer.
    void StartExport(const QString& path, int bits = 16);
    bool WaitForEnd();

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CAudioExportTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_settings->MetroOff = 1;
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
    m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
    m_frame->show();
}

// Reverses the order of init(), so the frame is destroyed while the settings and the MIDI system
// it was given by reference still exist. Without this the next init() would replace the folder and
// the settings under a living frame.
void CAudioExportTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

// popup() emits aboutToShow and returns without a loop of its own, so the menu can be hidden at
// once. The first menu of the menu bar is taken as the File menu.
void CAudioExportTest::OpenFileMenu() {
    QMenu* file = m_frame->menuBar()->actions().constFirst()->menu();
    file->popup(m_frame->mapToGlobal(QPoint()));
    file->hide();
}

void CAudioExportTest::StartExport(const QString& path, int bits) {
    // The chooser outlives this call inside the export object, so it captures path and bits by
    // value.
    Export().SetFileChooser([path, bits](const QString&) {
        return CAudioExport::Choice{path, bits};
    });
    // The menu must be opened first: that brings the command's enabled state up to date, and
    // trigger() does nothing on a disabled action.
    OpenFileMenu();
    Command()->trigger();
}

// Returns true at once if no export is running, otherwise runs the event loop until the running
// state changes or 60 seconds have passed. The spy is set up before the check so that a change
// right after it is still counted.
bool CAudioExportTest::WaitForEnd() {
    QSignalSpy ended(&Export(), &CAudioExport::runningChanged);
    return !Export().IsRunning() || ended.wait(60000);
}

void CAudioExportTest::OfferedOnlyForATakeWithEntriesWhileNothingRecordsPlaysOrExports() {
    QVERIFY(!Command()->isEnabled());
    // Stopped in the count-in: a take without entries.
    bool enabledWhileRecording = true;
    // OnRecord() returns after the recording has been stopped, so the check and the stop must be
    // scheduled before the call.
    QTimer::singleShot(100, qApp, [&] {
        enabledWhileRecording = Command()->isEnabled();
        View().OnStop();
    });
    View().OnRecord();
    QVERIFY(!enabledWhileRecording);
    QVERIFY(View().Sequencer().HasTake());
    QVERIFY(!Command()->isEnabled());

    // At 480 beats per minute the count-in ends after 0.625 s and the set-up block follows;
    // stopped once it is stored, however late the machine gets there.
    m_settings->Temp = 480;
    QElapsedTimer recording;
    recording.start();
    QTimer pastTheDownbeat;
    connect(&pastTheDownbeat, &QTimer::timeout, qApp, [&] {
        // The 20 second limit ends the recording even if nothing is stored, so the test fails on
        // the length check below instead of hanging.
        if (View().Sequencer().GetCount() > 0 || recording.hasExpired(20000)) {
            pastTheDownbeat.stop();
            View().OnStop();
        }
    });
    pastTheDownbeat.start(10);
    View().OnRecord();
    m_settings->Temp = 120;
    QVERIFY(View().Sequencer().GetTakeLength() > 0);
    QVERIFY(Command()->isEnabled());

    // A take opened tells nobody: the menu looks again as it opens.
    QVERIFY(View().Sequencer().LoadTake(CEventList{}));
    OpenFileMenu();
    QVERIFY(!Command()->isEnabled());
    QVERIFY(View().Sequencer().LoadTake(LongTake(600)));
    OpenFileMenu();
    QVERIFY(Command()->isEnabled());

    // Same pattern as for recording: OnPlay() returns once the timer has stopped it, and ten
    // minutes of take are far from over after 20 ms.
    bool enabledWhilePlaying = true;
    QTimer::singleShot(20, qApp, [&] {
        enabledWhilePlaying = Command()->isEnabled();
        View().OnStop();
    });
    View().OnPlay();
    QVERIFY(!enabledWhilePlaying);
    QVERIFY(Command()->isEnabled());

    StartExport(QDir(Folder()).filePath(QStringLiteral("take.wav")));
    QVERIFY(Export().IsRunning());
    QVERIFY(!Command()->isEnabled());
    Export().ProgressDialog()->cancel();
    QVERIFY(WaitForEnd());
    QVERIFY(Command()->isEnabled());
}

void CAudioExportTest::TheFileIsWrittenWhileTheWindowGoesOnPlaying_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bits");
    // The first four bytes of the file tell which format was really written, whatever its name
    // says.
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("WAV 16") << QStringLiteral("take.wav") << 16 << QByteArray("RIFF");
    QTest::newRow("FLAC 24") << QStringLiteral("take.flac") << 24 << QByteArray("fLaC");
}

void CAudioExportTest::TheFileIsWrittenWhileTheWindowGoesOnPlaying() {
    QFETCH(QString, name);
    QFETCH(int, bits);
    QFETCH(QByteArray, magic);
    QVERIFY(View().Sequencer().LoadTake(LongTake(600)));
    const QString path = QDir(Folder()).filePath(name);
    StartExport(path, bits);
    QProgressDialog* progress = Export().ProgressDialog();
    QVERIFY(progress != nullptr);
    QVERIFY(progress->isVisible());
    // The progress dialog must not be modal, or it would block the key presses sent to the view
    // below.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // A key played meanwhile sounds at once.
    const std::size_t before = m_system->words.size();
    QTest::keyPress(&View(), Qt::Key_Z);
    QTest::keyRelease(&View(), Qt::Key_Z);
    // Checked after the key so that its note is known to have sounded during the export and not
    // after it.
    QVERIFY(Export().IsRunning());
    // A word holds the status in its low byte, then the two data bytes. 0x643C90 is a note-on for
    // note 60 with velocity 100: the mask drops the channel, and the shift by 16 leaves the
    // velocity, which must be above 0 to rule out a release.
    QVERIFY(std::any_of(m_system->words.begin() + static_cast<std::ptrdiff_t>(before),
                        m_system->words.end(),
                        [](uint32_t word) { return (word & 0xF0) == 0x90 && (word >> 16) > 0; }));

    QVERIFY(WaitForEnd());
    QCOMPARE(Export().ProgressDialog(), nullptr);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A plain WAV header keeps the bits per sample as a little-endian 16-bit number at offset 34,
    // so 36 bytes just reach its end and head[34] alone holds 16.
    const QByteArray head = file.read(36);
    QCOMPARE(head.left(4), magic);
    if (magic == "RIFF") {
        QCOMPARE(static_cast<int>(head[34]), bits);
    }
    QVERIFY(m_frame->statusBar()->currentMessage().contains(QDir::toNativeSeparators(path)));
    // Hidden files are counted too, so a temporary file left beside the export would make this 2.
    QCOMPARE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void CAudioExportTest::ACancelledExportLeavesNoFileAndSaysNothing() {
    QVERIFY(View().Sequencer().LoadTake(LongTake(600)));
    StartExport(QDir(Folder()).filePath(QStringLiteral("take.wav")));
    QVERIFY(Export().ProgressDialog() != nullptr);
    QVERIFY(Export().ProgressDialog()->findChild<QPushButton*>() != nullptr);
    // Pins the label of the cancel button, which is found as a push button child of the dialog.
    QCOMPARE(Export().ProgressDialog()->findChild<QPushButton*>()->text(), QStringLiteral("中止"));
    Export().ProgressDialog()->findChild<QPushButton*>()->click();
    QVERIFY(WaitForEnd());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void CAudioExportTest::AFailedExportSaysWhyAndLeavesNoFile() {
    QVERIFY(View().Sequencer().LoadTake(LongTake(5)));
    QString shown;
    QTimer watch;
    // A message box runs its own modal loop, in which timers still fire. Polling from there reads
    // the text and closes the box, which would otherwise wait for a user. The timer must run
    // before the export starts because the box may open at any point after that.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    watch.start(10);
    // The .ogg ending is what makes this export fail; the take itself is a good one.
    StartExport(QDir(Folder()).filePath(QStringLiteral("take.ogg")));
    QVERIFY(WaitForEnd());
    // The box may open after the running state has changed, so the text is waited for here.
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY(shown.startsWith(QStringLiteral("音声ファイルに書き出せませんでした。")));
    QVERIFY(shown.contains(QStringLiteral(".wav か .flac")));
    QVERIFY(QDir(Folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void CAudioExportTest::AMissingSoundFontIsToldWithTheFileWrittenByTheDefaultOne() {
    QVERIFY(View().Sequencer().LoadTake(LongTake(5)));
    // The named file is not created, so the export has to fall back to the default sound font.
    // That is reported in the status bar with the file written, not in a box.
    m_settings->SoundFont = QDir(Folder()).filePath(QStringLiteral("gone.sf2")).toStdString();
    const QString path = QDir(Folder()).filePath(QStringLiteral("take.wav"));
    StartExport(path);
    QVERIFY(WaitForEnd());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(QFile::exists(path));
    const QString message = m_frame->statusBar()->currentMessage();
    QVERIFY2(message.contains(QStringLiteral("音色「gone.sf2」を使えません")), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("既定の音色で書き出しました。")));
}

QTEST_MAIN(CAudioExportTest)
#include "CAudioExportTest.moc"
