#pragma once

#include <QDialog>

#include <functional>
#include <vector>

class CPropertyPage;
class QPushButton;
class QTabWidget;

/// A tabbed dialog of CPropertyPage with the buttons OK, キャンセル, 適用(&A) and ヘルプ. The
/// first page is active when the sheet opens and is initialised just before it is shown; any
/// other page when its tab is first chosen. Leaving a tab, OK and Apply validate the active
/// page; OK and Apply then apply every initialised page in page order, and OK closes the sheet
/// (exec() gives Accepted). Cancel, Esc and the close box close it without applying (Rejected).
class CPropertySheet : public QDialog {
    Q_OBJECT

public:
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr);
    /// The pages are not owned: the sheet and its pages may be destroyed in either order.
    ~CPropertySheet() override;
    CPropertySheet(const CPropertySheet&) = delete;
    CPropertySheet& operator=(const CPropertySheet&) = delete;

    void AddPage(CPropertyPage& page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_nActive; }
    CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
    /// Leaves the active page as a click on the tab does: false when the page fails its
    /// validation (and stays active) or the index names no page.
    bool SetActivePage(int index);

    /// Run by the ヘルプ button; without one the button is disabled.
    void SetHelpCallback(std::function<void()> callback);

    void setVisible(bool visible) override;

public slots:
    /// The OK button and Enter: closes only when the pages validate and apply.
    void accept() override;

private:
    friend class CPropertyPage;

    void OnTabChanged(int index);
    void OnApplyNow();
    void OnHelp();
    bool ApplyPages();
    void InitialisePage(int index);
    void ShowTab(int index);
    void UpdateApplyButton();
    void RemovePage(CPropertyPage& page);

    QTabWidget* m_pTabs;
    QPushButton* m_pApplyButton;
    QPushButton* m_pHelpButton;
    std::vector<CPropertyPage*> m_pages;
    std::function<void()> m_helpCallback;
    int m_nActive = -1;
    bool m_bShowingTab = false;
};
