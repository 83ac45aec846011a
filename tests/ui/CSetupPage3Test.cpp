/*
 * Checks the two note lists and the mouse velocity box of the keyboard page. List 1011 belongs to
 * LeftKey1 and list 1012 to LeftKey0, both with the 30 rows of kNoteChoices. The setting is the
 * row number plus 1, so row 0 stores 1 and row 29 stores 30. OK and Apply write the settings and
 * hand the key values on to the keyboard as well.
 */
#include "settings/CSetupPage3.h"

#include "SettingsDialogRig.h"
#include "midi/MidiTables.h"

#include <QCheckBox>
#include <QComboBox>

class CSetupPage3Test : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheStoredRowsOfTheNoteChoices();
    void choicesStoreTheRowsWhiteKey();
    void valueOfNoRowOpensWithoutSelectionAndIsKept_data();
    void valueOfNoRowOpensWithoutSelectionAndIsKept();
    void mouseVelocityBoxShowsAndStoresTheSetting();
};

void CSetupPage3Test::opensOnTheStoredRowsOfTheNoteChoices() {
    SettingsDialogRig rig;
    CSetupPage3& page = rig.ShowSheet(2).KeyboardPage();
    auto& upper = rig.Control<QComboBox>("1011");
    auto& lower = rig.Control<QComboBox>("1012");
    for (QComboBox* list : {&upper, &lower}) {
        QCOMPARE(list->count(), 30);
        for (int i = 0; i < 30; ++i) {
            QCOMPARE(list->itemText(i),
                     QString::fromUtf8(kNoteChoices[static_cast<std::size_t>(i)].label));
        }
    }
    // The rows step through the white keys only. G3 lies eleven white keys above C2, hence row 6 +
    // 11 = 17, stored as 18.
    QCOMPARE(lower.currentIndex(), 6);
    QCOMPARE(lower.currentText(), QStringLiteral("C2 (36)"));
    QCOMPARE(upper.currentIndex(), 17);
    QCOMPARE(upper.currentText(), QStringLiteral("G3 (55)"));
    QVERIFY(!page.IsModified());
}

void CSetupPage3Test::choicesStoreTheRowsWhiteKey() {
    SettingsDialogRig rig;
    CSetupPage3& page = rig.ShowSheet(2).KeyboardPage();
    rig.Control<QComboBox>("1011").setCurrentIndex(0);
    QVERIFY(page.IsModified());
    rig.Control<QComboBox>("1012").setCurrentIndex(29);

    rig.SheetButton(kApply).click();
    QCOMPARE(rig.settings.LeftKey1, 1);
    QCOMPARE(rig.settings.LeftKey0, 30);
    QCOMPARE(rig.keyboard.Keys().GetLeftKey(1), 1);
    QCOMPARE(rig.keyboard.Keys().GetLeftKey(0), 30);
    QVERIFY(!page.IsModified());
}

// 0 and 31 lie just outside the values 1 to 30 that the rows stand for.
void CSetupPage3Test::valueOfNoRowOpensWithoutSelectionAndIsKept_data() {
    QTest::addColumn<int>("leftKey0");
    QTest::newRow("0") << 0;
    QTest::newRow("31") << 31;
}

// A value without a row selects nothing, and OK must then keep the old number instead of working
// one out from row -1.
void CSetupPage3Test::valueOfNoRowOpensWithoutSelectionAndIsKept() {
    QFETCH(int, leftKey0);
    SettingsDialogRig rig;
    rig.settings.LeftKey0 = leftKey0;
    rig.ShowSheet(2);
    QCOMPARE(rig.Control<QComboBox>("1012").currentIndex(), -1);
    QCOMPARE(rig.Control<QComboBox>("1011").currentIndex(), 17);

    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.LeftKey0, leftKey0);
    QCOMPARE(rig.keyboard.Keys().GetLeftKey(0), leftKey0);
    QCOMPARE(rig.keyboard.Keys().GetLeftKey(1), 18);
}

void CSetupPage3Test::mouseVelocityBoxShowsAndStoresTheSetting() {
    SettingsDialogRig rig;
    CSetupPage3& page = rig.ShowSheet(2).KeyboardPage();
    auto& box = rig.Control<QCheckBox>("1013");
    QCOMPARE(box.text(), QStringLiteral("マウスの位置で強弱"));
    QVERIFY(!box.isChecked());
    box.click();
    QVERIFY(page.IsModified());
    rig.SheetButton(kApply).click();
    QCOMPARE(rig.settings.MouseVelocity, 1);

    // Drops the old sheet, so the next one can take its state only from the settings. box belonged
    // to the old sheet, which is why the control is looked up again.
    rig.sheet.reset();
    rig.ShowSheet(2);
    QVERIFY(rig.Control<QCheckBox>("1013").isChecked());
    rig.Control<QCheckBox>("1013").click();
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.settings.MouseVelocity, 0);
}

QTEST_MAIN(CSetupPage3Test)
#include "CSetupPage3Test.moc"
