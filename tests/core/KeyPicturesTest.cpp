/*
 * Checks the bitmap that holds the keyboard's key pictures side by side. The up pictures are
 * compared with plain rules for frame and filling. The down pictures are compared with the up
 * pictures of the same bitmap, so a fault in both would show in the first test.
 */
#include "display/KeyPictures.h"

#include <gtest/gtest.h>

namespace {

struct Square {
    int left, top;
};

// The far edges are exclusive: a mark at 3,38 covers columns 3 to 9 and rows 38 to 44.
bool InSquare(Square s, int x, int y) {
    return x >= s.left && x < s.left + 7 && y >= s.top && y < s.top + 7;
}

} // namespace

TEST(KeyPictures, UpPicturesAreFramedWhiteAndSolidBlack) {
    const CSurface bitmap = MakeKeyboardBitmap();
    ASSERT_EQ(bitmap.Width(), 44);
    ASSERT_EQ(bitmap.Height(), 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 13; ++x) {
            const bool frame = x == 0 || x == 12 || y == 0 || y == 47;
            EXPECT_EQ(bitmap.Pixel(x, y), frame ? CSurface::kBlack : CSurface::kWhite)
                << x << "," << y;
        }
    }
    for (int y = 0; y < 27; ++y) {
        for (int x = 26; x < 35; ++x) {
            EXPECT_EQ(bitmap.Pixel(x, y), CSurface::kBlack) << x << "," << y;
        }
    }
}

TEST(KeyPictures, DownPictureIsTheUpPicturePlusTheRedSquareOnly) {
    const CSurface bitmap = MakeKeyboardBitmap();
    struct Kind {
        const char* name;
        int up, down, width, height;
        Square mark;
    };
    // Columns run white up, white down, black up, black down: 13 + 13 + 9 + 9 = 44, the bitmap's
    // width.
    for (const Kind& kind :
         {Kind{"white", 0, 13, 13, 48, {3, 38}}, Kind{"black", 26, 35, 9, 27, {1, 18}}}) {
        for (int y = 0; y < kind.height; ++y) {
            for (int x = 0; x < kind.width; ++x) {
                const uint32_t expected =
                    InSquare(kind.mark, x, y) ? kKeyMarkRed : bitmap.Pixel(kind.up + x, y);
                EXPECT_EQ(bitmap.Pixel(kind.down + x, y), expected)
                    << kind.name << " key " << x << "," << y;
            }
        }
    }
}
