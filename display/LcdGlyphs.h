#pragma once

#include "display/CSurface.h"

#include <array>
#include <cstdint>
#include <span>

/// One glyph cell: 15 rows from the top, bit 7 = column 0 ... bit 0 = column 7, set = ink.
/// Column 8 of every cell is paper.
using GlyphRows = std::array<uint8_t, 15>;

inline constexpr int kGlyphWidth = 9;
inline constexpr int kGlyphHeight = 15;

/// Cells of the digit bitmap: "0" to "9".
extern const std::array<GlyphRows, 10> kDigitGlyphs;
/// Cells of the letter bitmap: "A" to "Z".
extern const std::array<GlyphRows, 26> kLetterGlyphs;
/// Cells of the sign bitmap: "@" (plus-minus), ":", ".", "-", "+", "/".
extern const std::array<GlyphRows, 6> kSignGlyphs;
/// The characters of the sign cells, in cell order.
inline constexpr std::array<char, 6> kSignCharacters = {'@', ':', '.', '-', '+', '/'};

/// The cells side by side from x = 0, black ink on white paper.
CSurface MakeGlyphBitmap(std::span<const GlyphRows> cells);
