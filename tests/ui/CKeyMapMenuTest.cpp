/*
 * Checks the key map submenu of the main frame: which maps it lists, which one is checked, what
 * the chosen map plays and what reaches the settings file. A test first writes map files or
 * settings into the temporary folder, then calls StartFrame, since the frame takes up the saved
 * map as it starts. After that it triggers menu items through MapItem, taps keys on the view and
 * compares the captured MIDI words. Maps that cannot be loaded are told in a message box, which
 * ExpectMessage reads and closes from a timer.
 */
#include "app/CKeyMapMenu.h"
#include "app/CMainFrame.h"
#include "midi/CCaptureMidiSystem.h"
#include "settings/CSettings.h"
#include "view/CDulcoraView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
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

// One key tapped: NotePair(36) is 0x642490 for the note-on at velocity 100, then 0x002480 for the
// note-off.
Words NotePair(int note) {
    return {Word(0x90, note, 100), Word(0x80, note, 0)};
}

// A key event as X11 delivers it: with the key's XKB keycode.
void SendKey(QWidget* target, QEvent::Type type, quint32 keycode, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, Qt::Key_unknown, modifiers, keycode, 0, 0);
    QApplication::sendEvent(target, &event);
}

void Tap(QWidget* target, quint32 keycode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendKey(target, QEvent::KeyPress, keycode, modifiers);
    SendKey(target, QEvent::KeyRelease, keycode, modifiers);
}

constexpr quint32 kZ = 52;   // AB01
constexpr quint32 kOne = 10; // AE01

} // namespace

class CKeyMapMenuTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void TheSubmenuListsTheBuiltInMapsThenTheUsersAndPlaysTheChosenOne();
    void AMapThatCannotBeReadIsToldAndLeavesTheOneInUse();
    void TheMapOfTheSettingsPlaysFromTheStartWithItsShiftLayer();
    void AMissingMapAtTheStartIsToldAndTheStandardOnePlays();

private:
    // Called by the tests and not by init, so that map files and settings can be put in place
    // before the frame is made.
    void StartFrame() {
        m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
        m_frame->show();
        m_system->words.clear();
    }
    CDulcoraView& View() { return *m_frame->View(); }
    Words TakeWords() { return std::exchange(m_system->words, {}); }
    // The id is the name that the settings store, and a null string asks for the standard map.
    // aboutToShow is sent at each call, so the item is read in the state an opening menu would
    // show.
    QAction* MapItem(const QString& id) {
        QMenu* menu = m_frame->KeyMapMenu()->Menu();
        emit menu->aboutToShow();
        return menu->findChild<QAction*>(QStringLiteral("keyMap:") + id);
    }
    QStringList ItemTexts() {
        QMenu* menu = m_frame->KeyMapMenu()->Menu();
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }
    // mkpath also succeeds when the folder is there already. The file is closed, and so written
    // out, when the QFile goes out of scope.
    void WriteMap(const QString& name, const QByteArray& text) {
        QDir(m_folder->path()).mkpath(QStringLiteral("keymaps"));
        QFile file(m_folder->filePath(QStringLiteral("keymaps/") + name + ".keymap"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Reads the ini file and not the settings object, to prove that a choice was really saved. The
    // texts in brackets keep a missing file and a missing key apart from an empty value, which is
    // what the standard map saves.
    QString SavedKeyMap() {
        QFile file(QString::fromStdString(m_settings->iniPath));
        if (!file.open(QIODevice::ReadOnly)) {
            return QStringLiteral("(no file)");
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("KeyMap=")) {
                // "KeyMap=" is 7 characters long; the rest of the line is the name.
                return QString::fromUtf8(line.mid(7));
            }
        }
        return QStringLiteral("(no key)");
    }
    // Answers the next message box and gives its text.
    void ExpectMessage(QString& shown) {
        // Queued before the action that opens the box, because that action does not return until
        // the box is closed. If no box is up when the timer fires, `shown` stays empty.
        QTimer::singleShot(0, qApp, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            shown = box->text();
            box->accept();
        });
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CKeyMapMenuTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
}

// The frame goes first, as it was built on the settings and the MIDI system, and the folder goes
// last.
void CKeyMapMenuTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CKeyMapMenuTest::TheSubmenuListsTheBuiltInMapsThenTheUsersAndPlaysTheChosenOne() {
    WriteMap(QStringLiteral("ドラム"),
             "# bass drum on Z, snare on Shift+Z\nAB01 36\nShift+AB01 38\n");
    // A user's file with the id of a built-in map gets no item of its own in the list below, and
    // choosing "tracker" plays 48 on Z, not the 1 written here.
    WriteMap(QStringLiteral("tracker"), "AB01 1\n");
    StartFrame();
    QCOMPARE(m_frame->KeyMapMenu()->Menu()->title(), QStringLiteral("キー割り当て(&M)"));
    QCOMPARE(ItemTexts(),
             (QStringList{QStringLiteral("標準 (2段鍵盤)"), QStringLiteral("トラッカー"),
                          QStringLiteral("バーチャルピアノ 61鍵"), QStringLiteral("-"),
                          QStringLiteral("ドラム"), QStringLiteral("-"),
                          QStringLiteral("キー割り当ての編集(&E)...")}));
    QVERIFY(MapItem(QString())->isChecked());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(36));

    MapItem(QStringLiteral("tracker"))->trigger();
    QVERIFY(MapItem(QStringLiteral("tracker"))->isChecked());
    QVERIFY(!MapItem(QString())->isChecked());
    QCOMPARE(SavedKeyMap(), QStringLiteral("tracker"));
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(48));

    MapItem(QStringLiteral("ドラム"))->trigger();
    QCOMPARE(SavedKeyMap(), QStringLiteral("ドラム"));
    Tap(&View(), kZ, Qt::ShiftModifier);
    QCOMPARE(TakeWords(), NotePair(38));
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(36));

    // The right cursor key moves the user's map, and the pane says so.
    QTest::keyClick(&View(), Qt::Key_Right);
    QCOMPARE(m_frame->OctavePane()->text(), QStringLiteral("OCT +1"));
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(48));
    // Back to the standard map, whose manuals the shift still moves.
    MapItem(QString())->trigger();
    // The standard map is saved as an empty name. The octave shift outlives the change of map: Z
    // gives 36 + 12 = 48.
    QCOMPARE(SavedKeyMap(), QString());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(48));
}

