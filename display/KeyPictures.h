#pragma once

#include "display/CSurface.h"

#include <cstdint>

/// Pure red, the mark of a key that is down.
inline constexpr uint32_t kKeyMarkRed = 0xffff0000u;
/// Pure blue, the bar along the foot of the first key of a split's upper part.
inline constexpr uint32_t kSplitMarkBlue = 0xff0000ffu;

/// The four key pictures side by side, 44 × 48: white key up (columns 0-12) and down (13-25),
/// black key up (26-34) and down (35-43). A down picture is its up picture plus a red 7 × 7
/// square.
CSurface MakeKeyboardBitmap();
