/*
 * Drives the key map editor through a whole main frame: notes are chosen by mouse clicks on the
 * drawn keyboard, keys arrive as Qt key events with native keycodes, and the MIDI words sent are
 * compared one by one. Each test calls StartFrame, then OpenEditor, acts on the editor or the main
 * view, and empties the captured words with TakeWords. Settings and map files live in a temporary
 * folder made anew for each test. A message box holds up the call that opens it, so its answer is
 * queued beforehand.
 */
#include "app/CKeyMapEditor.h"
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
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

using Words = std::vector<uint32_t>;

namespace {

// Packs a short MIDI message with the status in the lowest byte: Word(0x90, 60, 100) gives
// 0x643C90. Nothing is masked, so each part has to fit in its byte.
uint32_t Word(int status, int data1, int data2 = 0) {
    return static_cast<uint32_t>(status | data1 << 8 | data2 << 16);
}

// The words of a chord tapped once: the note-ons at velocity 100 in the given order, then the
// note-offs in that same order. Notes({60, 64}) gives on 60, on 64, off 60, off 64; another order
// fails the comparison.
Words Notes(std::initializer_list<int> notes) {
    Words words;
    for (const int note : notes) {
        words.push_back(Word(0x90, note, 100));
    }
    for (const int note : notes) {
        words.push_back(Word(0x80, note, 0));
    }
    return words;
}

// Leaves the Qt key unknown, so the keycode alone tells which key is meant. sendEvent handles the
// event before it returns, so the event can live on the stack.
void SendKey(QWidget* target, QEvent::Type type, quint32 keycode, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, Qt::Key_unknown, modifiers, keycode, 0, 0);
    QApplication::sendEvent(target, &event);
}

void Tap(QWidget* target, quint32 keycode, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    SendKey(target, QEvent::KeyPress, keycode, modifiers);
    SendKey(target, QEvent::KeyRelease, keycode, modifiers);
}

constexpr quint32 kZ = 52; // AB01
constexpr quint32 kX = 53; // AB02

// The middle of the lower half of white slot `slot` on the keyboard's picture.
QPoint WhiteKey(int slot) {
    // White slots are 12 pixels wide and the 6 aims at the middle: slot 21 gives x = 258.
    return {slot * 12 + 6, 40};
}

} // namespace

class CKeyMapEditorTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void OpensBesideTheWindowFromTheMapInUseAndTheKeysStillPlay();
    void AClickedNoteAndAPcKeyMakeABindingThatPlaysAtOnce();
    void ABindingIsRemoved();
    void SavingRefusesABuiltInNameAndKeepsTheMapUnderItsOwn();
    void ClosingWithUnsavedChangesAsksAndDiscardingGivesTheKeysBack();
    void ImportAndExportReadAndWriteMapFiles();

private:
    void StartFrame() {
        m_frame = std::make_unique<CMainFrame>(*m_settings, *m_system);
        m_frame->show();
        // Drops anything sent while the frame starts up, so the first TakeWords holds just what
        // the test caused.
        m_system->words.clear();
    }
    CDulcoraView& View() { return *m_frame->View(); }
    Words TakeWords() { return std::exchange(m_system->words, {}); }
    CKeyMapEditor& OpenEditor() {
        QMenu* menu = m_frame->KeyMapMenu()->Menu();
        // The menu is not opened on screen, so the signal that would come with it is sent by hand
        // before the item is looked up.
        emit menu->aboutToShow();
        menu->findChild<QAction*>(QStringLiteral("keyMapEdit"))->trigger();
        return *m_frame->KeyMapMenu()->Editor();
    }
    QStringList Listed(CKeyMapEditor& editor) {
        QStringList rows;
        auto* list = editor.findChild<QListWidget*>(QStringLiteral("bindings"));
        for (int i = 0; i < list->count(); ++i) {
            rows << list->item(i)->text();
        }
        return rows;
    }
    // Chooses a note without testing its sound: the words of the click are dropped, or they would
    // turn up in the next TakeWords.
    void Click(QPoint point) {
        QTest::mouseClick(&View().Keyboard(), Qt::LeftButton, Qt::NoModifier, point);
        TakeWords();
    }
    void Press(CKeyMapEditor& editor, const char* button) {
        editor.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    // Answers the next message box with the button whose text starts with `answer`, or
    // accepts it, and gives its text.
    void AnswerMessage(QString& shown, const QString& answer = QString()) {
        // The timer fires in the box's own event loop, while the caller is still held in the
        // action that opened the box. It writes through a reference, so `shown` has to outlive
        // that action.
        QTimer::singleShot(0, qApp, [&shown, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            shown = box->text();
            for (QAbstractButton* button : box->buttons()) {
                // startsWith is true for an empty string, so without the first test an empty
                // answer would click whichever button comes first.
                if (!answer.isEmpty() && button->text().startsWith(answer)) {
                    button->click();
                    return;
                }
            }
            box->accept();
        });
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CCaptureMidiSystem> m_system;
    std::unique_ptr<CMainFrame> m_frame;
};

void CKeyMapEditorTest::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<CSettings>(m_folder->path().toStdString());
    m_system = std::make_unique<CCaptureMidiSystem>(std::vector<std::string>{"Test Port"});
}

