/*
 * Tests the settings sheet through its real controls, first on its own and then as the view's
 * settings command opens it. The rig holds the settings, the keyboard and a MIDI system that
 * records what is sent. Tests look controls up by object name, operate them, and compare the
 * stored settings, the prompts, the saved file or the MIDI words. Where the opening call blocks,
 * the step that closes the window is set up before it. One further test measures the layout,
 * comparing the room the style leaves for each text with the size the font needs.
 */
#include "settings/CSettingsSheet.h"

#include "SettingsDialogRig.h"
#include "settings/CBankSelectDlg.h"
#include "view/CDulcoraView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <cerrno>
#include <cstring>

#include <functional>
#include <optional>
#include <utility>

namespace {

// The rectangle in which the style draws a control's text, and that text; edit boxes are
// measured with three digits, their longest values. Nothing for controls without a text.
std::optional<std::pair<QRect, QString>> TextRoom(QWidget& control) {
    if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // initFrom copies only the general state of the widget. Without the line width the style
        // could leave the frame out of its reckoning and report too much room.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        // QLineEdit keeps two pixels free on either side of its text.
        const QRect room =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // Takes two pixels off each side, so a room 40 wide counts as 36. The box 305 is measured
        // with the text it holds, as three digits would say nothing about its length.
        return std::pair{room.adjusted(2, 0, -2, 0),
                         edit->objectName() == "305" ? edit->text() : QStringLiteral("000")};
    }
    if (auto* label = qobject_cast<QLabel*>(&control)) {
        return std::pair{label->contentsRect(), label->text()};
    }
    // The common base of push buttons, check boxes and radio buttons. Other controls, such as
    // combo boxes, fail the cast and are left unmeasured.
    auto* button = qobject_cast<QAbstractButton*>(&control);
    if (button == nullptr) {
        return std::nullopt;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    // Check boxes and radio buttons give part of their width to the indicator, so the style has a
    // separate text area for each; the push button's would be too generous.
    if (qobject_cast<QCheckBox*>(button) != nullptr) {
        element = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton*>(button) != nullptr) {
        element = QStyle::SE_RadioButtonContents;
    }
    return std::pair{button->style()->subElementRect(element, &option, button), button->text()};
}

// Closes each modal window the settings command opens: the sheet after `onSheet`, and any
// message box, whose text it keeps.
class ModalCloser {
public:
    explicit ModalCloser(std::function<void(CPropertySheet&)> onSheet)
        : m_onSheet(std::move(onSheet)) {
        // A modal window runs an event loop of its own, and the timer keeps firing in it while the
        // command that opened the window is still blocked. The closer must therefore exist before
        // the command is called.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { CloseActive(); });
        m_timer.start(10);
    }

    QStringList messages;

private:
    void CloseActive() {
        // Null while no modal window is open; both casts then give null and the tick does nothing.
        // A sheet that stays open gets the callback again on a later tick.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* sheet = qobject_cast<CPropertySheet*>(modal)) {
            m_onSheet(*sheet);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->close();
        }
    }

    std::function<void(CPropertySheet&)> m_onSheet;
    QTimer m_timer;
};

// Identifies a control in a failure message. A control without a text property gives an empty
// string there, so its object name still tells which one it is.
QString Name(const QWidget& control) {
    return control.objectName() + QLatin1Char(' ') + control.property("text").toString();
}

} // namespace

class CSettingsSheetTest : public QObject {
    Q_OBJECT

private slots:
    void captionTabsAndStartPage();
    void execAppliesOnOkOnly_data();
    void execAppliesOnOkOnly();
    void onlyPagesShownInThisOpeningAreApplied();
    void aFailingRecordingPageKeepsTheSheetOpen();
    void helpRunsTheCallback();
    void everyTextShowsWholeAndNoControlsOverlap();
    void settingsCommandSavesAndResendsTheChannel_data();
    void settingsCommandSavesAndResendsTheChannel();
    void settingsCommandReportsAFailedSave_data();
    void settingsCommandReportsAFailedSave();
};

