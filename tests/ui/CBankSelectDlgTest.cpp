/*
 * Drives the bank select dialog through its edit boxes, button and keys, and compares the MIDI
 * words sent, the prompts raised and the bank stored for the current channel. Each case builds its
 * own rig, so settings, captured words and prompts start afresh. The change button checks both
 * fields, stores the bank and sends it. Accepting the dialog runs the same checks but neither
 * stores nor sends.
 */
#include "settings/CBankSelectDlg.h"

#include "SettingsDialogRig.h"

#include <QLineEdit>

namespace {

// The prompt for text that gives no value from 0 to 255. A number such as 128 passes that step and
// gets the 0 to 127 range prompt instead.
const QString kByte = QStringLiteral("Please enter an integer between 0 and 255.");

// The bank dialog on channel 3, whose bank is 5/6 and program 20, shown without a modal loop.
class BankRig : public SettingsDialogRig {
public:
    // The channel is filled in after the dialog has been constructed, so the dialog has to look at
    // the settings when the button is pressed. curChannel counts from 0: 2 is channel 3, and its
    // status bytes end in 2, as in 0xB2.
    BankRig() : dialog(settings, midiOut, nullptr) {
        settings.curChannel = 2;
        settings.channels[2] = {.program = 20, .bankMsb = 5, .bankLsb = 6};
        dialog.show();
    }

    // Finds a control by its object name. The result is dereferenced unchecked, so a renamed
    // control crashes the test.
    QLineEdit& Field(const char* id) { return *dialog.findChild<QLineEdit*>(id); }
    QPushButton& ChangeButton() { return *dialog.findChild<QPushButton*>("1016"); }
    void Type(const QString& msb, const QString& lsb) {
        Field("1014").setText(msb);
        Field("1015").setText(lsb);
    }

    CBankSelectDlg dialog;
};

} // namespace

class CBankSelectDlgTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnZeroAndZero();
    void changeStoresAndSends_data();
    void changeStoresAndSends();
    void changeSendsAtEveryPress();
    void changeChecksBothFields_data();
    void changeChecksBothFields();
    void enterAndEscape();
};

// The fields start at 0 and 0 although the channel's stored bank is 5/6.
void CBankSelectDlgTest::opensOnZeroAndZero() {
    BankRig rig;
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("バンクセレクト"));
    QCOMPARE(rig.Field("1014").text(), QStringLiteral("0"));
    QCOMPARE(rig.Field("1015").text(), QStringLiteral("0"));
    QCOMPARE(rig.ChangeButton().text(), QStringLiteral("変更(&U)"));
    rig.dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
    QCOMPARE(rig.dialog.focusWidget(), &rig.Field("1014"));
}

// Three words are expected in this order: controller 0 with the high bank byte, controller 32
// (0x20) with the low one, then the program change, since a bank select takes effect with the
// program change after it. Programs count from 1 in the settings and from 0 on the wire, so
// program 20 goes out as 0x13, giving 0x0013C2 on channel 3.
void CBankSelectDlgTest::changeStoresAndSends_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("msb");
    QTest::addColumn<QString>("lsb");
    QTest::addColumn<std::vector<uint32_t>>("words");
    QTest::newRow("channel 1, program 1, bank 0/0")
        << 0 << 1 << "0"
        << "0" << std::vector<uint32_t>{0x0000B0, 0x0020B0, 0x0000C0};
    QTest::newRow("channel 16, program 128, bank 127/127")
        << 15 << 128 << "127"
        << "127" << std::vector<uint32_t>{0x7F00BF, 0x7F20BF, 0x007FCF};
    QTest::newRow("channel 3, program 20, bank 1/2")
        << 2 << 20 << "1"
        << "2" << std::vector<uint32_t>{0x0100B2, 0x0220B2, 0x0013C2};
}

void CBankSelectDlgTest::changeStoresAndSends() {
    QFETCH(int, channel);
    QFETCH(int, program);
    QFETCH(QString, msb);
    QFETCH(QString, lsb);
    QFETCH(std::vector<uint32_t>, words);
    BankRig rig;
    rig.settings.curChannel = static_cast<int8_t>(channel);
    ChannelParams& params = rig.settings.channels[static_cast<std::size_t>(channel)];
    // Bank 9/9 occurs in none of the rows, so a bank that was not stored would show in the second
    // comparison.
    params = {.program = program, .bankMsb = 9, .bankLsb = 9};
    rig.Type(msb, lsb);

    rig.ChangeButton().click();
    QVERIFY(rig.prompts.isEmpty());
    QCOMPARE(rig.system.words, words);
    QVERIFY(rig.dialog.isVisible());
    // A later program change from the channel's state carries the new bank.
    rig.system.words.clear();
    // params refers to the settings entry itself, so it holds what the button stored.
    // SendProgram() counts channels from 1, hence the addition.
    rig.midiOut.SendProgram(channel + 1, params.program, params.bankMsb, params.bankLsb);
    QCOMPARE(rig.system.words, words);
}

