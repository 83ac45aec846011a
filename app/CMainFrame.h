#pragma once

#include "app/CStatusMessagePane.h"

#include <QMainWindow>

#include <map>
#include <memory>

class CKeyMapMenu;
class CWindowZoom;
class CZoomMenu;
class CSettings;
class IMidiInputSystem;
class IMidiSystem;
class CDulcoraView;
class CHelpLauncher;
class QAction;
class QLabel;
class QStatusBar;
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
    CKeyMapMenu* KeyMapMenu() const { return m_pKeyMapMenu; }
    CZoomMenu* ZoomMenu() const { return m_pZoomMenu; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    CStatusMessagePane* MessagePane() const { return m_pMessagePane; }
    QLabel* OctavePane() const { return m_pOctavePane; }
    QLabel* VelocityPane() const { return m_pVelocityPane; }
    QLabel* SustainPane() const { return m_pSustainPane; }
    QLabel* RoutingPane() const { return m_pRoutingPane; }
    bool IsTopMost() const { return m_bTopMost != 0; }

    void OnAlwaysOnTop();
    void OnHelp();

    /// The help page of a program in programFolder: beside it, then in its share folder; empty
    /// when there is none.
    static QString FindHelpFile(const QString& programFolder);
    /// Replaces the folder the help page is looked for from, the program's own (tests).
    void SetProgramFolder(const QString& folder) { m_strProgramFolder = folder; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateShowPcKeys(const CSettings& settings);
    /// The panes of the way of playing, left of the lock indicators.
    void CreatePlayingPanes(QStatusBar* bar);
    void ShowPlayingState();
    QAction* AddCommand(QMenu* menu, int command, const QString& text, const QString& prompt);
    void FitToView();
    void ShowDeviceStatus(const QString& text, const QString& whole);
    // The text is selectable, so that a path can be copied.
    void ShowHelpFailure(const QString& text);
    void ShowOctaveShift(int octaves);
    // The capture is offered while a phrase is kept and nothing records or plays.
    void EnableTakePhrase();

    int m_bTopMost = 0;
    bool m_bTransportRunning = false;
    QToolBar* m_wndToolBar = nullptr;
    CStatusMessagePane* m_pMessagePane = nullptr;
    QLabel* m_pOctavePane = nullptr;
    QLabel* m_pVelocityPane = nullptr;
    QLabel* m_pSustainPane = nullptr;
    QLabel* m_pRoutingPane = nullptr;
    CDulcoraView* m_pView = nullptr;
    CKeyMapMenu* m_pKeyMapMenu = nullptr;
    CZoomMenu* m_pZoomMenu = nullptr;
    // Gone before the window's widgets, which it gives back their fonts at 100 %.
    std::unique_ptr<CWindowZoom> m_pWindowZoom;
    std::map<int, QAction*> m_actions;
    QString m_strProgramFolder;
    CHelpLauncher* m_pHelpLauncher;
};
