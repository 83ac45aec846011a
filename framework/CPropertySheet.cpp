/*
 * Runs a tabbed dialog over pages it does not own. A click on a tab and SetActivePage take one
 * path: the page being left validates, then the tab switches and the new page is initialised if it
 * has not been. OK and Apply share ApplyPages, which validates the active page before it applies
 * the initialised ones. m_pages keeps the order of the tabs, so one index serves both, and
 * m_nActive is -1 while there are no pages.
 */
#include "framework/CPropertySheet.h"

#include "framework/CPropertyPage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_pTabs(new QTabWidget(this)),
      m_pApplyButton(new QPushButton(QStringLiteral("適用(&A)"), this)),
      m_pHelpButton(new QPushButton(QStringLiteral("ヘルプ"), this)) {
    setWindowTitle(caption);

    auto* okButton = new QPushButton(QStringLiteral("OK"), this);
    auto* cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
    okButton->setDefault(true);
    m_pApplyButton->setEnabled(false);
    m_pHelpButton->setEnabled(false);

    // The order of the Windows sheets, whatever the desktop's own button order is.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_pApplyButton);
    buttons->addWidget(m_pHelpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addLayout(buttons);
    // The dialog keeps to its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(okButton, &QPushButton::clicked, this, &CPropertySheet::accept);
    connect(cancelButton, &QPushButton::clicked, this, &CPropertySheet::reject);
    connect(m_pApplyButton, &QPushButton::clicked, this, &CPropertySheet::OnApplyNow);
    connect(m_pHelpButton, &QPushButton::clicked, this, &CPropertySheet::OnHelp);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabChanged);
}

CPropertySheet::~CPropertySheet() {
    // The tab widget would delete the pages as its children, so they are unparented before it
    // goes. Clearing the flag lets a page be initialised again in another sheet.
    for (CPropertyPage* page : m_pages) {
        page->hide();
        page->setParent(nullptr);
        page->m_pSheet = nullptr;
        page->m_bInitialised = false;
    }
}

void CPropertySheet::AddPage(CPropertyPage& page) {
    // The first tab added becomes current and emits currentChanged, which must not pass for a
    // click.
    m_bShowingTab = true;
    m_pTabs->addTab(&page, page.windowTitle());
    m_bShowingTab = false;
    page.m_pSheet = this;
    m_pages.emplace_back(&page);
    if (m_nActive < 0) {
        m_nActive = 0;
    }
    UpdateApplyButton();
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    // This also covers an m_nActive of -1: GetActivePage gives null for a sheet without pages.
    if (index < 0 || index >= GetPageCount()) {
        return nullptr;
    }
    return m_pages[static_cast<size_t>(index)];
}

bool CPropertySheet::SetActivePage(int index) {
    if (GetPage(index) == nullptr) {
        return false;
    }
    if (index == m_nActive) {
        return true;
    }
    CPropertyPage* active = GetActivePage();
    // A page that was never initialised has not received its field values, so validating it would
    // read meaningless controls back into the fields.
    if (active != nullptr && active->IsInitialised() && !active->OnKillActive()) {
        return false;
    }
    ShowTab(index);
    m_nActive = index;
    // While the sheet is hidden the page is only chosen; setVisible initialises it later.
    if (isVisible()) {
        InitialisePage(index);
    }
    return true;
}

void CPropertySheet::SetHelpCallback(std::function<void()> callback) {
    m_helpCallback = std::move(callback);
    m_pHelpButton->setEnabled(static_cast<bool>(m_helpCallback));
}

void CPropertySheet::setVisible(bool visible) {
    // Done before the base call, so the controls are filled when the sheet appears.
    if (visible && m_nActive >= 0) {
        InitialisePage(m_nActive);
    }
    QDialog::setVisible(visible);
}

void CPropertySheet::accept() {
    if (ApplyPages()) {
        QDialog::accept();
    }
}

void CPropertySheet::OnTabChanged(int index) {
    if (m_bShowingTab) {
        return;
    }
    // The tab widget has already switched. Go back first, so the page being left is the one
    // on screen while it validates: its prompt and the focus land on it.
    ShowTab(m_nActive);
    SetActivePage(index);
}

void CPropertySheet::OnApplyNow() {
    ApplyPages();
}

void CPropertySheet::OnHelp() {
    if (m_helpCallback) {
        m_helpCallback();
    }
}

bool CPropertySheet::ApplyPages() {
    CPropertyPage* active = GetActivePage();
    // Checking the active page is enough: any other initialised page has passed OnKillActive on
    // being left.
    if (active != nullptr && active->IsInitialised() && !active->OnKillActive()) {
        return false;
    }
    // A refusal undoes nothing: pages before it have applied, and the loop that clears the
    // modified marks is not reached.
    for (CPropertyPage* page : m_pages) {
        if (page->IsInitialised() && !page->OnApply()) {
            return false;
        }
    }
    // Like the platform's sheets: a successful apply leaves nothing pending.
    for (CPropertyPage* page : m_pages) {
        page->m_bModified = false;
    }
    UpdateApplyButton();
    return true;
}

void CPropertySheet::InitialisePage(int index) {
    CPropertyPage* page = GetPage(index);
    if (page == nullptr || page->IsInitialised()) {
        return;
    }
    // Set before the call, so that coming back here from within OnInitDialog does not initialise
    // the page twice.
    page->m_bInitialised = true;
    page->OnInitDialog();
}

void CPropertySheet::ShowTab(int index) {
    // setCurrentIndex emits currentChanged before it returns; the flag keeps OnTabChanged from
    // validating and switching again.
    m_bShowingTab = true;
    m_pTabs->setCurrentIndex(index);
    m_bShowingTab = false;
}

void CPropertySheet::UpdateApplyButton() {
    bool anyModified = false;
    for (CPropertyPage* page : m_pages) {
        anyModified = anyModified || (page->IsModified());
    }
    m_pApplyButton->setEnabled(anyModified);
}

void CPropertySheet::RemovePage(CPropertyPage& page) {
    const auto found = std::find(m_pages.begin(), m_pages.end(), &page);
    if (found == m_pages.end()) {
        return;
    }
    const int index = static_cast<int>(found - m_pages.begin());
    // Removing the current tab also emits currentChanged, at a moment when m_pages still holds the
    // page and no longer matches the tabs.
    m_bShowingTab = true;
    m_pTabs->removeTab(index);
    m_bShowingTab = false;
    m_pages.erase(found);
    // Keeps the index on the same page when an earlier one goes, and moves it to the new last page
    // when the active last one goes. With three pages and 2 active, removing page 0 or page 2
    // gives 1; removing the only page gives -1.
    if (index < m_nActive || m_nActive == GetPageCount()) {
        --m_nActive;
    }
    if (m_nActive >= 0) {
        ShowTab(m_nActive);
    }
    UpdateApplyButton();
}
