/*
 * Sizes a window by its zoom, paints a finished picture into it and turns window points back into
 * picture pixels. At 100 % both painting and lookup work in logical pixels. At other zooms both go
 * through CPixelMap over the same BaseSize and DeviceSize, so a click finds the pixel that was
 * drawn under it.
 */
#include "display/CBufferedWnd.h"

#include "display/CPixelMap.h"
#include "display/ZoomedPictures.h"

#include <QImage>
#include <QPainter>

#include <cmath>

CBufferedWnd::CBufferedWnd(QWidget* parent) : QWidget(parent) {
    // Keys and display are played with the PC keyboard through the view, never focused.
    setFocusPolicy(Qt::NoFocus);
}

void CBufferedWnd::SetZoom(int percent) {
    m_nZoom = percent;
    const QSize base = BaseSize();
    // Rounds to the nearest whole pixel: a base width of 333 at 150 % is 499.5 and becomes 500.
    setFixedSize(static_cast<int>(std::lround(base.width() * percent / 100.0)),
                 static_cast<int>(std::lround(base.height() * percent / 100.0)));
    update();
}

CSurface CBufferedWnd::ZoomForDevice(const CSurface& picture, int cx, int cy) const {
    return ZoomBlocks(picture, cx, cy);
}

QSize CBufferedWnd::DeviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(height() * ratio))};
}

void CBufferedWnd::PaintImage(const CSurface& image) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_nZoom == 100) {
        // The surface already holds Format_RGB32 pixels: wrap them, no copy and no conversion.
        const QImage frame(reinterpret_cast<const uchar*>(image.Bits()), image.Width(),
                           image.Height(), static_cast<qsizetype>(image.Width()) * 4,
                           QImage::Format_RGB32);
        painter.drawImage(QPoint(0, 0), frame);
        return;
    }
    // The picture may be narrower than the window: it keeps its share of the device pixels.
    const QSize base = BaseSize();
    const QSize device = DeviceSize();
    const CSurface zoomed =
        ZoomForDevice(image, CPixelMap(base.width(), device.width()).Start(image.Width()),
                      CPixelMap(base.height(), device.height()).Start(image.Height()));
    // The image borrows the pixels of `zoomed`, which therefore has to live until drawImage has
    // returned.
    QImage frame(reinterpret_cast<const uchar*>(zoomed.Bits()), zoomed.Width(), zoomed.Height(),
                 static_cast<qsizetype>(zoomed.Width()) * 4, QImage::Format_RGB32);
    // Tells Qt that these are device pixels: at a ratio of 2, 800 of them cover 400 logical ones.
    // Without it the picture would be enlarged a second time.
    frame.setDevicePixelRatio(devicePixelRatioF());
    painter.drawImage(QPoint(0, 0), frame);
}

QPoint CBufferedWnd::PicturePoint(QPointF position) const {
    if (m_nZoom == 100) {
        // floor keeps a point just outside the picture outside: -0.5 becomes -1, where a plain
        // cast would give 0.
        return {static_cast<int>(std::floor(position.x())),
                static_cast<int>(std::floor(position.y()))};
    }
    const QSize base = BaseSize();
    const QSize device = DeviceSize();
    const qreal ratio = devicePixelRatioF();
    // The position is in logical pixels: 10.5 at a ratio of 1.5 is 15.75, which lies in device
    // pixel 15.
    const int x = static_cast<int>(std::floor(position.x() * ratio));
    const int y = static_cast<int>(std::floor(position.y() * ratio));
    return {CPixelMap(base.width(), device.width()).SourceOf(x),
            CPixelMap(base.height(), device.height()).SourceOf(y)};
}
