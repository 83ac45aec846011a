/*
 * Checks the recording page: what its fields show, which values it accepts, which controls are
 * greyed and when a change reaches the settings. The number fields are stored by OK or Apply once
 * they pass a check, which also runs when the user turns to another page. The metronome switches
 * 1075 and 1076 take a shorter path: a click writes their setting at once and updates the greying.
 * Stored finds the setting behind a field id, and MetronomeState turns the greying into a string
 * that can be compared whole.
 */
#include "settings/CSetupPage2.h"

#include "SettingsDialogRig.h"

#include <QCheckBox>
#include <QLineEdit>

#include <map>

namespace {

// The setting behind each edit box of the page.
int Stored(const CSettings& s, const QString& id) {
    // Built afresh on each call, so it holds the current values. It lists the nine edit boxes; at
    // throws std::out_of_range for another id, such as that of a check box.
    const std::map<QString, int> values = {
        {"1068", s.Temp},    {"1069", s.Beat},      {"1070", s.Base},
        {"1071", s.MetroCh}, {"1072", s.MetroProg}, {"1073", s.Velocity},
        {"1074", s.Tone},    {"1077", s.AttackVel}, {"1078", s.AttackTone},
    };
    return values.at(id);
}

// Enabled state of the metronome group, in the order 1076 1071 1072 1073 1074 | 1077 1078.
QString MetronomeState(SettingsDialogRig& rig) {
    // E stands for enabled and - for disabled. With the metronome on and the accent off the result
    // is EEEEE|--, where the bar is a separator and not a control.
    QString state;
    for (const char* id : {"1076", "1071", "1072", "1073", "1074", "|", "1077", "1078"}) {
        if (QLatin1String(id) == QLatin1String("|")) {
            state += QLatin1Char('|');
        } else {
            state += rig.Control<QWidget>(id).isEnabled() ? QLatin1Char('E') : QLatin1Char('-');
        }
    }
    return state;
}

// These controls stay usable whatever the metronome switches say. QVERIFY2 records a failure with
// the id but returns from this helper alone, so the calling test runs on.
void VerifyAlwaysEnabled(SettingsDialogRig& rig) {
    for (const char* id : {"1068", "1069", "1070", "1075", "1079"}) {
        QVERIFY2(rig.Control<QWidget>(id).isEnabled(), id);
    }
}

} // namespace

class CSetupPage2Test : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheSettings();
    void applyStoresEveryField();
    void fieldChecks_data();
    void fieldChecks();
    void onlyTheFirstFailingFieldIsReported();
    void readOnlyFieldFromTheFileOutOfRangeLocksThePage();
    void enablingOnOpening_data();
    void enablingOnOpening();
    void enablingFollowsTheClicks();
    void switchesWriteAtTheClickEvenWhenCancelled();
    void switchTakesEffectDespiteAFailingField();
    void editsAndDoubleSpeedMarkThePageModified();
};

void CSetupPage2Test::opensWithTheSettings() {
    SettingsDialogRig rig;
    rig.settings.Base = 480;
    // Below the 0 to 127 that the field check allows, and still shown as it is: opening the page
    // does not clamp it.
    rig.settings.AttackVel = -3;
    rig.settings.DoubleRec = 1;
    rig.ShowSheet(1);

    const std::map<const char*, const char*> shown = {
        {"1068", "120"}, {"1069", "4"},  {"1070", "480"}, {"1071", "10"}, {"1072", "1"},
        {"1073", "60"},  {"1074", "31"}, {"1077", "-3"},  {"1078", "31"},
    };
    for (const auto& [id, text] : shown) {
        QCOMPARE(rig.Control<QLineEdit>(id).text(), QString::fromLatin1(text));
    }
    for (const char* id : {"1070", "1071", "1072"}) {
        QVERIFY2(rig.Control<QLineEdit>(id).isReadOnly(), id);
    }
    QVERIFY(!rig.Control<QLineEdit>("1068").isReadOnly());
    QVERIFY(!rig.Control<QCheckBox>("1075").isChecked());
    QVERIFY(rig.Control<QCheckBox>("1076").isChecked());
    QVERIFY(rig.Control<QCheckBox>("1079").isChecked());
    QVERIFY(!rig.sheet->RecordingPage().IsModified());
}

