/*
 * Enlarges pictures by copying source pixels, never blending two. ZoomBlocks stretches each axis
 * separately to fill the target, while ZoomLcdPage uses one dot size for both axes and leaves the
 * remainder as backlight.
 */
#include "display/ZoomedPictures.h"

#include "display/CPixelMap.h"

#include <algorithm>

CSurface ZoomBlocks(const CSurface& picture, int cx, int cy) {
    CSurface zoomed(cx, cy);
    // An empty picture has no pixel to copy from.
    if (picture.Width() == 0 || picture.Height() == 0) {
        return zoomed;
    }
    const CPixelMap columns(picture.Width(), cx);
    const CPixelMap rows(picture.Height(), cy);
    for (int y = 0; y < zoomed.Height(); ++y) {
        const int sourceY = rows.SourceOf(y);
        for (int x = 0; x < zoomed.Width(); ++x) {
            zoomed.SetPixel(x, y, picture.Pixel(columns.SourceOf(x), sourceY));
        }
    }
    return zoomed;
}

int LcdDotSize(int pageCx, int pageCy, int cx, int cy) {
    if (pageCx <= 0 || pageCy <= 0) {
        return 1;
    }
    return std::max(1, std::min(cx / pageCx, cy / pageCy));
}

CSurface ZoomLcdPage(const CSurface& page, uint32_t backlight, int cx, int cy) {
    const int dot = LcdDotSize(page.Width(), page.Height(), cx, cy);
    CSurface zoomed(cx, cy, CSurface::kBlack);
    zoomed.Fill(dot, dot, cx - 2 * dot, cy - 2 * dot, backlight);
    // The remainder is split between both sides: a 100 × 32 page on 250 × 100 gets dots of min(2,
    // 3) = 2, so left is (250 - 200) / 2 = 25 and top is (100 - 64) / 2 = 18.
    const int left = (cx - page.Width() * dot) / 2;
    const int top = (cy - page.Height() * dot) / 2;
    // The frame is drawn along the edges above; inside it, each dot of the page.
    for (int y = 1; y < page.Height() - 1; ++y) {
        for (int x = 1; x < page.Width() - 1; ++x) {
            zoomed.Fill(left + x * dot, top + y * dot, dot, dot, page.Pixel(x, y));
        }
    }
    return zoomed;
}