void CSettingsSheetTest::captionTabsAndStartPage() {
    SettingsDialogRig rig;
    CSettingsSheet& sheet = rig.ShowSheet();
    QCOMPARE(sheet.Sheet().windowTitle(), QStringLiteral("設定"));
    auto* tabs = sheet.Sheet().findChild<QTabBar*>();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("一般"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("録音"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("鍵盤"));
    QCOMPARE(sheet.Sheet().GetActiveIndex(), 0);
    // Opening fills the start page alone; the other two wait until they are shown.
    QVERIFY(sheet.GeneralPage().IsInitialised());
    QVERIFY(!sheet.RecordingPage().IsInitialised());
    QVERIFY(!sheet.KeyboardPage().IsInitialised());
}

void CSettingsSheetTest::execAppliesOnOkOnly_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("dispColor");
    // Both rows click the same radio button. OK stores its colour 2022580, while Cancel has to
    // leave the rig's initial 33023.
    QTest::newRow("OK") << kOk << int{QDialog::Accepted} << 2022580;
    QTest::newRow("Cancel") << kCancel << int{QDialog::Rejected} << 33023;
}

void CSettingsSheetTest::execAppliesOnOkOnly() {
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(int, dispColor);
    SettingsDialogRig rig;
    CSettingsSheet& sheet = rig.OpenSheet();
    // Runs inside exec(), which does not return before one of the sheet's buttons has closed it.
    QTimer::singleShot(0, [&] {
        QVERIFY(sheet.Sheet().isModal());
        rig.Control<QRadioButton>("301").click();
        rig.SheetButton(button).click();
    });
    QCOMPARE(sheet.exec(), result);
    QCOMPARE(rig.settings.DispColor, dispColor);
}

void CSettingsSheetTest::onlyPagesShownInThisOpeningAreApplied() {
    SettingsDialogRig rig;
    // Both values are there to give a wrongly applied page away: the Keyboard page would turn the
    // 3 into 7, and the Recording page would prompt about the tempo 0.
    rig.keyboard.SetLeftKey(0, 3);
    rig.settings.Temp = 0;
    rig.ShowSheet();
    rig.SheetButton(kOk).click();
    // The Recording page would have refused the tempo, the Keyboard page set the manual.
    QVERIFY(rig.prompts.isEmpty());
    QCOMPARE(rig.keyboard.Keys().GetLeftKey(0), 3);

    // Now the sheet opens on the Keyboard page, so OK applies it and the 3 becomes 7.
    rig.ShowSheet(2);
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.keyboard.Keys().GetLeftKey(0), 7);
}

void CSettingsSheetTest::aFailingRecordingPageKeepsTheSheetOpen() {
    SettingsDialogRig rig;
    CSettingsSheet& sheet = rig.ShowSheet(1);
    rig.Control<QLineEdit>("1068").setText(QStringLiteral("0"));
    rig.Control<QRadioButton>("301").click();

    rig.SheetButton(kOk).click();
    // Taking the prompts empties the list, so the same single prompt further down must come from
    // the attempt to change the page.
    QCOMPARE(rig.TakePrompts(), QStringList{RangePrompt(1, 480)});
    QVERIFY(sheet.Sheet().isVisible());
    QCOMPARE(rig.settings.DispColor, 33023);
    QVERIFY(!sheet.Sheet().SetActivePage(0));
    QCOMPARE(rig.TakePrompts(), QStringList{RangePrompt(1, 480)});

    // The field still holds the refused 0, yet Cancel closes the sheet without a prompt, as it
    // does not validate.
    rig.SheetButton(kCancel).click();
    QVERIFY(!sheet.Sheet().isVisible());
    QVERIFY(rig.prompts.isEmpty());
}

void CSettingsSheetTest::helpRunsTheCallback() {
    SettingsDialogRig rig;
    rig.ShowSheet();
    rig.SheetButton(kHelp).click();
    QCOMPARE(rig.helpCalls, 1);
    QVERIFY(rig.sheet->Sheet().isVisible());
}

