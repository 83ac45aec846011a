#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "res/ResourceIds.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

using Words = std::vector<uint32_t>;

namespace {

uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

void Tap(QWidget* target, Qt::Key key) {
    SendKey(target, QEvent::KeyPress, key);
    SendKey(target, QEvent::KeyRelease, key);
}

Words NotePair(int note) {
    return {Word(0x90, note, 100), Word(0x80, note, 0)};
}

// The command as the frame's handler receives it, without the check mark that trigger() would
// set by itself first: the mark shown must come from the choice the view has made.
void Choose(QAction* item) {
    emit item->triggered(!item->isChecked());
}

// The top row of the Z legend: white slot 7, columns 88 to 92 of row 29.
constexpr QPoint kTopOfZ(88, 29);
// The top of the C in the name of middle C (white slot 21): "C4" from column 255 of row 28.
constexpr QPoint kTopOfMiddleC(256, 28);

QMenu* NoteNamesMenu(CMainFrame& frame) {
    return frame.findChild<QMenu*>(QStringLiteral("noteNamesMenu"));
}

} // namespace

class CPcKeysAndOctavesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void CursorKeysShiftBothManualsWithinTheKeyboard();
    void AKeyHeldThroughAShiftOrANewBaseEndsItsOwnNote();
    void ShowPcKeysTogglesTheLegendsAndSavesAtOnce();
    void LegendsShownAtStartWhenTheFileSaysSo();
    void AFailedSaveOfTheChoiceIsShown();
    void NoteNamesMenuChoosesOneStyleAndSavesItAtOnce();

private:
    void StartFrame() {
        m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
        m_frame->show();
        m_system->words.clear();
    }
    CDulcoraView& View() { return *m_frame->View(); }
    Words TakeWords() { return std::exchange(m_system->words, {}); }
    QRgb ShownPixel(QPoint point) { return View().Keyboard().grab().toImage().pixel(point); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CPcKeysAndOctavesTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
}

void CPcKeysAndOctavesTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CPcKeysAndOctavesTest::CursorKeysShiftBothManualsWithinTheKeyboard() {
    StartFrame();
    QLabel* pane = m_frame->OctavePane();
    QCOMPARE(pane->text(), QStringLiteral("OCT 0"));
    QLabel* caps = nullptr;
    for (QLabel* label : m_frame->statusBar()->findChildren<QLabel*>()) {
        caps = label->text() == QStringLiteral("CAP") ? label : caps;
    }
    QVERIFY(caps != nullptr);
    QVERIFY(pane->geometry().right() < caps->geometry().left());

    // Z plays the first white key of the lower manual: slot 7 + 7 × shift.
    const struct {
        Qt::Key key;
        const char* pane;
        int z;
    } steps[] = {
        {Qt::Key_Left, "OCT -1", 24},  {Qt::Key_Left, "OCT -1", 24},  {Qt::Key_Right, "OCT 0", 36},
        {Qt::Key_Right, "OCT +1", 48}, {Qt::Key_Right, "OCT +2", 60}, {Qt::Key_Right, "OCT +3", 72},
        {Qt::Key_Right, "OCT +3", 72},
    };
    for (const auto& step : steps) {
        Tap(&View(), step.key);
        QVERIFY(TakeWords().empty());
        QCOMPARE(pane->text(), QString::fromLatin1(step.pane));
        Tap(&View(), Qt::Key_Z);
        QCOMPARE(TakeWords(), NotePair(step.z));
    }
    // Auto-repeats of a held cursor key are dropped like every other: flagged pairs, and
    // presses alone as X11 sends them with detectable auto-repeat.
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Left);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_Left, true);
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Left, true);
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Left);
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Left);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_Left);
    QCOMPARE(pane->text(), QStringLiteral("OCT +2"));
    QCOMPARE(View().Keyboard().Keys().GetLeftKey(0), 7);
    QCOMPARE(View().Keyboard().Keys().GetLeftKey(1), 18);
}

void CPcKeysAndOctavesTest::AKeyHeldThroughAShiftOrANewBaseEndsItsOwnNote() {
    StartFrame();
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Z);
    Tap(&View(), Qt::Key_Right);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_Z);
    QCOMPARE(TakeWords(), NotePair(36));
    QCOMPARE(View().Keyboard().Keys().WhiteKeys()[7], 0);

    // The Keyboard page applies new bases while Q (white slot 25 now) is held.
    SendKey(&View(), QEvent::KeyPress, Qt::Key_Q);
    View().Keyboard().SetLeftKey(1, 30);
    SendKey(&View(), QEvent::KeyRelease, Qt::Key_Q);
    QCOMPARE(TakeWords(), NotePair(67));
    QCOMPARE(View().Keyboard().Keys().WhiteKeys()[25], 0);
}

