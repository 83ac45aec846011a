/*
 * Checks the pixel surface and the off-screen picture by drawing small blocks and reading single
 * pixels back. Targets start in a plain colour, so an untouched pixel can be told from a drawn
 * one, and most copies take their pixels from a source with no two alike. The clipping test works
 * out each target pixel by plain arithmetic and compares that with the blit. The last test checks
 * that a picture draws between its begin and end calls and is silent outside them.
 */
#include "display/CSurface.h"
#include "display/COffscreenDC.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGrey = 0xff808080u;

// A 3 × 2 source whose pixels are all different, so a misplaced copy shows.
CSurface Source() {
    // The grey level is 0x0f + 0x10 * (3 * y + x), so a wrong pixel's value tells where it came
    // from: (1, 1) gives 0x4f.
    CSurface source(3, 2);
    source.SetPixel(0, 0, 0xff0f0f0fu);
    source.SetPixel(1, 0, 0xff1f1f1fu);
    source.SetPixel(2, 0, 0xff2f2f2fu);
    source.SetPixel(0, 1, 0xff3f3f3fu);
    source.SetPixel(1, 1, 0xff4f4f4fu);
    source.SetPixel(2, 1, 0xff5f5f5fu);
    return source;
}

} // namespace

TEST(CSurface, ColorRefBecomesRgb32) {
    EXPECT_EQ(CSurface::FromColorRef(0x0080FF), 0xffff8000u); // orange: red 255, green 128
    // A COLORREF holds blue, green and red from high byte to low, here 0x1E, 0xDC and 0xB4; the
    // surface wants red highest and an alpha of 0xff.
    EXPECT_EQ(CSurface::FromColorRef(0x1EDCB4), 0xffb4dc1eu); // green: red 180, blue 30
    EXPECT_EQ(CSurface::FromColorRef(0xFFFFFF), CSurface::kWhite);
    EXPECT_EQ(CSurface::FromColorRef(0xAB000000), CSurface::kBlack); // the top byte is no colour
}

TEST(CSurface, CopyPlacesTheSourceRectangle) {
    CSurface target(4, 3, kGrey);
    // The block ends exactly at the right and bottom edges of both surfaces (2 + 2 = 4, 1 + 2 =
    // 3), so nothing is clipped here.
    target.BitBlt(2, 1, 2, 2, Source(), 1, 0, SRCCOPY);
    EXPECT_EQ(target.Pixel(2, 1), 0xff1f1f1fu);
    EXPECT_EQ(target.Pixel(3, 1), 0xff2f2f2fu);
    EXPECT_EQ(target.Pixel(2, 2), 0xff4f4f4fu);
    EXPECT_EQ(target.Pixel(3, 2), 0xff5f5f5fu);
    EXPECT_EQ(target.Pixel(1, 1), kGrey);
    EXPECT_EQ(target.Pixel(2, 0), kGrey);
}

TEST(CSurface, AndKeepsTheTargetUnderWhiteAndBlackensUnderBlack) {
    CSurface source(2, 1);
    // Pixel 0 keeps the fill the constructor gave it, and the first check below relies on that
    // being white.
    source.SetPixel(1, 0, CSurface::kBlack);
    CSurface target(2, 1, kRed);
    target.BitBlt(0, 0, 2, 1, source, 0, 0, SRCAND);
    EXPECT_EQ(target.Pixel(0, 0), kRed);
    EXPECT_EQ(target.Pixel(1, 0), CSurface::kBlack);
}

TEST(CSurface, CopyIsClippedAtEveryEdgeOfBothSurfaces) {
    struct Case {
        int x, y, cx, cy, xSrc, ySrc;
    };
    // In turn: over the top left corner, over the bottom right, larger than both surfaces, a
    // source origin before its first pixel, and wholly off the left side.
    for (const Case c : {Case{-1, -1, 3, 2, 0, 0}, Case{3, 2, 3, 2, 0, 0}, Case{0, 0, 9, 9, 1, 1},
                         Case{0, 0, 3, 2, -2, -1}, Case{-9, 0, 3, 2, 0, 0}}) {
        CSurface target(4, 3, kGrey);
        target.BitBlt(c.x, c.y, c.cx, c.cy, Source(), c.xSrc, c.ySrc, SRCCOPY);
        const CSurface source = Source();
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // The inverse of the blit: for the block at -1,-1 target pixel (0, 0) comes from
                // source (1, 1), which is 0xff4f4f4f.
                const int sx = x - c.x + c.xSrc;
                const int sy = y - c.y + c.ySrc;
                const bool inside = x >= c.x && x < c.x + c.cx && y >= c.y && y < c.y + c.cy &&
                                    sx >= 0 && sx < 3 && sy >= 0 && sy < 2;
                // The source is read only when the pixel is inside, so sx and sy are in range by
                // then.
                EXPECT_EQ(target.Pixel(x, y), inside ? source.Pixel(sx, sy) : kGrey)
                    << "blit at " << c.x << "," << c.y << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(CSurface, FillBackgroundFramesTheColourInBlack) {
    CSurface target(5, 4, kGrey);
    // The frame lies within the 4 × 3 area, which leaves (1, 1) and (2, 1) for the colour; the
    // spare column and row must stay grey.
    target.FillBackground(4, 3, 0x0000FF);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint32_t expected = kGrey;
            if (x < 4 && y < 3) {
                const bool frame = x == 0 || x == 3 || y == 0 || y == 2;
                expected = frame ? CSurface::kBlack : kRed;
            }
            EXPECT_EQ(target.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(COffscreenDC, DrawsOnlyBetweenBeginAndEnd) {
    COffscreenDC picture(CSurface(2, 2, kRed));
    CSurface target(2, 2, kGrey);
    // The three copies aim at different pixels, so each call's effect can be checked by itself at
    // the end.
    picture.Blt(0, 0, 1, 1, 0, 0, SRCCOPY);
    picture.BeginBlt(&target);
    picture.Blt(1, 1, 1, 1, 0, 0, SRCCOPY);
    picture.EndBlt();
    picture.Blt(0, 1, 1, 1, 0, 0, SRCCOPY);
    EXPECT_EQ(target.Pixel(0, 0), kGrey);
    EXPECT_EQ(target.Pixel(1, 1), kRed);
    EXPECT_EQ(target.Pixel(0, 1), kGrey);
}