void CSetupPage2Test::applyStoresEveryField() {
    SettingsDialogRig rig;
    // Base, MetroCh and MetroProg have read-only fields. Values other than the defaults prove that
    // Apply writes back what was loaded.
    rig.settings.Base = 96;
    rig.settings.MetroCh = 9;
    rig.settings.MetroProg = 115;
    rig.ShowSheet(1);
    const std::map<const char*, const char*> typed = {
        {"1068", "200"}, {"1069", "3"},   {"1073", "70"},
        {"1074", "37"},  {"1077", "127"}, {"1078", "76"},
    };
    for (const auto& [id, text] : typed) {
        rig.Control<QLineEdit>(id).setText(QString::fromLatin1(text));
    }
    rig.Control<QCheckBox>("1079").click();
    // 1076 has to be clicked before 1075. Switching the metronome off disables 1076, and click
    // does nothing on a disabled button, so in the other order MetroAttack would not change.
    rig.Control<QCheckBox>("1076").click();
    rig.Control<QCheckBox>("1075").click();

    rig.SheetButton(kApply).click();
    QVERIFY(rig.prompts.isEmpty());
    QCOMPARE(rig.settings.Temp, 200);
    QCOMPARE(rig.settings.Beat, 3);
    QCOMPARE(rig.settings.Base, 96);
    QCOMPARE(rig.settings.MetroCh, 9);
    QCOMPARE(rig.settings.MetroProg, 115);
    QCOMPARE(rig.settings.Velocity, 70);
    QCOMPARE(rig.settings.Tone, 37);
    QCOMPARE(rig.settings.AttackVel, 127);
    QCOMPARE(rig.settings.AttackTone, 76);
    QCOMPARE(rig.settings.DoubleRec, 1);
    QCOMPARE(rig.settings.MetroAttack, 0);
    QCOMPARE(rig.settings.MetroOff, 1);
    QVERIFY(!rig.sheet->RecordingPage().IsModified());
}

// stored is what the setting holds after OK. In rows with a prompt it is the default, such as 120
// for the tempo, because a refused value is not written. The rows sit on both sides of the limits:
// 480 passes, 481 does not.
void CSetupPage2Test::fieldChecks_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("stored");

    const QString none;
    QTest::newRow("tempo 480") << "1068"
                               << "480" << none << 480;
    QTest::newRow("tempo 481") << "1068"
                               << "481" << RangePrompt(1, 480) << 120;
    QTest::newRow("tempo 0") << "1068"
                             << "0" << RangePrompt(1, 480) << 120;
    // Leading digits are enough, so 12abc is stored as 12. Text that does not start with a number
    // gets the kInteger prompt.
    QTest::newRow("tempo 12abc") << "1068"
                                 << "12abc" << none << 12;
    QTest::newRow("tempo empty") << "1068"
                                 << "" << kInteger << 120;
    QTest::newRow("tempo abc") << "1068"
                               << "abc" << kInteger << 120;
    QTest::newRow("beat 16") << "1069"
                             << "16" << none << 16;
    QTest::newRow("beat 17") << "1069"
                             << "17" << RangePrompt(1, 16) << 4;
    QTest::newRow("tone 127") << "1074"
                              << "127" << none << 127;
    QTest::newRow("tone 128") << "1074"
                              << "128" << RangePrompt(1, 127) << 31;
    QTest::newRow("tone 0") << "1074"
                            << "0" << RangePrompt(1, 127) << 31;
    QTest::newRow("accent tone 127") << "1078"
                                     << "127" << none << 127;
    QTest::newRow("accent tone 128") << "1078"
                                     << "128" << RangePrompt(1, 127) << 31;
    QTest::newRow("accent tone 0") << "1078"
                                   << "0" << RangePrompt(1, 127) << 31;
    // Velocities may be 0, while the tones above start at 1.
    QTest::newRow("velocity 0") << "1073"
                                << "0" << none << 0;
    QTest::newRow("velocity 128") << "1073"
                                  << "128" << RangePrompt(0, 127) << 60;
    QTest::newRow("accent velocity 0") << "1077"
                                       << "0" << none << 0;
    QTest::newRow("accent velocity -1") << "1077"
                                        << "-1" << RangePrompt(0, 127) << 100;
}

