#pragma once

#include "display/COffscreenDC.h"
#include "display/CSurface.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSettings;

/// One line of the LCD page: its text and the place of its first cell.
struct LcdLine {
    int x;
    int y;
    std::string text;
};

/// The LCD status page: the lines the sequencer state calls for, read from the settings at the
/// moment they are asked for, and their picture in block glyphs on the backlight.
class CLcdPage {
public:
    static constexpr int kWidth = 230;
    static constexpr int kHeight = 80;

    explicit CLcdPage(const CSettings& settings);

    /// The lines drawn now, top to bottom; empty lines are left out.
    std::vector<LcdLine> Lines() const;
    /// The whole page: backlight crBack (a COLORREF) with a black frame, glyphs ANDed onto it.
    CSurface Compose(uint32_t crBack);

private:
    std::vector<LcdLine> IdleLines() const;
    std::vector<LcdLine> SequencerLines() const;
    /// Draws text with its first cell at (x, y); a character without a glyph leaves its cell
    /// empty.
    void DrawGlyphs(int x, int y, std::string_view text);

    const CSettings& m_settings;
    COffscreenDC m_digits;
    COffscreenDC m_letters;
    COffscreenDC m_signs;
    int m_nDigitWidth;
    int m_nDigitHeight;
    int m_nLetterWidth;
    int m_nLetterHeight;
    int m_nSignWidth;
    int m_nSignHeight;
};
