/*
 * Checks how pictures are enlarged to a window's size, first the mapping between source and target
 * pixels along one axis, then whole pictures built from the keyboard bitmap and from a composed
 * LCD page. The tests take target sizes from one rounding helper and compare sets of colours to
 * show that scaling neither blends nor drops any. Whole factors must give exact pixel replication,
 * while fractional ones are held to looser rules that differ between keyboard and LCD.
 */
#include "display/ZoomedPictures.h"
#include "display/CLcdPage.h"
#include "display/CPixelMap.h"
#include "display/KeyPictures.h"
#include "settings/CSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The keyboard window's width and the LCD's, and the factors of the five sizes on a plain and
// a doubled screen.
constexpr int kLengths[] = {469, 230, 80, 44, 7};
constexpr double kFactors[] = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0};

// Halves round away from zero, so 7 at 1.5 is 10.5 and becomes 11.
int Zoomed(int length, double factor) {
    return static_cast<int>(std::lround(length * factor));
}

// Exact comparison is enough here, since the factors used are multiples of one half and have exact
// binary values.
bool IsWhole(double factor) {
    return factor == std::floor(factor);
}

std::set<uint32_t> ColoursOf(const CSurface& picture) {
    std::set<uint32_t> colours;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            colours.insert(picture.Pixel(x, y));
        }
    }
    return colours;
}

// A real LCD page with text on every row, on the green backlight.
constexpr uint32_t kGreen = 0x1EDCB4;
CSurface LcdPicture() {
    CSettings settings;
    CLcdPage page(settings);
    return page.Compose(kGreen);
}

} // namespace

// The blocks must tile the target without gap or overlap: 7 pixels stretched to 11 give four
// blocks of two and three of one.
TEST(CPixelMap, EveryTargetPixelShowsTheSourcePixelWhoseBlockHoldsIt) {
    for (int length : kLengths) {
        for (double factor : kFactors) {
            const CPixelMap map(length, Zoomed(length, factor));
            SCOPED_TRACE(testing::Message() << length << " at " << factor);
            EXPECT_EQ(map.Start(0), 0);
            EXPECT_EQ(map.Start(length), map.Target());
            for (int s = 0; s < length; ++s) {
                const int width = map.Start(s + 1) - map.Start(s);
                // Blocks differ by one pixel at most; a whole factor makes them all equal.
                EXPECT_GE(width, static_cast<int>(std::floor(factor))) << s;
                EXPECT_LE(width, static_cast<int>(std::ceil(factor))) << s;
            }
            for (int t = 0; t < map.Target(); ++t) {
                const int s = map.SourceOf(t);
                // The range is half-open, so a target pixel on a boundary belongs to the block
                // that starts there.
                ASSERT_TRUE(map.Start(s) <= t && t < map.Start(s + 1)) << t << " -> " << s;
            }
            // A press just outside the window still names its edge pixel.
            EXPECT_EQ(map.SourceOf(-1), 0);
            EXPECT_EQ(map.SourceOf(map.Target()), length - 1);
        }
    }
}

TEST(ZoomBlocks, WholeFactorsScaleByNearestNeighbourAndOthersMixNoColour) {
    const CSurface keys = MakeKeyboardBitmap();
    const std::set<uint32_t> colours = ColoursOf(keys);
    for (double factor : kFactors) {
        SCOPED_TRACE(factor);
        const CSurface zoomed =
            ZoomBlocks(keys, Zoomed(keys.Width(), factor), Zoomed(keys.Height(), factor));
        ASSERT_EQ(zoomed.Width(), Zoomed(keys.Width(), factor));
        ASSERT_EQ(zoomed.Height(), Zoomed(keys.Height(), factor));
        // Set equality works both ways: a blended colour would add an entry, and a source colour
        // lost in scaling would remove one.
        EXPECT_EQ(ColoursOf(zoomed), colours);
        if (IsWhole(factor)) {
            const int k = static_cast<int>(factor);
            for (int y = 0; y < zoomed.Height(); ++y) {
                for (int x = 0; x < zoomed.Width(); ++x) {
                    // Integer division gives the source pixel: at factor 3, target columns 3 to 5
                    // all show source column 1.
                    ASSERT_EQ(zoomed.Pixel(x, y), keys.Pixel(x / k, y / k)) << x << "," << y;
                }
            }
        }
    }
}