// OK closes the sheet only if the field passes. A refusal gives one prompt tied to the field and
// leaves the sheet open, with the field focused and its whole text selected for retyping.
void CSetupPage2Test::fieldChecks() {
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(QString, prompt);
    QFETCH(int, stored);
    SettingsDialogRig rig;
    rig.ShowSheet(1);
    QLineEdit& edit = rig.Control<QLineEdit>(qPrintable(id));
    edit.setText(text);

    rig.SheetButton(kOk).click();
    QCOMPARE(Stored(rig.settings, id), stored);
    if (prompt.isEmpty()) {
        QVERIFY(rig.prompts.isEmpty());
        QCOMPARE(rig.sheet->Sheet().result(), int{QDialog::Accepted});
        return;
    }
    QCOMPARE(rig.prompts, QStringList{prompt});
    QVERIFY(rig.promptFields.front() == &edit);
    QVERIFY(rig.sheet->Sheet().isVisible());
    QCOMPARE(rig.sheet->Sheet().focusWidget(), &edit);
    QCOMPARE(edit.selectedText(), text);
}

// The check stops at the first failure, and it looks at the beat in 1069 before the tempo in 1068.
// With both wrong only the range 1 to 16 is reported; once the beat is right, the next try reports
// 1 to 480.
void CSetupPage2Test::onlyTheFirstFailingFieldIsReported() {
    SettingsDialogRig rig;
    rig.ShowSheet(1);
    rig.Control<QLineEdit>("1068").setText(QStringLiteral("0"));
    rig.Control<QLineEdit>("1069").setText(QStringLiteral("17"));

    QVERIFY(!rig.sheet->Sheet().SetActivePage(2));
    QCOMPARE(rig.TakePrompts(), QStringList{RangePrompt(1, 16)});
    rig.Control<QLineEdit>("1069").setText(QStringLiteral("16"));
    QVERIFY(!rig.sheet->Sheet().SetActivePage(2));
    QCOMPARE(rig.TakePrompts(), QStringList{RangePrompt(1, 480)});
}

// The check covers read-only fields too, and a 17 in 1071 cannot be typed over. Turning the page
// and pressing OK each give the prompt for 1 to 16, while Cancel still closes the sheet and leaves
// 17 stored.
void CSetupPage2Test::readOnlyFieldFromTheFileOutOfRangeLocksThePage() {
    SettingsDialogRig rig;
    rig.settings.MetroCh = 17;
    rig.ShowSheet(1);
    QCOMPARE(rig.Control<QLineEdit>("1071").text(), QStringLiteral("17"));

    QVERIFY(!rig.sheet->Sheet().SetActivePage(0));
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.TakePrompts(), (QStringList{RangePrompt(1, 16), RangePrompt(1, 16)}));
    QVERIFY(rig.sheet->Sheet().isVisible());
    rig.SheetButton(kCancel).click();
    QVERIFY(!rig.sheet->Sheet().isVisible());
    QCOMPARE(rig.settings.MetroCh, 17);
}

void CSetupPage2Test::enablingOnOpening_data() {
    QTest::addColumn<int>("metroOff");
    QTest::addColumn<int>("metroAttack");
    QTest::addColumn<QString>("state");
    QTest::newRow("on, no accent") << 0 << 0 << "EEEEE|--";
    QTest::newRow("on, accent") << 0 << 1 << "EEEEE|EE";
    QTest::newRow("off, no accent") << 1 << 0 << "-----|--";
    // Metronome off outranks the accent: 1077 and 1078 are greyed although the accent is on.
    QTest::newRow("off, accent") << 1 << 1 << "-----|--";
}

void CSetupPage2Test::enablingOnOpening() {
    QFETCH(int, metroOff);
    QFETCH(int, metroAttack);
    QFETCH(QString, state);
    SettingsDialogRig rig;
    rig.settings.MetroOff = metroOff;
    rig.settings.MetroAttack = metroAttack;
    rig.ShowSheet(1);
    QCOMPARE(MetronomeState(rig), state);
    VerifyAlwaysEnabled(rig);
}

