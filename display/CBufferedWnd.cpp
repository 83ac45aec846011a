#include "display/CBufferedWnd.h"

#include <QImage>
#include <QPainter>

CBufferedWnd::CBufferedWnd(QWidget* parent) : QWidget(parent) {
    // Keys and display are played with the PC keyboard through the view, never focused.
    setFocusPolicy(Qt::NoFocus);
}

void CBufferedWnd::PaintImage(const CSurface& image) {
    // The surface already holds Format_RGB32 pixels: wrap them, no copy and no conversion.
    const QImage frame(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(),
                       static_cast<qsizetype>(image.Width()) * 4, QImage::Format_RGB32);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(0, 0), frame);
}
