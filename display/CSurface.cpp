/*
 * Stores pixels in one row-by-row array and clips each fill and copy before touching it, since
 * Index checks nothing.
 */
#include "display/CSurface.h"

#include <algorithm>

// Negative sizes become 0. The array is sized from the clamped members, which works because they
// are declared before it.
CSurface::CSurface(int cx, int cy, uint32_t pixel)
    : m_nWidth(std::max(cx, 0)), m_nHeight(std::max(cy, 0)),
      m_pixels(static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight), pixel) {}

void CSurface::Fill(int x, int y, int cx, int cy, uint32_t pixel) {
    const int left = std::max(x, 0);
    const int right = std::min(x + cx, m_nWidth);
    const int top = std::max(y, 0);
    const int bottom = std::min(y + cy, m_nHeight);
    for (int row = top; row < bottom; ++row) {
        for (int col = left; col < right; ++col) {
            m_pixels[Index(col, row)] = pixel;
        }
    }
}

void CSurface::BitBlt(int x, int y, int cx, int cy, const CSurface& source, int xSrc, int ySrc,
                      RasterOp rop) {
    // Clip the rectangle against both surfaces at once, so target and source stay aligned.
    const int skipLeft = std::max({0, -x, -xSrc});
    const int skipTop = std::max({0, -y, -ySrc});
    // These are end offsets, not counts: with x = -3 and cx = 10, columns 3 to 9 are copied.
    const int width = std::min({cx, m_nWidth - x, source.m_nWidth - xSrc});
    const int height = std::min({cy, m_nHeight - y, source.m_nHeight - ySrc});
    for (int row = skipTop; row < height; ++row) {
        for (int col = skipLeft; col < width; ++col) {
            const uint32_t pixel = source.m_pixels[source.Index(xSrc + col, ySrc + row)];
            uint32_t& target = m_pixels[Index(x + col, y + row)];
            target = rop == SRCAND ? target & pixel : pixel;
        }
    }
}

void CSurface::FillBackground(int cx, int cy, uint32_t color) {
    // Black goes down first and the colour covers all but the outermost pixels; a side of 2 or
    // less stays wholly black.
    Fill(0, 0, cx, cy, kBlack);
    Fill(1, 1, cx - 2, cy - 2, FromColorRef(color));
}