// The accent fields need both switches. Switching the metronome off and on brings them back only
// while 1076 is checked, so the first round ends in EE and the second in --.
void CSetupPage2Test::enablingFollowsTheClicks() {
    SettingsDialogRig rig;
    rig.ShowSheet(1);
    auto& off = rig.Control<QCheckBox>("1075");
    auto& accent = rig.Control<QCheckBox>("1076");
    QCOMPARE(MetronomeState(rig), QStringLiteral("EEEEE|EE"));

    off.click();
    QCOMPARE(MetronomeState(rig), QStringLiteral("-----|--"));
    off.click();
    QCOMPARE(MetronomeState(rig), QStringLiteral("EEEEE|EE"));
    accent.click();
    QCOMPARE(MetronomeState(rig), QStringLiteral("EEEEE|--"));
    off.click();
    QCOMPARE(MetronomeState(rig), QStringLiteral("-----|--"));
    off.click();
    QCOMPARE(MetronomeState(rig), QStringLiteral("EEEEE|--"));
    accent.click();
    QCOMPARE(MetronomeState(rig), QStringLiteral("EEEEE|EE"));
    VerifyAlwaysEnabled(rig);

    // Disabled fields keep their values, are checked and are stored.
    rig.Control<QLineEdit>("1074").setText(QStringLiteral("40"));
    off.click();
    rig.SheetButton(kApply).click();
    QCOMPARE(rig.settings.Tone, 40);
    // Greyed or not, 1074 is still checked: 0 lies below the range 1 to 127, so OK is refused.
    rig.Control<QLineEdit>("1074").setText(QStringLiteral("0"));
    rig.SheetButton(kOk).click();
    QCOMPARE(rig.TakePrompts(), QStringList{RangePrompt(1, 127)});
    QVERIFY(rig.sheet->Sheet().isVisible());
}

// Both switches change their setting at the click, and Cancel does not take that back. The typed
// tempo of 200 waits for OK or Apply, so Temp is still 120 at the end.
void CSetupPage2Test::switchesWriteAtTheClickEvenWhenCancelled() {
    SettingsDialogRig rig;
    rig.settings.MetroAttack = 0;
    rig.ShowSheet(1);
    rig.Control<QLineEdit>("1068").setText(QStringLiteral("200"));

    rig.Control<QCheckBox>("1076").click();
    QCOMPARE(rig.settings.MetroAttack, 1);
    rig.Control<QCheckBox>("1075").click();
    QCOMPARE(rig.settings.MetroOff, 1);
    rig.SheetButton(kCancel).click();
    QCOMPARE(rig.sheet->Sheet().result(), int{QDialog::Rejected});
    QCOMPARE(rig.settings.MetroAttack, 1);
    QCOMPARE(rig.settings.MetroOff, 1);
    QCOMPARE(rig.settings.Temp, 120);
}

// Clicking the switch also runs the field check, hence the prompt for tempo 0. The failure holds
// back neither the setting nor the greying.
void CSetupPage2Test::switchTakesEffectDespiteAFailingField() {
    SettingsDialogRig rig;
    rig.ShowSheet(1);
    rig.Control<QLineEdit>("1068").setText(QStringLiteral("0"));

    rig.Control<QCheckBox>("1075").click();
    QCOMPARE(rig.TakePrompts(), QStringList{RangePrompt(1, 480)});
    QCOMPARE(rig.settings.MetroOff, 1);
    QCOMPARE(MetronomeState(rig), QStringLiteral("-----|--"));
}

void CSetupPage2Test::editsAndDoubleSpeedMarkThePageModified() {
    SettingsDialogRig rig;
    CSetupPage2& page = rig.ShowSheet(1).RecordingPage();
    QVERIFY(!page.IsModified());
    // The field opens on 60 with the cursor at the end, so Backspace leaves the 6 that Apply
    // stores below.
    QTest::keyClick(&rig.Control<QLineEdit>("1073"), Qt::Key_Backspace);
    QVERIFY(page.IsModified());
    rig.SheetButton(kApply).click();
    QCOMPARE(rig.settings.Velocity, 6);
    QVERIFY(!page.IsModified());
    rig.Control<QCheckBox>("1079").click();
    QVERIFY(page.IsModified());
}

QTEST_MAIN(CSetupPage2Test)
#include "CSetupPage2Test.moc"
