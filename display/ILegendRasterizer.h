#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

/// The ink of a text drawn with a font: width × height cells, rows from the top, non-zero = ink.
struct LegendInk {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> cells;

    bool At(int x, int y) const {
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] != 0;
    }
};

/// Draws the legends that have no glyph of our own with a font; the windows provide it, so the
/// key model stays free of a font library.
class ILegendRasterizer {
public:
    virtual ~ILegendRasterizer() = default;
    /// The ink of a UTF-8 text, cut to the box its ink fills; empty when nothing is drawn.
    virtual LegendInk Rasterize(std::string_view text) = 0;
};