// The second press finds the bank already stored as 0/0 and still sends the three words again.
void CBankSelectDlgTest::changeSendsAtEveryPress() {
    BankRig rig;
    rig.ChangeButton().click();
    rig.ChangeButton().click();
    const std::vector<uint32_t> once = {0x0000B2, 0x0020B2, 0x0013C2};
    std::vector<uint32_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    QCOMPARE(rig.system.words, twice);
}

void CBankSelectDlgTest::changeChecksBothFields_data() {
    QTest::addColumn<QString>("msb");
    QTest::addColumn<QString>("lsb");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("field");
    QTest::newRow("msb 128") << "128"
                             << "0" << RangePrompt(0, 127) << "1014";
    QTest::newRow("lsb 128") << "0"
                             << "128" << RangePrompt(0, 127) << "1015";
    QTest::newRow("msb 256") << "256"
                             << "0" << kByte << "1014";
    QTest::newRow("msb -1") << "-1"
                            << "0" << kByte << "1014";
    QTest::newRow("lsb abc") << "0"
                             << "abc" << kByte << "1015";
    QTest::newRow("lsb empty") << "0"
                               << "" << kByte << "1015";
    // Both fields are bad, and the prompt belongs to the first: 200 fits a byte but exceeds 127.
    QTest::newRow("both wrong") << "200"
                                << "abc" << RangePrompt(0, 127) << "1014";
}

void CBankSelectDlgTest::changeChecksBothFields() {
    QFETCH(QString, msb);
    QFETCH(QString, lsb);
    QFETCH(QString, prompt);
    QFETCH(QString, field);
    BankRig rig;
    rig.Type(msb, lsb);

    rig.ChangeButton().click();
    QCOMPARE(rig.TakePrompts(), QStringList{prompt});
    QVERIFY(rig.system.words.empty());
    // The stored bank is still the rig's 5/6, so a refused change leaves no half of it behind,
    // even where the first field was good.
    QCOMPARE(rig.settings.channels[2].bankMsb, 5);
    QCOMPARE(rig.settings.channels[2].bankLsb, 6);
    // The focus moves to the field at fault so that it can be corrected at once.
    QCOMPARE(rig.dialog.focusWidget(), &rig.Field(qPrintable(field)));

    // OK refuses the same way and keeps the dialog open.
    rig.dialog.accept();
    QCOMPARE(rig.TakePrompts(), QStringList{prompt});
    QVERIFY(rig.dialog.isVisible());
}

// Which control has the focus decides what Return does: in a field it accepts the dialog, on the
// change button it presses that button. Each block has its own rig, since an accepted or rejected
// dialog is closed.
void CBankSelectDlgTest::enterAndEscape() {
    {
        BankRig rig;
        rig.Type("1", "2");
        QTest::keyClick(&rig.Field("1015"), Qt::Key_Return);
        QVERIFY(!rig.dialog.isVisible());
        QCOMPARE(rig.dialog.result(), int{QDialog::Accepted});
        // Accepting drops the typed 1/2: no word goes out and the bank stays 5/6.
        QVERIFY(rig.system.words.empty());
        QCOMPARE(rig.settings.channels[2].bankMsb, 5);
    }
    {
        BankRig rig;
        // 300 does not fit a byte, so keypad Enter is refused with the byte prompt.
        rig.Type("1", "300");
        QTest::keyClick(&rig.Field("1014"), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(rig.TakePrompts(), QStringList{kByte});
        QVERIFY(rig.dialog.isVisible());
    }
    {
        BankRig rig;
        rig.Type("1", "2");
        rig.ChangeButton().setFocus();
        QTest::keyClick(&rig.ChangeButton(), Qt::Key_Return);
        QCOMPARE(rig.system.words, (std::vector<uint32_t>{0x0100B2, 0x0220B2, 0x0013C2}));
        QVERIFY(rig.dialog.isVisible());
    }
    {
        BankRig rig;
        // Escape closes the dialog without checking, so the bad text raises no prompt.
        rig.Type("abc", "2");
        QTest::keyClick(&rig.Field("1014"), Qt::Key_Escape);
        QVERIFY(!rig.dialog.isVisible());
        QCOMPARE(rig.dialog.result(), int{QDialog::Rejected});
        QVERIFY(rig.prompts.isEmpty());
    }
}

QTEST_MAIN(CBankSelectDlgTest)
#include "CBankSelectDlgTest.moc"
