/*
 * Drives the general page of the settings sheet and checks what OK and Apply leave in the
 * settings, the display and the MIDI output. A test fills rig.settings first and then calls
 * ShowSheet, because the controls take their values on opening. It then finds controls by their
 * numeric ids, operates them and presses a sheet button to store the result. The colour and folder
 * dialogs are either replaced by a lambda or answered by a timer that fires inside their modal
 * loop.
 */
#include "settings/CSetupPage1.h"

#include "SettingsDialogRig.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>

class CSetupPage1Test : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheRadioAndLabelOfTheStoredColour_data();
    void opensOnTheRadioAndLabelOfTheStoredColour();
    void presetRadiosSetTheColourAndOtherKeepsIt();
    void colourDialogChoiceIsOtherWhateverTheColour();
    void qtColourDialogStartsOnTheColourUnlessBlack_data();
    void qtColourDialogStartsOnTheColourUnlessBlack();
    void folderBrowserFillsTheFieldUnlessCancelled();
    void qtFolderDialogOpensOnTheFieldsFolder();
    void okWithoutChangeReopensTheDeviceAndRepaints();
    void deviceListAndSelection_data();
    void deviceListAndSelection();
    void applyButtonFollowsTheModifiedMark();
    void pathChecks_data();
    void pathChecks();
    void browsedFolderWithALineBreakIsRefused();
};

void CSetupPage1Test::opensOnTheRadioAndLabelOfTheStoredColour_data() {
    QTest::addColumn<int>("dispColor");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("label");
    // 33023 is 0x0080FF: the low byte 0xFF gives red 255, the middle byte 0x80 green 128 and the
    // high byte blue 0. The label pads each part to three places.
    QTest::newRow("orange") << 33023 << "300"
                            << "R:255 G:128 B:  0";
    QTest::newRow("green") << 2022580 << "301"
                           << "R:180 G:220 B: 30";
    QTest::newRow("white") << 16777215 << "302"
                           << "R:255 G:255 B:255";
    // Low byte red: 0x00BBGGRR.
    QTest::newRow("blue-green-red bytes") << 0x030201 << "302"
                                          << "R:  1 G:  2 B:  3";
}

void CSetupPage1Test::opensOnTheRadioAndLabelOfTheStoredColour() {
    QFETCH(int, dispColor);
    QFETCH(QString, radio);
    QFETCH(QString, label);
    SettingsDialogRig rig;
    rig.settings.DispColor = dispColor;
    rig.ShowSheet();

    for (const char* id : {"300", "301", "302"}) {
        QCOMPARE(rig.Control<QRadioButton>(id).isChecked(), radio == QLatin1String(id));
    }
    QCOMPARE(rig.Control<QLabel>("304").text(), label);
}

// The radio is worked out from the colour on opening and is not stored itself. Pressing 302 on
// green keeps green, so the next opening shows 301 again.
void CSetupPage1Test::presetRadiosSetTheColourAndOtherKeepsIt() {
    SettingsDialogRig rig;
    rig.settings.DispColor = 16777215;
    rig.ShowSheet();

    rig.Control<QRadioButton>("301").click();
    QCOMPARE(rig.Control<QLabel>("304").text(), QStringLiteral("R:180 G:220 B: 30"));
    rig.Control<QRadioButton>("302").click();
    QCOMPARE(rig.Control<QLabel>("304").text(), QStringLiteral("R:180 G:220 B: 30"));
    QVERIFY(rig.Control<QRadioButton>("302").isChecked());

    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.DispColor, 2022580);
    QCOMPARE(rig.display.m_crBack, 0x1EDCB4u);
    // The next opening knows the colour as the preset again.
    rig.ShowSheet();
    QVERIFY(rig.Control<QRadioButton>("301").isChecked());
}

