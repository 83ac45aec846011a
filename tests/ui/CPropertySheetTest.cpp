/*
 * Checks when CPropertySheet initialises, validates and applies its pages as the user changes
 * tabs, presses buttons or closes the window. The pages of a fixture write their calls, and the
 * prompts of the data exchange, into one shared log. A test drives the sheet with clicks, keys and
 * direct calls and then compares the log as a whole, so a missing, extra or misplaced call fails
 * too. The log grows until it is taken, so a test empties it before the step whose calls it wants
 * to see alone.
 */
#include "framework/CPropertySheet.h"
#include "framework/CDataExchange.h"
#include "framework/CPropertyPage.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A page with one field of range 1 to 480 that writes what the sheet asks of it into a log.
class LogPage : public CPropertyPage {
public:
    LogPage(const QString& name, QStringList& log)
        : CPropertyPage(name), m_name(name), m_log(log), m_edit(new QLineEdit(this)) {
        (new QVBoxLayout(this))->addWidget(m_edit);
    }

    // The window is the sheet once the page is added, so "init A hidden" proves that the first
    // page is filled before the sheet appears, while a page first reached by its tab logs plain
    // "init B".
    void OnInitDialog() override {
        m_log << QStringLiteral("init %1%2").arg(m_name, window()->isVisible() ? "" : " hidden");
        CPropertyPage::OnInitDialog();
    }
    // Logs before the base class validates, so a failing field gives "kill A" first and its prompt
    // second.
    bool OnKillActive() override {
        m_log << QStringLiteral("kill %1").arg(m_name);
        return CPropertyPage::OnKillActive();
    }
    // Logs the stored value, not the text in the field: 120 for a page nobody edited, 7 once a
    // valid "7" has been exchanged.
    bool OnApply() override {
        m_log << QStringLiteral("apply %1 %2").arg(m_name).arg(m_nValue);
        return true;
    }

    QLineEdit& Edit() { return *m_edit; }

protected:
    void DoDataExchange(CDataExchange& dx) override {
        // Text must come first, since MinMax checks the value it has just stored. "abc" already
        // fails here as no integer, while "481" is read and then fails the range.
        dx.Text(*m_edit, m_nValue);
        dx.MinMax(m_nValue, 1, 480);
    }

private:
    QString m_name;
    QStringList& m_log;
    QLineEdit* m_edit;
    // Lies within the range, so an untouched page validates without a prompt.
    int m_nValue = 120;
};

// A sheet of the pages A, B and C whose prompts are logged instead of shown.
class Fixture {
public:
    Fixture() : sheet(QStringLiteral("設定")), a("A", log), b("B", log), c("C", log) {
        sheet.AddPage(a);
        sheet.AddPage(b);
        sheet.AddPage(c);
        // The handler belongs to the class CDataExchange, not to one sheet, so the one it replaces
        // is kept for the destructor to put back. It captures this, which ties it to the life of
        // the fixture.
        m_previous = CDataExchange::SetPromptHandler([this](QWidget* field, const QString& text) {
            log << QStringLiteral("prompt %1%2").arg(text, field->isVisible() ? "" : " hidden");
        });
    }
    // Runs before the members are destroyed, so the handler never writes to a log that is gone.
    ~Fixture() { CDataExchange::SetPromptHandler(m_previous); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Compares the full text with its mnemonic, as in "適用(&A)". An unknown text ends the test
    // program through qFatal, so the reference returned is always a real button.
    QPushButton& Button(const QString& text) {
        for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
            if (button->text() == text) {
                return *button;
            }
        }
        qFatal("no button %s", qPrintable(text));
    }
    void ClickTab(int index) {
        auto* bar = sheet.findChild<QTabBar*>();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QStringList TakeLog() { return std::exchange(log, {}); }

    // Declared before the pages, which hold a reference to it, and so destroyed after them.
    QStringList log;
    CPropertySheet sheet;
    LogPage a;
    LogPage b;
    LogPage c;

private:
    CDataExchange::PromptHandler m_previous;
};

const QString kOk = QStringLiteral("OK");
const QString kCancel = QStringLiteral("キャンセル");
const QString kApply = QStringLiteral("適用(&A)");
const QString kHelp = QStringLiteral("ヘルプ");

} // namespace

