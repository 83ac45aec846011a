/*
 * Checks the glyph bitmaps of the display pixel by pixel against rows read from a text file. Each
 * line of that file names a bitmap and a cell, which select the 9 × 15 block to compare. The
 * bitmap numbers 148 to 150 serve as keys that join the file's lines to the three pictures made
 * here.
 */
#include "display/LcdGlyphs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct FixtureGlyph {
    int bitmap;
    int cell;
    GlyphRows rows;
};

// The glyph rows as published, one glyph a line: character, bitmap, cell, 15 hex rows.
std::vector<FixtureGlyph> ReadFixture() {
    // A file that cannot be opened gives no glyphs, which the count of 42 in the test then
    // reports.
    std::ifstream in(DULCORA_SOURCE_DIR "/tests/data/display/lcd_glyphs.txt");
    std::vector<FixtureGlyph> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Skips the character and the space after it, so the character has to be a single byte.
        std::istringstream fields(line.substr(2));
        FixtureGlyph glyph{};
        // These two are decimal and must be read before std::hex, which stays set on the stream.
        fields >> glyph.bitmap >> glyph.cell;
        for (uint8_t& row : glyph.rows) {
            // Read as a number first: extracting into a uint8_t would take one character.
            unsigned value = 0;
            fields >> std::hex >> value;
            row = static_cast<uint8_t>(value);
        }
        glyphs.push_back(glyph);
    }
    return glyphs;
}

} // namespace

TEST(LcdGlyphs, EveryCellMatchesThePublishedRowsWithPaperInColumnEight) {
    const std::map<int, CSurface> bitmaps = {{148, MakeGlyphBitmap(kDigitGlyphs)},
                                             {149, MakeGlyphBitmap(kLetterGlyphs)},
                                             {150, MakeGlyphBitmap(kSignGlyphs)}};
    // Cells are 9 columns wide, so the widths mean 10, 26 and 6 glyphs, together the 42 of the
    // file.
    EXPECT_EQ(bitmaps.at(148).Width(), 90);
    EXPECT_EQ(bitmaps.at(149).Width(), 234);
    EXPECT_EQ(bitmaps.at(150).Width(), 54);
    const std::vector<FixtureGlyph> glyphs = ReadFixture();
    ASSERT_EQ(glyphs.size(), 42u);
    for (const FixtureGlyph& glyph : glyphs) {
        const CSurface& bitmap = bitmaps.at(glyph.bitmap);
        ASSERT_EQ(bitmap.Height(), 15);
        for (int row = 0; row < 15; ++row) {
            for (int col = 0; col < 9; ++col) {
                // The highest bit is the leftmost column: 0x81 would ink columns 0 and 7. Column 8
                // has no bit and must be paper.
                const bool ink =
                    col < 8 && (glyph.rows[static_cast<std::size_t>(row)] & (0x80 >> col)) != 0;
                EXPECT_EQ(bitmap.Pixel(9 * glyph.cell + col, row),
                          ink ? CSurface::kBlack : CSurface::kWhite)
                    << "bitmap " << glyph.bitmap << " cell " << glyph.cell << " row " << row
                    << " column " << col;
            }
        }
    }
}