// Every text is drawn whole in the dialogs' font, and no two controls share a pixel (group
// boxes frame the others). The grabs are kept next to the test for the documentation.
void CSettingsSheetTest::everyTextShowsWholeAndNoControlsOverlap() {
    SettingsDialogRig rig;
    // Set before the sheet is shown, because a page takes its values from the settings when it is
    // first shown.
    rig.settings.DispColor = 16777215;
    rig.settings.Path = "/home/me/takes";
    const QString pictures[] = {"settings-general.png", "settings-recording.png",
                                "settings-keyboard.png"};
    CSettingsSheet& sheet = rig.ShowSheet();
    for (int page = 0; page < 3; ++page) {
        // Each page has to be shown once before the measuring below, so that its controls hold
        // their final texts. Page 0 is already active, and asking for it again must succeed too.
        QVERIFY(sheet.Sheet().SetActivePage(page));
        QVERIFY(sheet.Sheet().grab().save(QDir::current().filePath(pictures[page])));
    }
    CBankSelectDlg bank(rig.settings, rig.midiOut, nullptr);
    bank.show();
    QVERIFY(bank.grab().save(QDir::current().filePath(QStringLiteral("bank-select.png"))));

    // QFontInfo names the font really in use, not the one asked for. If the font is not installed,
    // the test stops here instead of measuring with a substitute.
    QCOMPARE(QFontInfo(sheet.Sheet().font()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(QFontInfo(bank.font()).family(), QStringLiteral("IPAPGothic"));
    // The sheet's own buttons, and every control of the pages and the bank dialog.
    QList<QWidget*> controls;
    // Direct children only, as a deeper search would also find the buttons that lie on the pages.
    for (QPushButton* button :
         sheet.Sheet().findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        controls << button;
    }
    for (QWidget* dialog : std::initializer_list<QWidget*>{
             &sheet.GeneralPage(), &sheet.RecordingPage(), &sheet.KeyboardPage(), &bank}) {
        QList<QWidget*> placed;
        // Geometry is relative to the parent, so only the direct children of one dialog can be
        // compared with each other.
        for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QGroupBox*>(control) == nullptr) {
                placed << control;
            }
        }
        for (qsizetype i = 0; i < placed.size(); ++i) {
            // Starting at i + 1 takes each pair once and no control against itself: four controls
            // make six pairs. Controls that merely touch share no pixel and pass.
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                QVERIFY2(!placed[i]->geometry().intersects(placed[j]->geometry()),
                         qPrintable(Name(*placed[i]) + " / " + Name(*placed[j])));
            }
        }
        controls += placed;
    }
    for (QWidget* control : controls) {
        const auto measured = TextRoom(*control);
        if (!measured) {
            continue;
        }
        const auto& [room, text] = *measured;
        // With this flag the ampersand of a mnemonic takes no room, just as when the button is
        // drawn: "適用(&A)" is measured as "適用(A)".
        const QSize needed = control->fontMetrics().size(Qt::TextShowMnemonic, text);
        QVERIFY2(room.width() >= needed.width() && room.height() >= needed.height(),
                 qPrintable(QStringLiteral("%1: %2×%3 for %4×%5")
                                .arg(Name(*control))
                                .arg(room.width())
                                .arg(room.height())
                                .arg(needed.width())
                                .arg(needed.height())));
    }
}

void CSettingsSheetTest::settingsCommandSavesAndResendsTheChannel_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("OK") << kOk;
    QTest::newRow("Cancel") << kCancel;
}