class CPropertySheetTest : public QObject {
    Q_OBJECT

private slots:
    void pagesAreInitialisedOnceWhenFirstShown();
    void aFailingPageKeepsItsTab();
    void okAppliesTheInitialisedPagesInPageOrder();
    void okAndApplyStayOpenWhenTheActivePageFails();
    void closingWithoutOkAppliesNothing_data();
    void closingWithoutOkAppliesNothing();
    void applyIsEnabledWhileAnyPageIsModified();
    void helpRunsTheOwnersCallback();
    void pagesAndSheetMayBeDestroyedInEitherOrder();
};

void CPropertySheetTest::pagesAreInitialisedOnceWhenFirstShown() {
    Fixture f;
    QVERIFY(f.log.isEmpty());
    f.sheet.show();
    QCOMPARE(f.TakeLog(), QStringList{"init A hidden"});

    // Clicking B, A, B gives kill A and init B, then kill B, then kill A: a page is validated each
    // time it is left but initialised only on its first showing.
    f.ClickTab(1);
    f.ClickTab(0);
    f.ClickTab(1);
    QCOMPARE(f.TakeLog(), (QStringList{"kill A", "init B", "kill B", "kill A"}));
    QCOMPARE(f.sheet.GetActiveIndex(), 1);
    QVERIFY(f.a.IsInitialised() && f.b.IsInitialised() && !f.c.IsInitialised());
}

void CPropertySheetTest::aFailingPageKeepsItsTab() {
    Fixture f;
    f.sheet.show();
    // One above the upper limit; 480 further down is accepted, so the limit is inclusive.
    f.a.Edit().setText(QStringLiteral("481"));
    f.TakeLog();

    f.ClickTab(2);
    // The prompt shows while page A is still on screen, and the focus stays on its field.
    QCOMPARE(f.TakeLog(),
             (QStringList{"kill A", "prompt Please enter an integer between 1 and 480."}));
    // The tab bar and the sheet's active page are checked apart, as the bar could have moved on
    // its own with the click.
    QCOMPARE(f.sheet.findChild<QTabBar*>()->currentIndex(), 0);
    QCOMPARE(f.sheet.GetActivePage(), &f.a);
    QVERIFY(!f.c.IsInitialised());
    QCOMPARE(f.sheet.focusWidget(), &f.a.Edit());
    // A change of page by code passes the same validation and reports the refusal in its result.
    QVERIFY(!f.sheet.SetActivePage(2));

    f.a.Edit().setText(QStringLiteral("480"));
    QVERIFY(f.sheet.SetActivePage(2));
    QCOMPARE(f.sheet.findChild<QTabBar*>()->currentIndex(), 2);
}

void CPropertySheetTest::okAppliesTheInitialisedPagesInPageOrder() {
    Fixture f;
    f.sheet.show();
    f.ClickTab(2);
    f.c.Edit().setText(QStringLiteral("7"));
    f.TakeLog();

    // Only the active page C is validated, as A already was when its tab was left. B was never
    // shown and is not applied.
    f.Button(kOk).click();
    QCOMPARE(f.TakeLog(), (QStringList{"kill C", "apply A 120", "apply C 7"}));
    QCOMPARE(f.sheet.result(), int{QDialog::Accepted});
    QVERIFY(!f.sheet.isVisible());
}

void CPropertySheetTest::okAndApplyStayOpenWhenTheActivePageFails() {
    Fixture f;
    f.sheet.show();
    f.a.Edit().setText(QStringLiteral("abc"));
    // click() does nothing on a disabled button, so Apply needs a modified page before it can be
    // tested.
    f.a.SetModified();
    f.TakeLog();

    f.Button(kOk).click();
    f.Button(kApply).click();
    const QString prompt = QStringLiteral("prompt Please enter an integer.");
    QCOMPARE(f.TakeLog(), (QStringList{"kill A", prompt, "kill A", prompt}));
    QVERIFY(f.sheet.isVisible());

    f.a.Edit().setText(QStringLiteral("60"));
    // Apply must still be enabled after the refusal, or this click would log nothing.
    f.Button(kApply).click();
    QCOMPARE(f.TakeLog(), (QStringList{"kill A", "apply A 60"}));
    QVERIFY(f.sheet.isVisible());
}