void CPcKeysAndOctavesTest::ShowPcKeysTogglesTheLegendsAndSavesAtOnce() {
    StartFrame();
    QAction* item = m_frame->Action(ResourceIds::kViewPcKeys);
    QVERIFY(item != nullptr && item->isCheckable() && !item->isChecked());
    QCOMPARE(ShownPixel(kTopOfZ), qRgb(255, 255, 255));
    const QString ini = QString::fromStdString(m_settings->iniPath);

    for (const int shown : {1, 0}) {
        Choose(item);
        QCOMPARE(item->isChecked(), shown == 1);
        QCOMPARE(m_settings->ShowPcKeys, shown);
        QCOMPARE(ShownPixel(kTopOfZ), shown == 1 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(
            text.contains("Path=\nMouseVelocity=0\nShowPcKeys=" + QByteArray::number(shown) + "\n"),
            text.constData());
    }
    // The legends follow a shift: Z's legend moves on to white slot 14.
    Choose(item);
    Tap(&View(), Qt::Key_Right);
    QCOMPARE(ShownPixel(kTopOfZ), qRgb(255, 255, 255));
    QCOMPARE(ShownPixel(kTopOfZ + QPoint(7 * 12, 0)), qRgb(0, 0, 0));
}

void CPcKeysAndOctavesTest::LegendsShownAtStartWhenTheFileSaysSo() {
    QFile file(QString::fromStdString(m_settings->iniPath));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nShowPcKeys=1\n");
    file.close();
    StartFrame();
    QVERIFY(m_frame->Action(ResourceIds::kViewPcKeys)->isChecked());
    QCOMPARE(ShownPixel(kTopOfZ), qRgb(0, 0, 0));
}

void CPcKeysAndOctavesTest::AFailedSaveOfTheChoiceIsShown() {
    StartFrame();
    // Root writes anywhere; a folder below a regular file cannot be made by anyone.
    QFile blocker(m_folder->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_settings->iniPath = blocker.fileName().toStdString() + "/dulcora.ini";
    QString shown;
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        shown = box->text();
        box->accept();
    });
    Choose(m_frame->Action(ResourceIds::kViewPcKeys));
    QVERIFY2(shown.startsWith(QStringLiteral("設定を保存できませんでした。")), qPrintable(shown));
    // The legends are shown for this run all the same.
    QVERIFY(m_frame->Action(ResourceIds::kViewPcKeys)->isChecked());
    QCOMPARE(ShownPixel(kTopOfZ), qRgb(0, 0, 0));
}

void CPcKeysAndOctavesTest::NoteNamesMenuChoosesOneStyleAndSavesItAtOnce() {
    QFile file(QString::fromStdString(m_settings->iniPath));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nNoteNames=9\n");
    file.close();
    StartFrame();
    QMenu* menu = NoteNamesMenu(*m_frame);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), QStringLiteral("音名(&N)"));
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 6);
    // A value beyond the styles names none.
    QVERIFY(items[0]->isChecked());
    QCOMPARE(ShownPixel(kTopOfMiddleC), qRgb(255, 255, 255));

    for (const int style : {1, 4, 0}) {
        items[style]->trigger();
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->isChecked(), i == style);
        }
        QCOMPARE(m_settings->NoteNames, style);
        // C4 names middle C in the C D E style, Do in the Do Re Mi style.
        QCOMPARE(ShownPixel(kTopOfMiddleC), style == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        file.close();
        QVERIFY2(text.contains("\nNoteNames=" + QByteArray::number(style) + "\n"),
                 text.constData());
    }
    // The name is the key's own note, not the one a shift makes it play: C4 stays, and the
    // middle of the top row of a 5 (column 260) stays paper.
    items[1]->trigger();
    Tap(&View(), Qt::Key_Right);
    QCOMPARE(ShownPixel(kTopOfMiddleC), qRgb(0, 0, 0));
    QCOMPARE(ShownPixel(kTopOfMiddleC + QPoint(4, 0)), qRgb(255, 255, 255));

    m_frame.reset();
    StartFrame();
    QVERIFY(NoteNamesMenu(*m_frame)->actions()[1]->isChecked());
    QCOMPARE(ShownPixel(kTopOfMiddleC), qRgb(0, 0, 0));
}

QTEST_MAIN(CPcKeysAndOctavesTest)
#include "CPcKeysAndOctavesTest.moc"
