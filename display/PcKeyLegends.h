#pragma once

#include "display/CSurface.h"

#include <array>
#include <cstdint>

/// A legend of 5 × 7 pixels, rows from the top, "#" = ink.
using LegendRows = std::array<const char*, 7>;

inline constexpr int kLegendWidth = 5;
inline constexpr int kLegendHeight = 7;

/// The legend that the Japanese layout prints on the PC key of a virtual-key code, or null for a
/// key that plays no note.
const LegendRows* PcKeyLegend(unsigned nVirtKey);

/// Draws the legend of a key with its top-left pixel at (x, y): ink only, the paper is left as
/// it is; clipped to the surface. A key without a legend draws nothing.
void DrawPcKeyLegend(CSurface& surface, int x, int y, unsigned nVirtKey, uint32_t ink);