void CPropertySheetTest::closingWithoutOkAppliesNothing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void CPropertySheetTest::closingWithoutOkAppliesNothing() {
    QFETCH(int, way);
    Fixture f;
    // Not even a field that would fail keeps the sheet open.
    f.a.Edit().setText(QStringLiteral("0"));
    // exec() blocks in its own event loop, so the closing step is queued beforehand and runs once
    // that loop does.
    QTimer::singleShot(0, [&] {
        if (way == 0) {
            f.Button(kCancel).click();
        } else if (way == 1) {
            QTest::keyClick(&f.a.Edit(), Qt::Key_Escape);
        } else {
            f.sheet.close();
        }
    });
    QCOMPARE(f.sheet.exec(), int{QDialog::Rejected});
    // Neither "kill A" nor "apply A" follows: closing this way skips validation as well as
    // applying.
    QCOMPARE(f.TakeLog(), QStringList{"init A hidden"});
}

void CPropertySheetTest::applyIsEnabledWhileAnyPageIsModified() {
    Fixture f;
    f.sheet.show();
    QPushButton& apply = f.Button(kApply);
    QVERIFY(!apply.isEnabled());

    f.a.SetModified(true);
    QVERIFY(apply.isEnabled());
    f.c.SetModified(true);
    // C is still modified, so Apply stays enabled until its flag is cleared too. C counts although
    // it was never shown.
    f.a.SetModified(false);
    QVERIFY(apply.isEnabled());
    f.c.SetModified(false);
    QVERIFY(!apply.isEnabled());

    f.a.SetModified(true);
    apply.click();
    QVERIFY(!apply.isEnabled());
    QVERIFY(!f.a.IsModified());

    // Enter in a field is OK, the sheet's default button.
    f.TakeLog();
    QTest::keyClick(&f.a.Edit(), Qt::Key_Return);
    QCOMPARE(f.TakeLog(), (QStringList{"kill A", "apply A 120"}));
    QCOMPARE(f.sheet.result(), int{QDialog::Accepted});
}

void CPropertySheetTest::helpRunsTheOwnersCallback() {
    Fixture f;
    f.sheet.show();
    QVERIFY(!f.Button(kHelp).isEnabled());
    int calls = 0;
    f.sheet.SetHelpCallback([&calls] { ++calls; });
    f.Button(kHelp).click();
    QCOMPARE(calls, 1);
    QVERIFY(f.sheet.isVisible());
    // Nothing was taken from the log, so it still starts with the first showing; Help adds neither
    // a validation nor an apply.
    QVERIFY(f.log == QStringList{"init A hidden"});
}

void CPropertySheetTest::pagesAndSheetMayBeDestroyedInEitherOrder() {
    QStringList log;
    auto sheet = std::make_unique<CPropertySheet>(QStringLiteral("設定"));
    auto first = std::make_unique<LogPage>("A", log);
    auto second = std::make_unique<LogPage>("B", log);
    auto third = std::make_unique<LogPage>("C", log);
    sheet->AddPage(*first);
    sheet->AddPage(*second);
    sheet->AddPage(*third);
    sheet->show();
    QVERIFY(sheet->SetActivePage(2));

    // B goes while C is active. C has to stay the active page although its index drops from 2 to
    // 1.
    second.reset();
    QCOMPARE(sheet->GetPageCount(), 2);
    QCOMPARE(sheet->GetActivePage(), third.get());
    QCOMPARE(sheet->findChild<QTabBar*>()->tabText(1), QStringLiteral("C"));

    // The remaining pages belong to their unique_ptrs, so the sheet must release them as their
    // parent; deleting them as children would destroy them twice.
    sheet.reset();
    QVERIFY(first->parent() == nullptr);
    // The page has to cope with a change of its flag when there is no sheet left to tell.
    first->SetModified(true);
}

QTEST_MAIN(CPropertySheetTest)
#include "CPropertySheetTest.moc"