// Takes things down in the reverse order of init, the frame first, as it was built on the settings
// and the MIDI system. The test object is shared by all tests, so a frame left here would live on
// into the next one.
void CKeyMapEditorTest::cleanup() {
    m_frame.reset();
    m_system.reset();
    m_settings.reset();
    m_folder.reset();
}

void CKeyMapEditorTest::OpensBesideTheWindowFromTheMapInUseAndTheKeysStillPlay() {
    StartFrame();
    CKeyMapEditor& editor = OpenEditor();
    QVERIFY(editor.isVisible());
    QVERIFY(!editor.isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The standard manuals as bindings: every key that plays a key of the keyboard.
    const QStringList rows = Listed(editor);
    // One row for each key, not for each note: F#3 is listed twice below because both ] and 1 play
    // it.
    QCOMPARE(rows.size(), 41);
    QVERIFY(rows.contains(QStringLiteral("C2 (36)  —  Z")));
    QVERIFY(rows.contains(QStringLiteral("F#3 (54)  —  ]")));
    QVERIFY(rows.contains(QStringLiteral("F#3 (54)  —  1")));
    QVERIFY(!editor.Draft().IsModified());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), Notes({36}));
}

void CKeyMapEditorTest::AClickedNoteAndAPcKeyMakeABindingThatPlaysAtOnce() {
    StartFrame();
    CKeyMapEditor& editor = OpenEditor();
    // C4 is white slot 21; the click plays it, and Z in the main window then takes it.
    QTest::mouseClick(&View().Keyboard(), Qt::LeftButton, Qt::NoModifier, WhiteKey(21));
    QCOMPARE(TakeWords(), Notes({60}));
    // Z held past the repeat delay: X11 repeats it as presses alone, which play nothing either.
    for (int press = 0; press < 3; ++press) {
        SendKey(&View(), QEvent::KeyPress, kZ, Qt::NoModifier);
    }
    SendKey(&View(), QEvent::KeyRelease, kZ, Qt::NoModifier);
    QVERIFY(TakeWords().empty());
    QVERIFY(Listed(editor).contains(QStringLiteral("C4 (60)  —  Z")));
    // The new binding of Z replaces the old one; a key does not keep two on the same layer.
    QVERIFY(!Listed(editor).contains(QStringLiteral("C2 (36)  —  Z")));
    QVERIFY(editor.Draft().IsModified());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), Notes({60}));

    // A chord of three on the Shift layer, pressed in the editor; a fifth note is refused and
    // a second click takes a note back.
    for (const int slot : {21, 23, 25, 26, 27, 28}) {
        Click(WhiteKey(slot));
    }
    Click(WhiteKey(26));
    // Slots 21, 23, 25 and 26 fill the chord with 60, 64, 67 and 69, so 27 and 28 are refused, and
    // the second click on 26 takes 69 out. The C4 chosen for Z is no longer chosen by then, or the
    // click on 21 would have taken it back.
    QCOMPARE(editor.Draft().ChosenNotes(), (std::vector<int>{60, 64, 67}));
    Click(WhiteKey(27));
    // Sent to the editor, not the main view: a binding can be made from either window.
    Tap(&editor, kX, Qt::ShiftModifier);
    QVERIFY(Listed(editor).contains(QStringLiteral("C4 (60) E4 (64) G4 (67) B4 (71)  —  Shift+X")));
    Tap(&View(), kX, Qt::ShiftModifier);
    QCOMPARE(TakeWords(), Notes({60, 64, 67, 71}));
    // Plain X keeps its standard note, as Shift is a layer of its own.
    Tap(&View(), kX);
    QCOMPARE(TakeWords(), Notes({38}));
}

void CKeyMapEditorTest::ABindingIsRemoved() {
    StartFrame();
    CKeyMapEditor& editor = OpenEditor();
    auto* list = editor.findChild<QListWidget*>(QStringLiteral("bindings"));
    const int row = static_cast<int>(Listed(editor).indexOf(QStringLiteral("C2 (36)  —  Z")));
    QVERIFY(row >= 0);
    list->setCurrentRow(row);
    Press(editor, "remove");
    QCOMPARE(Listed(editor).size(), 40);
    QVERIFY(!Listed(editor).contains(QStringLiteral("C2 (36)  —  Z")));
    // A key without a binding is silent; it does not fall back to its standard note.
    Tap(&View(), kZ);
    QVERIFY(TakeWords().empty());
}

