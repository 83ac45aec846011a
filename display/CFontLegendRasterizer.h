#pragma once

#include "display/ILegendRasterizer.h"

#include <QFont>

#include <map>
#include <string>

/// Draws legends with the IPA Gothic font that the package depends on, at a fixed pixel size
/// and without smoothing, so that a legend is the same picture on every machine that has it.
class CFontLegendRasterizer : public ILegendRasterizer {
public:
    CFontLegendRasterizer();

    LegendInk Rasterize(std::string_view text) override;

    static constexpr int kPixelSize = 10;

private:
    QFont m_font;
    /// Each text is drawn once: the keyboard is composed on every repaint.
    std::map<std::string, LegendInk, std::less<>> m_drawn;
};
