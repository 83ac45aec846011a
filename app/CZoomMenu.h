#pragma once

#include <QObject>

class CSettings;
class CWindowZoom;
class QAction;
class QMenu;
class QWidget;

/// The 表示 submenu サイズ: the five sizes of the window, the one in use checked, those too
/// large for the screen disabled with the reason in their status tip; Ctrl++ and Ctrl+− step
/// through them. A size is saved at once; at the start the saved one comes back, or the largest
/// that fits.
class CZoomMenu : public QObject {
    Q_OBJECT
public:
    /// Adds the submenu at the end of viewMenu and its keys to window, and draws the window at
    /// the saved size.
    CZoomMenu(QMenu& viewMenu, QWidget& window, CSettings& settings, CWindowZoom& zoom);

    QMenu* Menu() const { return m_pMenu; }
    /// The item of a size in percent; null for any other.
    QAction* Item(int percent) const;
    QAction* ZoomIn() const { return m_pZoomIn; }
    QAction* ZoomOut() const { return m_pZoomOut; }

    /// A `Zoom` value that is one of the sizes, or 100.
    static int ValidZoom(int percent);

protected:
    /// Shows the reason of a disabled size as the pointer rests on it, which Qt does only for
    /// enabled items.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int percent);
    /// Chooses the next size up (+1) or down (-1), where there is one and it fits.
    void Step(int direction);
    /// Checks the size in use and enables those that fit the screen now.
    void ShowSizes();
    void Save();

    QWidget& m_window;
    CSettings& m_settings;
    CWindowZoom& m_zoom;
    QMenu* m_pMenu = nullptr;
    QAction* m_pZoomIn = nullptr;
    QAction* m_pZoomOut = nullptr;
};
