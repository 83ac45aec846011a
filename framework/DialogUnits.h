#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

/// Converts the dialog units of Dulcora's fixed layouts to pixels. The base units are those of
/// a 9-point dialog font at 96 dpi, 7 × 12 pixels: a horizontal unit is a quarter of the width
/// and a vertical unit an eighth of the height. Each coordinate and extent is converted on its
/// own and rounded to nearest, halves away from zero. A zoom enlarges the base units with the
/// window's fonts.
namespace DialogUnits {

/// The zoom in percent of the layouts made from now on; 100 at the start.
void SetZoom(int percent);
int Zoom();
/// A length given in pixels at 100 % at the zoom, rounded to nearest.
int ZoomPixels(int pixels);

int ToPixelsX(int x);
int ToPixelsY(int y);
QPoint ToPixels(QPoint point);
QSize ToPixels(QSize size);
QRect ToPixels(QRect rect);

} // namespace DialogUnits
