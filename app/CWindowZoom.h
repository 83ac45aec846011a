#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QMainWindow;
class QToolBar;
class QWidget;

/// Draws the main window at a zoom, on top of the desktop's own scale: the fonts of the menus,
/// bars and message boxes, the panel's controls at their places, the keyboard and the LCD, the
/// tool bar's pictures and the status bar's panes. Dialogs made afterwards take the zoom from
/// DialogUnits and DialogFonts. Everything is scaled from its place at 100 %, taken as the
/// window is built.
class CWindowZoom : public QObject {
    Q_OBJECT
public:
    /// The sizes there are, in percent, smallest first.
    static constexpr int kZooms[] = {100, 150, 200, 250, 300};

    /// `fit` gives the window the size its contents ask for.
    CWindowZoom(QMainWindow& frame, QWidget& view, QToolBar& toolBar, std::function<void()> fit);
    /// The dialogs and message boxes of a next window start at 100 % again.
    ~CWindowZoom() override;

    int Zoom() const { return m_nZoom; }
    /// Whether the window at `percent` fits in the available geometry of its screen.
    bool Fits(int percent) const;
    /// Redraws the window at `percent`, keeping its top-left corner where it stays on screen.
    void Apply(int percent);

private:
    struct Place {
        QPointer<QWidget> widget;
        QRect geometry;
        QSize minimum;
        QSize maximum;
    };

    void ZoomView(int percent);
    void ZoomToolBar(int percent);
    void ZoomStatusPanes(const QFont& font);
    void KeepOnScreen(QPoint topLeft);

    QMainWindow& m_frame;
    QWidget& m_view;
    QToolBar& m_toolBar;
    std::function<void()> m_fit;
    int m_nZoom = 100;
    QFont m_appFont;
    QSize m_viewSize;
    std::vector<Place> m_places;
};
