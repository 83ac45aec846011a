/*
 * Converts dialog units to pixels from fixed base units and a shared zoom, with each coordinate
 * rounded on its own by ScaleRounded.
 */
#include "framework/DialogUnits.h"

namespace {

constexpr int kBaseUnitX = 7;
constexpr int kBaseUnitY = 12;

int g_zoom = 100;

// Integer rounding of value * numerator / denominator, halves away from zero.
int ScaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Integer division truncates towards zero, so a negative product is negated, rounded and
    // negated back: -1400 / 400 gives -4, as 1400 / 400 gives 4.
    const long long rounded =
        product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
    return static_cast<int>(rounded);
}

} // namespace

namespace DialogUnits {

void SetZoom(int percent) {
    g_zoom = percent;
}

int Zoom() {
    return g_zoom;
}

int ZoomPixels(int pixels) {
    return ScaleRounded(pixels, g_zoom, 100);
}

int ToPixelsX(int x) {
    // Unit and zoom go into one division, so rounding happens once: 25 units at zoom 100 are 17500
    // / 400, or 44 pixels.
    return ScaleRounded(x, kBaseUnitX * g_zoom, 4 * 100);
}

int ToPixelsY(int y) {
    return ScaleRounded(y, kBaseUnitY * g_zoom, 8 * 100);
}

QPoint ToPixels(QPoint point) {
    return {ToPixelsX(point.x()), ToPixelsY(point.y())};
}

QSize ToPixels(QSize size) {
    return {ToPixelsX(size.width()), ToPixelsY(size.height())};
}

QRect ToPixels(QRect rect) {
    return {ToPixelsX(rect.x()), ToPixelsY(rect.y()), ToPixelsX(rect.width()),
            ToPixelsY(rect.height())};
}

} // namespace DialogUnits
