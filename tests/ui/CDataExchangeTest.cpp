/*
 * Exercises the exchange of values between variables and dialog controls in both directions:
 * CDataExchange(true) takes the controls' contents in, CDataExchange(false) writes them out.
 * Text() parses and MinMax() then checks the range, and the first failure raises a prompt and puts
 * the exchange in a failed state that stops later take-ins. The prompt handler is shared by the
 * whole program, so Form swaps in one that records and puts the former one back when it goes.
 */
#include "framework/CDataExchange.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QtTest>

#include <climits>
#include <vector>

namespace {

// field points to the control at fault and is not owned.
struct Prompt {
    QWidget* field;
    QString text;
};

// A shown window of edit boxes, with the prompts recorded instead of shown.
class Form {
public:
    // The edit boxes belong to the window as its children, so the pointers in edits stay valid as
    // long as the form.
    explicit Form(int count) {
        auto* layout = new QVBoxLayout(&window);
        for (int i = 0; i < count; ++i) {
            auto* edit = new QLineEdit(&window);
            layout->addWidget(edit);
            edits.push_back(edit);
        }
        // The handler captures this, which is why a Form must not be copied and why the destructor
        // has to take the handler out again.
        previous = CDataExchange::SetPromptHandler([this](QWidget* field, const QString& text) {
            prompts.push_back({field, text});
        });
        window.show();
    }
    ~Form() { CDataExchange::SetPromptHandler(previous); }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    QWidget window;
    std::vector<QLineEdit*> edits;
    std::vector<Prompt> prompts;
    CDataExchange::PromptHandler previous;
};

const QString kInteger = QStringLiteral("Please enter an integer.");
const QString kByte = QStringLiteral("Please enter an integer between 0 and 255.");

QString Range(int min, int max) {
    return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

} // namespace

class CDataExchangeTest : public QObject {
    Q_OBJECT

private slots:
    void takeIn_data();
    void takeIn();
    void onlyTheFirstFailureIsReportedAndEarlierFieldsKeepTheirValues();
    void warningBoxThenFocusAndSelectionOnTheField();
    void transferToControlsWritesDecimalAndChecksNothing();
    void checkBoxesAndRadioGroups();
};

// value is what the variable holds afterwards. A number out of range is still stored, so 481
// replaces the 7 and then fails the check, while text without a usable number leaves the 7. For a
// byte, 128 is stored and out of range, but 256 does not fit and leaves the 7.
void CDataExchangeTest::takeIn_data() {
    QTest::addColumn<bool>("byte");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("prompt");

    // The field holds 7 before each take-in.
    QTest::newRow("upper bound") << false << "480" << 1 << 480 << 480 << QString();
    QTest::newRow("above") << false << "481" << 1 << 480 << 481 << Range(1, 480);
    QTest::newRow("below") << false << "0" << 1 << 480 << 0 << Range(1, 480);
    QTest::newRow("trailing text ignored") << false << "12abc" << 1 << 480 << 12 << QString();
    QTest::newRow("empty") << false << "" << 1 << 480 << 7 << kInteger;
    QTest::newRow("no number") << false << "abc" << 1 << 480 << 7 << kInteger;
    QTest::newRow("blank and minus") << false << " -5" << -24 << 24 << -5 << QString();
    QTest::newRow("plus") << false << "+24" << -24 << 24 << 24 << QString();
    QTest::newRow("sign apart from digits") << false << "- 5" << -24 << 24 << 7 << kInteger;
    // Too large for an int, so the value stops at INT_MAX and then fails the range check.
    QTest::newRow("beyond int") << false << "99999999999" << 1 << 480 << INT_MAX << Range(1, 480);
    QTest::newRow("byte in range") << true << "127" << 0 << 127 << 127 << QString();
    QTest::newRow("byte above range") << true << "128" << 0 << 127 << 128 << Range(0, 127);
    QTest::newRow("byte 255") << true << " 255" << 0 << 127 << 255 << Range(0, 127);
    QTest::newRow("byte 256") << true << "256" << 0 << 127 << 7 << kByte;
    QTest::newRow("byte negative") << true << "-1" << 0 << 127 << 7 << kByte;
    QTest::newRow("byte no number") << true << "abc" << 0 << 127 << 7 << kByte;
}

void CDataExchangeTest::takeIn() {
    QFETCH(bool, byte);
    QFETCH(QString, text);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, value);
    QFETCH(QString, prompt);

    Form form(1);
    QLineEdit& edit = *form.edits[0];
    edit.setText(text);
    CDataExchange dx(true);
    int taken = 7;
    if (byte) {
        // The variable's type selects the Text() overload, so the byte rows need a real uint8_t;
        // it is copied to an int for the shared comparison.
        uint8_t field = 7;
        dx.Text(edit, field);
        dx.MinMax(field, min, max);
        taken = field;
    } else {
        dx.Text(edit, taken);
        dx.MinMax(taken, min, max);
    }

    QCOMPARE(taken, value);
    QCOMPARE(dx.Failed(), !prompt.isEmpty());
    if (prompt.isEmpty()) {
        QVERIFY(form.prompts.empty());
    } else {
        QCOMPARE(form.prompts.size(), size_t{1});
        QCOMPARE(form.prompts[0].text, prompt);
        QCOMPARE(form.prompts[0].field, &edit);
    }
}

