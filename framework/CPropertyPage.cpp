/*
 * Supplies a page's default behaviour: both transfer directions run through the one
 * DoDataExchange, and a change of the modified mark is passed on to the sheet, if the page is in
 * one.
 */
#include "framework/CPropertyPage.h"

#include "framework/CDataExchange.h"
#include "framework/CPropertySheet.h"

CPropertyPage::CPropertyPage(const QString& caption, QWidget* parent) : QWidget(parent) {
    setWindowTitle(caption);
}

CPropertyPage::~CPropertyPage() {
    // A sheet destroyed before its page has set this to null, so a dead sheet is not called.
    if (m_pSheet != nullptr) {
        m_pSheet->RemovePage(*this);
    }
}

void CPropertyPage::OnInitDialog() {
    UpdateData(false);
}

bool CPropertyPage::OnKillActive() {
    return UpdateData(true);
}

bool CPropertyPage::OnApply() {
    return true;
}

void CPropertyPage::SetModified(bool bChanged) {
    m_bModified = bChanged;
    if (m_pSheet != nullptr) {
        m_pSheet->UpdateApplyButton();
    }
}

bool CPropertyPage::UpdateData(bool bSaveAndValidate) {
    CDataExchange dx(bSaveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CPropertyPage::DoDataExchange(CDataExchange& /*dx*/) {}