void CSettingsSheetTest::settingsCommandSavesAndResendsTheChannel() {
    QFETCH(QString, button);
    SettingsDialogRig rig;
    rig.settings.curChannel = 2;
    CDulcoraView view(rig.settings, rig.system, nullptr);
    view.OnInitialUpdate();
    // Drops what the view sent while it started, so that only the words of the settings command
    // are compared.
    rig.system.words.clear();

    ModalCloser closer([&](CPropertySheet& sheet) {
        // The metronome switch writes at once, whichever button closes the sheet.
        sheet.SetActivePage(1);
        sheet.findChild<QCheckBox*>("1075")->click();
        ButtonOf(sheet, button).click();
    });
    // Blocks until the closer has pressed the button; the file is written by the time it returns.
    view.OnSettings();
    QVERIFY(closer.messages.isEmpty());

    QFile file(QString::fromStdString(rig.settings.iniPath));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* key : {"Device", "MetroProg", "Velocity", "MetroCh", "Tone", "MetroOff",
                            "MetroAttack", "AttackVel", "AttackTone", "Temp", "Beat", "Base",
                            "DoubleRec", "DispColor", "Path", "LeftKey0", "LeftKey1"}) {
        // A whole key at the start of its line: "AttackTone=" holds no "Tone=" key.
        const QRegularExpression line(QStringLiteral("^%1=").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(text.contains(line), key);
    }
    // The click on 1075 reached the file in the Cancel row as well.
    QVERIFY(text.contains(QStringLiteral("MetroOff=1")));
    // Channel 3: bank and program, volume, pitch bend, reverb, chorus, pan.
    const std::vector<uint32_t> channelState = {0x0000B2, 0x0020B2, 0x0000C2, 0x6407B2,
                                                0x4000E2, 0x005BB2, 0x005DB2, 0x400AB2};
    // The lowest byte is the status: 0x6407B2 is control change B2, controller 7, value 0x64 =
    // 100. In 0x4000E2 the high data byte 0x40 gives a bend of 64 × 128 = 8192, the centre. The
    // order counts too, since a bank select takes effect only with the program change after it.
    QCOMPARE(rig.system.words, channelState);
}

void CSettingsSheetTest::settingsCommandReportsAFailedSave_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("below a regular file") << false;
    // Root could write it, but a read-only mode is the user's wish.
    QTest::newRow("read-only file") << true;
}

void CSettingsSheetTest::settingsCommandReportsAFailedSave() {
    QFETCH(bool, readOnly);
    SettingsDialogRig rig;
    const QString file = rig.folder.filePath(QStringLiteral("file"));
    const QByteArray old = "[General]\nDevice=0\n";
    QFile created(file);
    QVERIFY(created.open(QIODevice::WriteOnly));
    created.write(old);
    created.close();
    if (readOnly) {
        QVERIFY(created.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    // In the first row the path runs through "file" as if it were a folder, so the ini file cannot
    // be created. In the second the ini file itself exists but is read-only.
    rig.settings.iniPath = (readOnly ? file : file + QStringLiteral("/dulcora.ini")).toStdString();
    CDulcoraView view(rig.settings, rig.system, nullptr);
    view.OnInitialUpdate();
    rig.system.words.clear();

    // The sheet is cancelled in both rows, and the save is attempted all the same.
    ModalCloser closer([](CPropertySheet& sheet) { ButtonOf(sheet, kCancel).click(); });
    view.OnSettings();
    QCOMPARE(closer.messages.size(), 1);
    const QString& message = closer.messages.front();
    // Both rows can share this check, as the path below the regular file starts with the path of
    // that file.
    QVERIFY2(message.startsWith(QStringLiteral("設定を保存できませんでした。\n") + file),
             qPrintable(message));
    // Only here is the system's reason fixed as EACCES. strerror returns bytes in the locale's
    // encoding, hence fromLocal8Bit.
    if (readOnly) {
        QVERIFY2(message.endsWith(QStringLiteral("\n\n") +
                                  QString::fromLocal8Bit(std::strerror(EACCES))),
                 qPrintable(message));
    }
    // A failed save must leave the earlier content byte for byte, not a shortened or emptied file.
    QVERIFY(created.open(QIODevice::ReadOnly));
    QCOMPARE(created.readAll(), old);
    // The channel is re-sent all the same.
    QCOMPARE(rig.system.words.size(), std::size_t{8});
}

QTEST_MAIN(CSettingsSheetTest)
#include "CSettingsSheetTest.moc"