void CKeyMapMenuTest::AMapThatCannotBeReadIsToldAndLeavesTheOneInUse() {
    WriteMap(QStringLiteral("broken"), "AB01 60\nAB02 60 62 64 65 67\n");
    StartFrame();
    MapItem(QStringLiteral("tracker"))->trigger();
    QString shown;
    ExpectMessage(shown);
    MapItem(QStringLiteral("broken"))->trigger();
    const QString path =
        QDir::toNativeSeparators(m_folder->filePath(QStringLiteral("keymaps/broken.keymap")));
    QCOMPARE(shown, QStringLiteral("キー割り当てを読み込めませんでした。\n") + path +
                        QStringLiteral("\n\n2 行目: 和音は 4 音までです。"));
    QVERIFY(MapItem(QStringLiteral("tracker"))->isChecked());
    QVERIFY(!MapItem(QStringLiteral("broken"))->isChecked());
    QCOMPARE(SavedKeyMap(), QStringLiteral("tracker"));
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(48));
}

void CKeyMapMenuTest::TheMapOfTheSettingsPlaysFromTheStartWithItsShiftLayer() {
    // Saved to disk ahead of StartFrame, so the frame finds the name when it starts.
    m_settings->KeyMap = "vp61";
    QVERIFY(m_settings->Save().ok);
    StartFrame();
    QVERIFY(MapItem(QStringLiteral("vp61"))->isChecked());
    Tap(&View(), kOne);
    QCOMPARE(TakeWords(), NotePair(36));
    // Shift comes up before the key: the release ends the note its press played.
    SendKey(&View(), QEvent::KeyPress, kOne, Qt::ShiftModifier);
    SendKey(&View(), QEvent::KeyRelease, kOne, Qt::NoModifier);
    QCOMPARE(TakeWords(), NotePair(37));
    // A synthetic key without a native code plays by the place of its legend.
    QTest::keyClick(&View(), Qt::Key_M);
    // The highest key of this map: from 36 on the 1 key to 96 here makes 96 - 36 + 1 = 61 notes.
    QCOMPARE(TakeWords(), NotePair(96));
}

void CKeyMapMenuTest::AMissingMapAtTheStartIsToldAndTheStandardOnePlays() {
    m_settings->KeyMap = "gone";
    QVERIFY(m_settings->Save().ok);
    StartFrame();
    QString shown;
    // Queued after StartFrame this time: the message is not shown while the frame is being made,
    // but from the event loop, which QTRY_VERIFY runs until the text has arrived.
    ExpectMessage(shown);
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.startsWith(QStringLiteral("キー割り当てを読み込めませんでした。\n")),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("gone.keymap\n\nファイルを読み込めません。")),
             qPrintable(shown));
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), NotePair(36));
    // The setting stays, so the map comes back once its file is there again.
    QCOMPARE(SavedKeyMap(), QStringLiteral("gone"));
}

QTEST_MAIN(CKeyMapMenuTest)
#include "CKeyMapMenuTest.moc"
