#pragma once

class QSlider;
class QWidget;

/// A vertical trackbar without tick marks whose position `min` is at the top, as the platform's
/// trackbars have it; callers that want the top to be the highest value store value XOR the
/// range's mask. The wheel and the arrow keys move the thumb the way they point, and a click
/// in the groove moves it by a fifth of the range.
QSlider* CreateVerticalTrackbar(int min, int max, QWidget* parent);