// A lambda stands in for the colour dialog and returns answer, which the test changes between
// clicks. While answer is empty the dialog counts as cancelled, and radio and label stay as they
// are. The chosen 0x0080FF is the orange of radio 300, yet 302 gets checked.
void CSetupPage1Test::colourDialogChoiceIsOtherWhateverTheColour() {
    SettingsDialogRig rig;
    rig.settings.DispColor = 2022580;
    CSetupPage1& page = rig.ShowSheet().GeneralPage();
    std::optional<uint32_t> answer;
    QList<uint32_t> initials;
    QWidget* owner = nullptr;
    page.SetColorChooser([&](QWidget* parent, uint32_t initial) {
        owner = parent;
        initials << initial;
        return answer;
    });

    rig.Control<QPushButton>("303").click();
    QCOMPARE(owner, &rig.sheet->Sheet());
    QVERIFY(rig.Control<QRadioButton>("301").isChecked());
    QCOMPARE(rig.Control<QLabel>("304").text(), QStringLiteral("R:180 G:220 B: 30"));

    answer = 0x0080FF;
    rig.Control<QPushButton>("303").click();
    QVERIFY(rig.Control<QRadioButton>("302").isChecked());
    QCOMPARE(rig.Control<QLabel>("304").text(), QStringLiteral("R:255 G:128 B:  0"));
    rig.Control<QPushButton>("303").click();
    // The cancelled first click changed nothing, so the second starts on green again; the third
    // starts on the orange that the second one returned.
    QCOMPARE(initials, (QList<uint32_t>{0x1EDCB4, 0x1EDCB4, 0x0080FF}));

    rig.SheetButton(kApply).click();
    QCOMPARE(rig.settings.DispColor, 33023);
    QCOMPARE(rig.display.m_crBack, 0x0080FFu);
}

void CSetupPage1Test::qtColourDialogStartsOnTheColourUnlessBlack_data() {
    QTest::addColumn<int>("dispColor");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("green") << 2022580 << QColor(180, 220, 30);
    // Black is not preselected: the dialog starts on its own colour.
    QTest::newRow("black") << 0 << QColorDialog().currentColor();
}

void CSetupPage1Test::qtColourDialogStartsOnTheColourUnlessBlack() {
    QFETCH(int, dispColor);
    QFETCH(QColor, shown);
    SettingsDialogRig rig;
    rig.settings.DispColor = dispColor;
    rig.ShowSheet();

    QColor seen;
    QWidget* owner = nullptr;
    // The click below does not return until the dialog closes, so the timer has to be armed first.
    // With a delay of 0 it fires in the dialog's own event loop, where activeModalWidget finds the
    // dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        seen = dialog->currentColor();
        owner = dialog->parentWidget();
        dialog->setCurrentColor(QColor(1, 2, 3));
        dialog->accept();
    });
    rig.Control<QPushButton>("303").click();
    QCOMPARE(seen, shown);
    QCOMPARE(owner, &rig.sheet->Sheet());
    QCOMPARE(rig.Control<QLabel>("304").text(), QStringLiteral("R:  1 G:  2 B:  3"));
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.DispColor, 0x030201);
}

// The browser returns 1 for a chosen folder and 2 for a cancelled one. The lambda fills out both
// times, so the first click proves that the page goes by the return value.
void CSetupPage1Test::folderBrowserFillsTheFieldUnlessCancelled() {
    SettingsDialogRig rig;
    rig.settings.Path = "/home/me/曲";
    CSetupPage1& page = rig.ShowSheet().GeneralPage();
    QCOMPARE(rig.Control<QLineEdit>("305").text(), QStringLiteral("/home/me/曲"));
    int result = 2;
    QStringList calls;
    QWidget* owner = nullptr;
    page.SetFolderBrowser(
        [&](QWidget* parent, const QString& initialPath, const QString& title, QString& out) {
            calls << initialPath << title;
            owner = parent;
            out = QStringLiteral("/srv/takes");
            return result;
        });

    // The browser opens on what the field holds now, typed or not.
    rig.Control<QLineEdit>("305").setText(QStringLiteral("/typed"));
    rig.Control<QPushButton>("306").click();
    QCOMPARE(rig.Control<QLineEdit>("305").text(), QStringLiteral("/typed"));
    result = 1;
    rig.Control<QPushButton>("306").click();
    QCOMPARE(rig.Control<QLineEdit>("305").text(), QStringLiteral("/srv/takes"));
    const QString title = QStringLiteral("フォルダを選択してください");
    QCOMPARE(calls, (QStringList{"/typed", title, "/typed", title}));
    QCOMPARE(owner, &rig.sheet->Sheet());

    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.Path, std::string("/srv/takes"));
}