TEST(ZoomLcdPage, DotsAreSquaresOfOneSizeOnAnEvenGridWithTheFrameAtTheEdges) {
    const CSurface page = LcdPicture();
    const uint32_t backlight = CSurface::FromColorRef(kGreen);
    int inkDots = 0;
    for (int y = 1; y < page.Height() - 1; ++y) {
        for (int x = 1; x < page.Width() - 1; ++x) {
            inkDots += page.Pixel(x, y) == CSurface::kBlack ? 1 : 0;
        }
    }
    // Without any ink on the page, the later count of inked pixels would say nothing about the
    // dots.
    ASSERT_GT(inkDots, 0);
    struct Case {
        double factor;
        int dot;
    };
    for (const Case c :
         {Case{1.0, 1}, Case{1.5, 1}, Case{2.0, 2}, Case{2.5, 2}, Case{3.0, 3}, Case{5.0, 5}}) {
        SCOPED_TRACE(c.factor);
        const int cx = Zoomed(page.Width(), c.factor);
        const int cy = Zoomed(page.Height(), c.factor);
        // In these cases the dot is the whole part of the factor, so 2.5 gives dots of 2 and the
        // remaining width becomes margin.
        EXPECT_EQ(LcdDotSize(page.Width(), page.Height(), cx, cy), c.dot);
        const CSurface zoomed = ZoomLcdPage(page, backlight, cx, cy);
        EXPECT_EQ(ColoursOf(zoomed), ColoursOf(page));
        if (IsWhole(c.factor)) {
            // At a whole factor the dots fill the target exactly, so plain block scaling is the
            // full answer and the margin checks below apply only to 1.5 and 2.5.
            EXPECT_EQ(zoomed, ZoomBlocks(page, cx, cy));
            continue;
        }
        // The frame is one dot thick on every side.
        for (int i = 0; i < c.dot; ++i) {
            EXPECT_EQ(zoomed.Pixel(i, cy / 2), CSurface::kBlack);
            EXPECT_EQ(zoomed.Pixel(cx - 1 - i, cy / 2), CSurface::kBlack);
            EXPECT_EQ(zoomed.Pixel(cx / 2, i), CSurface::kBlack);
            EXPECT_EQ(zoomed.Pixel(cx / 2, cy - 1 - i), CSurface::kBlack);
        }
        EXPECT_EQ(zoomed.Pixel(c.dot, c.dot), backlight);
        // Inside the frame, each dot of the page is one square at an even pitch, and nothing
        // else is inked.
        const int left = (cx - page.Width() * c.dot) / 2;
        // The dot grid is centred: a length of 230 at 2.5 has 575 pixels for 460 of dots, so it
        // starts at 57.
        const int top = (cy - page.Height() * c.dot) / 2;
        int inked = 0;
        for (int y = c.dot; y < cy - c.dot; ++y) {
            for (int x = c.dot; x < cx - c.dot; ++x) {
                inked += zoomed.Pixel(x, y) == CSurface::kBlack ? 1 : 0;
            }
        }
        // Counting catches stray ink in the margin, which the square-by-square comparison below
        // never visits.
        EXPECT_EQ(inked, inkDots * c.dot * c.dot);
        for (int y = 1; y < page.Height() - 1; ++y) {
            for (int x = 1; x < page.Width() - 1; ++x) {
                // One index walks the whole square: with a dot of 2, j = 3 is column 1 of row 1.
                for (int j = 0; j < c.dot * c.dot; ++j) {
                    ASSERT_EQ(
                        zoomed.Pixel(left + x * c.dot + j % c.dot, top + y * c.dot + j / c.dot),
                        page.Pixel(x, y))
                        << x << "," << y;
                }
            }
        }
    }
}
