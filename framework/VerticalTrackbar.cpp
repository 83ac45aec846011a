/*
 * Builds a QSlider turned upside down from Qt's vertical default, which has its minimum at the
 * bottom.
 */
#include "framework/VerticalTrackbar.h"

#include <QSlider>

#include <algorithm>

QSlider* CreateVerticalTrackbar(int min, int max, QWidget* parent) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setRange(min, max);
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setSingleStep(1);
    // A range of 0 to 127 gives 25; a span under 5 would give 0, hence the floor of 1.
    slider->setPageStep(std::max(1, (max - min) / 5));
    return slider;
}
