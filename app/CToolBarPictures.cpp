/*
 * Paints the tool-bar pictures in code, one function for each, in the pixel coordinates of the
 * unzoomed size. The plain Draw picks the function and gives it a fresh painter on a transparent
 * pixmap, so a function may change pen, brush or hints without restoring them. The zooming Draw
 * takes that result and enlarges it to the size for the zoom and the screen's pixel ratio.
 */
#include "app/CToolBarPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>

namespace {

const QColor kInk(32, 32, 32);

// With a one-pixel pen the outline reaches one pixel past the given size: 13 by 12 from (1, 1)
// covers x 1 to 14 and y 1 to 13.
void DrawSave(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(QColor(40, 80, 160));
    p.drawRect(1, 1, 13, 12);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(4, 8, 7, 5);
}

void DrawOpen(QPainter& p) {
    p.setPen(kInk);
    // The back of the folder with its tab, then the front flap opened towards the viewer.
    p.setBrush(QColor(200, 160, 50));
    p.drawPolygon(QPolygon(
        {QPoint(1, 3), QPoint(5, 3), QPoint(6, 4), QPoint(12, 4), QPoint(12, 12), QPoint(1, 12)}));
    p.setBrush(QColor(245, 210, 90));
    p.drawPolygon(QPolygon({QPoint(1, 12), QPoint(4, 7), QPoint(15, 7), QPoint(12, 12)}));
}

void DrawTakePhrase(QPainter& p) {
    // A note that goes down into a tray: what was played is taken in.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kInk);
    p.setBrush(QColor(200, 200, 200));
    p.drawPolygon(QPolygon({QPoint(1, 9), QPoint(4, 9), QPoint(5, 11), QPoint(10, 11),
                            QPoint(11, 9), QPoint(14, 9), QPoint(14, 14), QPoint(1, 14)}));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QRectF(3.5, 4.5, 5.5, 4));
    // The thicker pen is for the stem and flag alone, so it is set after the tray and the head are
    // drawn.
    p.setPen(QPen(kInk, 1.5));
    p.drawLine(QPointF(8.5, 6.5), QPointF(8.5, 0.5));
    p.drawLine(QPointF(8.5, 0.75), QPointF(12, 3));
}

void DrawRecord(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(120, 0, 0));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QRectF(2.5, 2, 10, 10));
}

void DrawPlay(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(QColor(30, 150, 50));
    p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(12, 7), QPoint(4, 12)}));
}

void DrawStop(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(3, 3, 9, 8);
}

void DrawAllSoundOff(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(QColor(230, 190, 60));
    p.drawPolygon(QPolygon(
        {QPoint(1, 5), QPoint(4, 5), QPoint(8, 1), QPoint(8, 13), QPoint(4, 9), QPoint(1, 9)}));
    p.setPen(QPen(QColor(200, 0, 0), 1.5));
    p.drawLine(10, 4, 14, 10);
    p.drawLine(14, 4, 10, 10);
}

void DrawSettings(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 2));
    // Four bars through the centre, 45 degrees apart, make the eight teeth. Save and restore keep
    // each turn from adding to the one before.
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(7.5, 7);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(-6, 0), QPointF(6, 0));
        p.restore();
    }
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(160, 160, 170));
    // Drawn over the bars, which reach 6 from the centre: the disc of radius 4 hides their
    // crossing and leaves about 2 of each end as a tooth.
    p.drawEllipse(QPointF(7.5, 7), 4, 4);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(7.5, 7), 1.5, 1.5);
}

void DrawAlwaysOnTop(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(5, 5, 9, 8);
    // Painted second so that it covers the corner of the white window and looks in front of it.
    p.setBrush(QColor(60, 110, 200));
    p.drawRect(1, 1, 9, 8);
}

void DrawHelp(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kInk);
    p.setBrush(QColor(250, 230, 120));
    p.drawEllipse(QRectF(1, 0.5, 13, 13));
    QFont font = p.font();
    // A size in pixels, not points, keeps the question mark fitting its circle whatever the
    // screen's resolution.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(1, 0, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
}

} // namespace

QPixmap CToolBarPictures::Draw(Picture picture) {
    QPixmap pixmap(kWidth, kHeight);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    switch (picture) {
    case kSave:
        DrawSave(painter);
        break;
    case kRecord:
        DrawRecord(painter);
        break;
    case kPlay:
        DrawPlay(painter);
        break;
    case kStop:
        DrawStop(painter);
        break;
    case kAllSoundOff:
        DrawAllSoundOff(painter);
        break;
    case kSettings:
        DrawSettings(painter);
        break;
    case kAlwaysOnTop:
        DrawAlwaysOnTop(painter);
        break;
    case kHelp:
        DrawHelp(painter);
        break;
    case kOpen:
        DrawOpen(painter);
        break;
    case kTakePhrase:
        DrawTakePhrase(painter);
        break;
    }
    return pixmap;
}

// Rounds to the nearest pixel, halves upwards: a side of 15 at 150 % is 22.5 and gives 23.
QSize CToolBarPictures::Size(int percent) {
    return {static_cast<int>(std::lround(kWidth * percent / 100.0)),
            static_cast<int>(std::lround(kHeight * percent / 100.0))};
}

QPixmap CToolBarPictures::Draw(Picture picture, int percent, qreal ratio) {
    // The zoomed size is rounded before the ratio applies: a side of 23 at ratio 2 takes 46 device
    // pixels, not the 45 of 22.5 doubled.
    const QSize size = Size(percent) * ratio;
    QPixmap zoomed = QPixmap::fromImage(
        Draw(picture).toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // Without this the picture would be laid out in device pixels and appear twice too large at
    // ratio 2.
    zoomed.setDevicePixelRatio(ratio);
    return zoomed;
}