void CSetupPage1Test::qtFolderDialogOpensOnTheFieldsFolder() {
    SettingsDialogRig rig;
    const QString start = rig.folder.path();
    rig.settings.Path = start.toStdString();
    rig.ShowSheet();

    QString title;
    QString directory;
    // Armed before the click, which blocks until reject closes the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        dialog->reject();
    });
    rig.Control<QPushButton>("306").click();
    QCOMPARE(title, QStringLiteral("フォルダを選択してください"));
    QCOMPARE(directory, start);
    QCOMPARE(rig.Control<QLineEdit>("305").text(), start);
}

// OK applies even an untouched page: the open port is reset and closed, then opened again, and the
// background colour is set anew. No MIDI message goes out on the way.
void CSetupPage1Test::okWithoutChangeReopensTheDeviceAndRepaints() {
    SettingsDialogRig rig;
    rig.settings.Device = 2;
    rig.midiOut.Open(2);
    // Marker values that OK must overwrite: -2 is no port index, and 0 differs from the default
    // colour 0x0080FF.
    rig.system.lastOpened = -2;
    rig.display.m_crBack = 0;
    const int resets = rig.system.resets;
    rig.ShowSheet();

    rig.SheetButton(kOk).click();
    QCOMPARE(rig.sheet->Sheet().result(), int{QDialog::Accepted});
    // Reset and closed first: only the reopened port is left.
    QCOMPARE(rig.system.resets, resets + 1);
    QCOMPARE(rig.system.openPorts, 1);
    // Device 0 is the MIDI Mapper, so device 2 is the second port, index 1 in the system.
    QCOMPARE(rig.system.lastOpened, 1);
    QCOMPARE(rig.settings.Device, 2);
    QCOMPARE(rig.display.m_crBack, 0x0080FFu);
    QVERIFY(rig.system.words.empty());
}

// device is the setting before opening, selected the list row shown and stored the setting after
// OK. Two ports give the rows 0 to 2, so device 3 has no row: nothing is selected, OK stores -1
// and the output stays closed.
void CSetupPage1Test::deviceListAndSelection_data() {
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("stored");
    QTest::newRow("mapper") << QStringList{"Port A", "Port B"} << 0 << 0 << 0;
    QTest::newRow("last port") << QStringList{"Port A", "Port B"} << 2 << 2 << 2;
    QTest::newRow("removed port") << QStringList{"Port A", "Port B"} << 3 << -1 << -1;
    QTest::newRow("negative") << QStringList{"Port A"} << -1 << -1 << -1;
    QTest::newRow("no port") << QStringList{} << 0 << 0 << 0;
}

void CSetupPage1Test::deviceListAndSelection() {
    QFETCH(QStringList, ports);
    QFETCH(int, device);
    QFETCH(int, selected);
    QFETCH(int, stored);
    std::vector<std::string> names;
    for (const QString& port : ports) {
        names.push_back(port.toStdString());
    }
    SettingsDialogRig rig(names);
    rig.settings.Device = device;
    rig.ShowSheet();

    auto& list = rig.Control<QComboBox>("1013");
    QStringList items;
    for (int i = 0; i < list.count(); ++i) {
        items << list.itemText(i);
    }
    // The mapper takes row 0 and moves port i to row i + 1, which makes the row number equal to
    // the device number.
    QCOMPARE(items, QStringList{"MIDI Mapper"} + ports);
    QCOMPARE(list.currentIndex(), selected);

    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.Device, stored);
    QCOMPARE(rig.midiOut.IsOpen(), stored >= 0);
}

void CSetupPage1Test::applyButtonFollowsTheModifiedMark() {
    SettingsDialogRig rig;
    rig.ShowSheet();
    QPushButton& apply = rig.SheetButton(kApply);
    QVERIFY(apply.isEnabled());

    // Changed while the sheet is open and without touching a control. Finding the page's own 33023
    // here after Apply proves that an unedited page was really stored.
    rig.settings.DispColor = 0;
    apply.click();
    QVERIFY(!apply.isEnabled());
    QVERIFY(rig.sheet->Sheet().isVisible());
    QCOMPARE(rig.settings.DispColor, 33023);

    rig.Control<QComboBox>("1013").setCurrentIndex(1);
    QVERIFY(apply.isEnabled());
    apply.click();
    QVERIFY(!apply.isEnabled());
    QCOMPARE(rig.settings.Device, 1);

    // A key press makes the field emit textEdited, which setText would not do.
    QTest::keyClick(&rig.Control<QLineEdit>("305"), Qt::Key_X);
    QVERIFY(apply.isEnabled());
    apply.click();
    // Radio 300 was checked, so 302 keeps the same colour and still marks the page modified.
    rig.Control<QRadioButton>("302").click();
    QVERIFY(apply.isEnabled());
}