void CKeyMapEditorTest::SavingRefusesABuiltInNameAndKeepsTheMapUnderItsOwn() {
    StartFrame();
    CKeyMapEditor& editor = OpenEditor();
    Click(WhiteKey(21));
    Tap(&View(), kZ);
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("name"));
    // Both forms of a built-in name are refused: a title as the menu shows it and an id as the
    // settings store it.
    for (const QString& builtIn : {QStringLiteral("トラッカー"), QStringLiteral("vp61")}) {
        name->setText(builtIn);
        QString shown;
        AnswerMessage(shown);
        Press(editor, "save");
        QCOMPARE(shown,
                 QStringLiteral("保存できません。\n\n「%1」は組み込みのキー割り当ての名前です。"
                                "別の名前を付けてください。")
                     .arg(builtIn));
    }
    QVERIFY(!QFile::exists(m_folder->filePath(QStringLiteral("keymaps/トラッカー.keymap"))));
    QVERIFY(editor.Draft().IsModified());

    name->setText(QStringLiteral("右手"));
    // No answer is queued here, so a message box would hold the test up: this save has to go
    // through without one.
    Press(editor, "save");
    QVERIFY(!editor.Draft().IsModified());
    QFile saved(m_folder->filePath(QStringLiteral("keymaps/右手.keymap")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The newlines on both sides match a whole line, so "Shift+AB01 60" would not pass for it.
    QVERIFY(saved.readAll().contains("\nAB01 60\n"));
    QCOMPARE(m_settings->KeyMap, std::string("右手"));
    QMenu* menu = m_frame->KeyMapMenu()->Menu();
    emit menu->aboutToShow();
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("keyMap:右手"))->isChecked());
    // Closed without a question: the saved map goes on playing.
    editor.close();
    QVERIFY(!editor.isVisible());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), Notes({60}));
}

void CKeyMapEditorTest::ClosingWithUnsavedChangesAsksAndDiscardingGivesTheKeysBack() {
    StartFrame();
    CKeyMapEditor& editor = OpenEditor();
    Click(WhiteKey(21));
    Tap(&View(), kZ);
    QString shown;
    AnswerMessage(shown, QStringLiteral("キャンセル"));
    editor.close();
    QCOMPARE(shown, QStringLiteral("キー割り当ての変更が保存されていません。\n保存しますか？"));
    QVERIFY(editor.isVisible());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), Notes({60}));

    // Cleared so that the check below proves a second question, not the text of the first.
    shown.clear();
    AnswerMessage(shown, QStringLiteral("破棄"));
    editor.close();
    QVERIFY(!shown.isEmpty());
    QVERIFY(!editor.isVisible());
    QVERIFY(m_frame->View()->Keyboard().Keys().KeyMap().IsStandard());
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), Notes({36}));
    // Playing with an unsaved draft writes nothing: not even the folder for maps is made.
    QVERIFY(!QDir(m_folder->filePath(QStringLiteral("keymaps"))).exists());
}

void CKeyMapEditorTest::ImportAndExportReadAndWriteMapFiles() {
    StartFrame();
    CKeyMapEditor& editor = OpenEditor();
    const QString shared = m_folder->filePath(QStringLiteral("shared.keymap"));
    QFile file(shared);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# from a friend\nAB01 40\nShift+AB01 41 45\n");
    file.close();
    // Takes the place of the file dialog; the flag tells export from import. The lambda refers to
    // locals of this test, so it must not be called once the test has returned.
    editor.SetFileChooser([&](bool save) {
        return save ? m_folder->filePath(QStringLiteral("out.keymap")) : shared;
    });
    Press(editor, "import");
    // The import replaces the whole draft: the 41 standard rows give way to the two of the file,
    // and its comment line makes no row.
    QCOMPARE(Listed(editor), (QStringList{QStringLiteral("E2 (40)  —  Z"),
                                          QStringLiteral("F2 (41) A2 (45)  —  Shift+Z")}));
    QCOMPARE(editor.findChild<QLineEdit*>(QStringLiteral("name"))->text(),
             QStringLiteral("shared"));
    Tap(&View(), kZ);
    QCOMPARE(TakeWords(), Notes({40}));
    Press(editor, "export");
    QFile out(m_folder->filePath(QStringLiteral("out.keymap")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    QVERIFY2(text.endsWith("\nAB01 40\nShift+AB01 41 45\n"), text.constData());

    // A bad file is told with its line and leaves the draft as it was.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("AB01 40\nXX99 41\n");
    file.close();
    QString shown;
    AnswerMessage(shown);
    Press(editor, "import");
    QVERIFY2(shown.endsWith(QStringLiteral("\n\n2 行目: キー名「XX99」は割り当てられません。")),
             qPrintable(shown));
    QCOMPARE(Listed(editor).size(), 2);
}

QTEST_MAIN(CKeyMapEditorTest)
#include "CKeyMapEditorTest.moc"