// The second field fails on its range, so its 17 is already stored. The third is not taken in at
// all: its variable keeps 3, and its 0, which is below 1, raises no second prompt.
void CDataExchangeTest::onlyTheFirstFailureIsReportedAndEarlierFieldsKeepTheirValues() {
    Form form(3);
    form.edits[0]->setText(QStringLiteral("5"));
    form.edits[1]->setText(QStringLiteral("17"));
    form.edits[2]->setText(QStringLiteral("0"));
    int first = 1;
    int second = 2;
    int third = 3;

    CDataExchange dx(true);
    dx.Text(*form.edits[0], first);
    dx.MinMax(first, 1, 16);
    dx.Text(*form.edits[1], second);
    dx.MinMax(second, 1, 16);
    dx.Text(*form.edits[2], third);
    dx.MinMax(third, 1, 480);

    QVERIFY(dx.Failed());
    QCOMPARE(form.prompts.size(), size_t{1});
    QCOMPARE(form.prompts[0].text, Range(1, 16));
    QCOMPARE(first, 5);
    QCOMPARE(second, 17);
    QCOMPARE(third, 3);
    QCOMPARE(form.window.focusWidget(), form.edits[1]);
    QCOMPARE(form.edits[1]->selectedText(), QStringLiteral("17"));
}

void CDataExchangeTest::warningBoxThenFocusAndSelectionOnTheField() {
    Form form(2);
    // Takes the recording handler out again, so the real message box appears.
    CDataExchange::SetPromptHandler(form.previous);
    // The focus starts on the other field, so finding it on the second one later shows that it was
    // moved.
    form.edits[0]->setFocus();
    form.edits[1]->setText(QStringLiteral("abc"));

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    // The box blocks Text() in its own modal loop. The timer has to be set beforehand, fires
    // inside that loop, and reads and closes the box.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    CDataExchange dx(true);
    int value = 0;
    dx.Text(*form.edits[1], value);

    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(title, QStringLiteral("Dulcora"));
    QCOMPARE(text, kInteger);
    QCOMPARE(form.window.focusWidget(), form.edits[1]);
    QCOMPARE(form.edits[1]->selectedText(), QStringLiteral("abc"));
}

// Both values break their limits, 0 below 1 and 200 above 127, yet they are written as they are
// without a failure.
void CDataExchangeTest::transferToControlsWritesDecimalAndChecksNothing() {
    Form form(2);
    int tempo = 0;
    uint8_t bank = 200;
    CDataExchange dx(false);
    dx.Text(*form.edits[0], tempo);
    dx.MinMax(tempo, 1, 480);
    dx.Text(*form.edits[1], bank);
    dx.MinMax(bank, 0, 127);

    QVERIFY(!dx.Failed());
    QVERIFY(form.prompts.empty());
    QCOMPARE(form.edits[0]->text(), QStringLiteral("0"));
    QCOMPARE(form.edits[1]->text(), QStringLiteral("200"));

    int negative = -24;
    CDataExchange(false).Text(*form.edits[0], negative);
    QCOMPARE(form.edits[0]->text(), QStringLiteral("-24"));
}

void CDataExchangeTest::checkBoxesAndRadioGroups() {
    // The window is declared first and so destroyed last. Otherwise it would delete its children,
    // which live on the stack here.
    QWidget window;
    QCheckBox check(&window);
    QButtonGroup group;
    QRadioButton radios[3] = {QRadioButton(&window), QRadioButton(&window), QRadioButton(&window)};
    for (QRadioButton& radio : radios) {
        // The buttons get no ids of their own, so a choice is the position in the group: 2 stands
        // for the third button.
        group.addButton(&radio);
    }
    QLabel label(&window);

    int checked = 1;
    int choice = 2;
    QString caption = QStringLiteral("R:255 G:128 B:  0");
    {
        CDataExchange dx(false);
        dx.Check(check, checked);
        dx.Radio(group, choice);
        dx.Text(label, caption);
    }
    QVERIFY(check.isChecked());
    QVERIFY(radios[2].isChecked());
    QCOMPARE(label.text(), caption);

    // The clicks reverse both controls, so the values taken in below must differ from the 1 and 2
    // written before.
    radios[0].click();
    check.click();
    {
        CDataExchange dx(true);
        dx.Check(check, checked);
        dx.Radio(group, choice);
    }
    QCOMPARE(checked, 0);
    QCOMPARE(choice, 0);

    // -1 means no choice, which an exclusive group would otherwise refuse to show.
    choice = -1;
    CDataExchange(false).Radio(group, choice);
    QVERIFY(!radios[0].isChecked() && !radios[1].isChecked() && !radios[2].isChecked());
    // The group must be exclusive again after its choice has been cleared.
    QVERIFY(group.exclusive());
    // 5 is a value no button stands for, so the -1 must come from the take-in that finds nothing
    // checked.
    choice = 5;
    CDataExchange(true).Radio(group, choice);
    QCOMPARE(choice, -1);
}

QTEST_MAIN(CDataExchangeTest)
#include "CDataExchangeTest.moc"
