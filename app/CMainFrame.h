#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

class CSettings;
class IMidiInputSystem;
class IMidiSystem;
class CDulcoraView;
class QAction;
class QLabel;
class QToolBar;

/// The fixed-size main window: menu, tool bar and status bar around the performance view.
/// It adds the always-on-top and help commands; every other command goes to the view.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    /// Without `inputSystem` the MIDI input lists no port.
    CMainFrame(CSettings& settings, IMidiSystem& midiSystem, QWidget* parent = nullptr,
               IMidiInputSystem* inputSystem = nullptr);
    ~CMainFrame() override;

    /// The action of a menu or tool-bar command, by its command number.
    QAction* Action(int command) const;
    CDulcoraView* View() const { return m_pView; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    QLabel* MessagePane() const { return m_pMessagePane; }
    bool IsTopMost() const { return m_bTopMost != 0; }

    void OnAlwaysOnTop();
    void OnHelp();

    /// Where the help page is looked for: beside the program, then in its share folder.
    static QString FindHelpFile();
    /// Replaces the way a help page is opened (tests); it returns whether it could be opened.
    void SetHelpOpener(std::function<bool(const QString&)> opener);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    QAction* AddCommand(QMenu* menu, int command, const QString& text, const QString& prompt);
    void FitToView();
    void ShowDeviceStatus(const QString& text);

    int m_bTopMost = 0;
    QToolBar* m_wndToolBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    CDulcoraView* m_pView = nullptr;
    std::map<int, QAction*> m_actions;
    std::function<bool(const QString&)> m_helpOpener;
};
