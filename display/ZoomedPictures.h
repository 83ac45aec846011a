#pragma once

#include "display/CSurface.h"

#include <cstdint>

/// The pictures of the windows drawn for the device pixels of a zoomed window, without
/// smoothing: every pixel of the result holds a colour of the picture.

/// picture on cx × cy pixels, each of its pixels a block placed by a CPixelMap per axis; a
/// whole ratio is the picture scaled by nearest neighbour.
CSurface ZoomBlocks(const CSurface& picture, int cx, int cy);

/// The side of the square dots of an LCD page of pageCx × pageCy drawn on cx × cy: the largest
/// whole size at which the page still fits, at least 1.
int LcdDotSize(int pageCx, int pageCy, int cx, int cy);

/// The LCD page (a one-pixel black frame round the backlight, with the glyphs' dots inside) on
/// cx × cy: the dots squares of LcdDotSize, the page centred on the backlight `backlight` (a
/// pixel), the frame as thick as a dot along the edges. A whole ratio is the page scaled by
/// nearest neighbour.
CSurface ZoomLcdPage(const CSurface& page, uint32_t backlight, int cx, int cy);
