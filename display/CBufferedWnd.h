#pragma once

#include "display/CSurface.h"

#include <QWidget>

/// Base of the custom-painted windows: a paint pass composes the whole image in the core and
/// hands it to the screen in one transfer, so no partial picture is ever visible. Zoomed, the
/// window grows by the zoom and its picture is drawn for the device pixels by the core.
class CBufferedWnd : public QWidget {
    Q_OBJECT

public:
    explicit CBufferedWnd(QWidget* parent = nullptr);

    /// The zoom in percent (100 draws the picture as it is); the window takes the size of its
    /// picture at that zoom.
    virtual void SetZoom(int percent);
    int Zoom() const { return m_nZoom; }

protected:
    /// The size of the window at 100 %.
    virtual QSize BaseSize() const = 0;
    /// picture on cx × cy device pixels; the blocks of ZoomBlocks unless a window has its own.
    virtual CSurface ZoomForDevice(const CSurface& picture, int cx, int cy) const;
    /// Draws image at (0, 0) with one drawImage; at 100 % scaled screens enlarge its pixels as
    /// blocks, zoomed it is drawn pixel for pixel at the device's resolution.
    void PaintImage(const CSurface& image);
    /// The pixel of the 100 % picture under a point of the window.
    QPoint PicturePoint(QPointF position) const;

private:
    QSize DeviceSize() const;

    int m_nZoom = 100;
};
