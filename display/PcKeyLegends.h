#pragma once

#include "display/CSurface.h"

#include <array>
#include <cstdint>
#include <string_view>

/// A legend of 5 × 7 pixels, rows from the top, "#" = ink.
using LegendRows = std::array<const char*, 7>;

inline constexpr int kLegendWidth = 5;
inline constexpr int kLegendHeight = 7;

/// Our own glyph of a key's legend (UTF-8), or null for a text that has none.
const LegendRows* LegendGlyph(std::string_view text);

/// Draws a glyph with its top-left pixel at (x, y): ink only, the paper is left as it is;
/// clipped to the surface.
void DrawLegendGlyph(CSurface& surface, int x, int y, const LegendRows& rows, uint32_t ink);
