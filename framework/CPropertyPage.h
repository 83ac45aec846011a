#pragma once

#include <QWidget>

class CDataExchange;
class CPropertySheet;

/// One tab of a CPropertySheet. The sheet initialises a page the first time its tab is shown,
/// validates it when it is left, and applies every initialised page on OK and Apply.
class CPropertyPage : public QWidget {
    Q_OBJECT

public:
    /// `caption` is the text of the page's tab.
    explicit CPropertyPage(const QString& caption, QWidget* parent = nullptr);
    ~CPropertyPage() override;
    CPropertyPage(const CPropertyPage&) = delete;
    CPropertyPage& operator=(const CPropertyPage&) = delete;

    /// Runs once per opening of the sheet, when the tab is first shown. By default it transfers
    /// the fields to the controls.
    virtual void OnInitDialog();
    /// Runs when the page is left for another tab and before OK and Apply; false keeps the
    /// sheet on this page. By default it takes in and validates the fields.
    virtual bool OnKillActive();
    /// Runs on OK and Apply for every initialised page, in page order; false stops the
    /// applying there and keeps the sheet open.
    virtual bool OnApply();

    /// The sheet's Apply button is enabled while any of its pages is marked modified.
    void SetModified(bool bChanged = true);
    bool IsModified() const { return m_bModified; }
    /// Whether OnInitDialog has run in this opening of the sheet.
    bool IsInitialised() const { return m_bInitialised; }

    /// true: controls → fields with validation; false: fields → controls. false when a field
    /// failed (its prompt has been shown).
    bool UpdateData(bool bSaveAndValidate = true);

protected:
    /// Binds the page's controls to its fields; empty by default.
    virtual void DoDataExchange(CDataExchange& dx);

private:
    friend class CPropertySheet;

    CPropertySheet* m_pSheet = nullptr;
    bool m_bModified = false;
    bool m_bInitialised = false;
};