void CSetupPage1Test::pathChecks_data() {
    const QString lineBreak = QStringLiteral("フォルダ名に改行やNUL文字を含めることはできません。");
    const QString tooLong = QStringLiteral("フォルダのパスは254文字以内で指定してください。");
    // U+1D11E, the G clef: two UTF-16 units, one character.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("line feed") << QStringLiteral("/takes\n[Record]\nTemp=300") << lineBreak;
    QTest::newRow("carriage return") << QStringLiteral("/takes\rold") << lineBreak;
    QTest::newRow("NUL") << QStringLiteral("/takes") + QChar(0) + QStringLiteral("x") << lineBreak;
    QTest::newRow("254 characters")
        << QStringLiteral("/") + QString(253, QLatin1Char('a')) << QString();
    QTest::newRow("255 characters")
        << QStringLiteral("/") + QString(254, QLatin1Char('a')) << tooLong;
    // The slash and 253 clefs are 254 characters but 1 + 2 * 253 = 507 UTF-16 units, so a limit on
    // QString::size would refuse this row.
    QTest::newRow("254 characters beyond the BMP")
        << QStringLiteral("/") + clef.repeated(253) << QString();
    QTest::newRow("255 characters, 254 of them kanji")
        << QStringLiteral("/") + QStringLiteral("曲").repeated(254) << tooLong;
}

// Tries to leave the page, then presses OK, and expects the same verdict both times. A good path
// is stored even though OK is pressed from page 1. A bad one gives one prompt per try, keeps the
// sheet open with the field focused and its text selected, and leaves /old stored.
void CSetupPage1Test::pathChecks() {
    QFETCH(QString, path);
    QFETCH(QString, prompt);
    SettingsDialogRig rig;
    rig.settings.Path = "/old";
    rig.ShowSheet();
    QLineEdit& edit = rig.Control<QLineEdit>("305");
    edit.setText(path);

    // Leaving the page checks it as OK does.
    QCOMPARE(rig.sheet->Sheet().SetActivePage(1), prompt.isEmpty());
    if (prompt.isEmpty()) {
        rig.SheetButton(kOk).click();
        QVERIFY(rig.prompts.isEmpty());
        QCOMPARE(QString::fromStdString(rig.settings.Path), path);
        return;
    }
    // TakePrompts also empties the list, so the next comparison sees just the prompt of the OK
    // click.
    QCOMPARE(rig.TakePrompts(), QStringList{prompt});
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.TakePrompts(), QStringList{prompt});
    QVERIFY(rig.sheet->Sheet().isVisible());
    QCOMPARE(rig.sheet->Sheet().focusWidget(), &edit);
    QCOMPARE(edit.selectedText(), path);
    QCOMPARE(rig.settings.Path, std::string("/old"));
}

// A folder that comes from the browser meets the same check as a typed one. The two clicks
// together give a single prompt, and /old stays stored.
void CSetupPage1Test::browsedFolderWithALineBreakIsRefused() {
    SettingsDialogRig rig;
    rig.settings.Path = "/old";
    CSetupPage1& page = rig.ShowSheet().GeneralPage();
    page.SetFolderBrowser([](QWidget*, const QString&, const QString&, QString& out) {
        out = QStringLiteral("/home/me/two\nlines");
        return 1;
    });

    rig.Control<QPushButton>("306").click();
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.TakePrompts(),
             QStringList{QStringLiteral("フォルダ名に改行やNUL文字を含めることはできません。")});
    QVERIFY(rig.sheet->Sheet().isVisible());
    QCOMPARE(rig.settings.Path, std::string("/old"));
}

QTEST_MAIN(CSetupPage1Test)
#include "CSetupPage1Test.moc"
