/*
 * Turns the sequencer state and the current settings into text lines, then draws those lines as
 * glyph cells. Compose asks Lines for the text, which picks the idle or the sequencer layout, and
 * DrawGlyphs copies one cell per character from three glyph strips. Nothing is cached between
 * calls, so a changed setting shows at the next Compose. The strips hold a target only while
 * Compose runs.
 */
#include "display/CLcdPage.h"

#include "display/LcdGlyphs.h"
#include "midi/MidiTables.h"
#include "settings/CSettings.h"

#include <algorithm>
#include <cstdio>

namespace {

// Rows 0 to 3 start at y = 7, 24, 41 and 58.
constexpr int kLeft = 7;
constexpr int kTop = 7;
constexpr int kLineStep = 17;

template <typename... Args> std::string Format(const char* format, Args... args) {
    // snprintf cuts anything beyond 127 characters instead of overrunning the buffer.
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

LcdLine Line(int row, std::string text) {
    return {kLeft, kTop + kLineStep * row, std::move(text)};
}

// Wider arithmetic: the values are shown as they are, however far out of range.
std::string PanField(long long pan) {
    // 64 is the centre: pan 100 gives "R36", pan 60 gives "L 4", and 0 gives "L64". Each form is
    // three characters wide while the distance stays below 100.
    const long long d = pan - 64;
    if (d > 0) {
        return Format("R%2lld", d);
    }
    if (d < 0) {
        return Format("L%2lld", -d);
    }
    return "  0";
}

std::string KeyShiftField(long long k) {
    if (k > 0) {
        return Format("+%2lld", k);
    }
    if (k < 0) {
        return Format("-%2lld", -k);
    }
    return "@ 0";
}

} // namespace

CLcdPage::CLcdPage(const CSettings& settings)
    : m_settings(settings), m_digits(MakeGlyphBitmap(kDigitGlyphs)),
      m_letters(MakeGlyphBitmap(kLetterGlyphs)), m_signs(MakeGlyphBitmap(kSignGlyphs)),
      m_nDigitWidth(kGlyphWidth), m_nDigitHeight(kGlyphHeight), m_nLetterWidth(kGlyphWidth),
      m_nLetterHeight(kGlyphHeight), m_nSignWidth(kGlyphWidth), m_nSignHeight(kGlyphHeight) {}

std::vector<LcdLine> CLcdPage::Lines() const {
    switch (m_settings.seqState) {
    case SEQ_IDLE:
        return IdleLines();
    case SEQ_RECORDING:
    case SEQ_PLAYING:
        return SequencerLines();
    default:
        return {};
    }
}

std::vector<LcdLine> CLcdPage::IdleLines() const {
    const int c = m_settings.curChannel;
    // A channel outside the list gives no lines, so the page shows just its backlight and frame.
    if (c < 0 || c >= static_cast<int>(m_settings.channels.size())) {
        return {};
    }
    const ChannelParams& params = m_settings.channels[static_cast<std::size_t>(c)];
    // Programs count from 1 and the name table from 0; a number outside 1 to 128 is still printed,
    // with no name after it.
    const char* name = params.program >= 1 && params.program <= 128
                           ? kProgramNames[static_cast<std::size_t>(params.program - 1)]
                           : "";
    // Scales the bend around its centre 8192: 0 gives -32, 8192 gives 0 and 16383 gives 31.
    // Division truncates toward zero, so less than 256 either way shows as 0.
    const long long bend = (static_cast<long long>(params.pitchBend) - 8192) / 256;
    return {
        Line(0, Format("%02d %03d:%s", c + 1, params.program, name)),
        Line(1, Format("VOLUME:%3d PITCH   :%3lld", params.volume, bend)),
        Line(2, Format("REVERB:%3d PAN     :", params.reverb) + PanField(params.pan)),
        Line(3, Format("CHORUS:%3d KEYSHIFT:", params.chorus) + KeyShiftField(params.keyShift)),
    };
}

std::vector<LcdLine> CLcdPage::SequencerLines() const {
    const CSettings& s = m_settings;
    std::vector<LcdLine> lines = {
        Line(0, Format("TEMPO:%03d", s.Temp)),
        Line(1, Format("BAR  :%03d", s.curBar)),
    };
    const bool countIn = s.seqState == SEQ_RECORDING && s.curBar == 0;
    if (countIn) {
        // The count-in shows the beats left until bar 1.
        const std::string left = s.curBeat != 0 ? Format("%02d", s.Beat - s.curBeat + 1) : "00";
        lines.push_back(Line(2, "BEAT :" + left + Format("/%02d", s.Beat)));
    } else {
        lines.push_back(Line(2, Format("BEAT :%02d/%02d", s.curBeat, s.Beat)));
        lines.push_back(Line(3, s.seqState == SEQ_RECORDING ? "    START" : "   PLAYING"));
    }
    return lines;
}

CSurface CLcdPage::Compose(uint32_t crBack) {
    CSurface buffer(kWidth, kHeight);
    m_digits.BeginBlt(&buffer);
    m_letters.BeginBlt(&buffer);
    m_signs.BeginBlt(&buffer);
    // The background has to come before the glyphs, because their AND can only clear bits of what
    // is already there.
    buffer.FillBackground(kWidth, kHeight, crBack);
    for (const LcdLine& line : Lines()) {
        DrawGlyphs(line.x, line.y, line.text);
    }
    // The strips point at the local buffer, so they must let go of it before it is returned.
    m_digits.EndBlt();
    m_letters.EndBlt();
    m_signs.EndBlt();
    return buffer;
}

void CLcdPage::DrawGlyphs(int x, int y, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // The cell follows from the byte index, so a character that draws nothing still takes up
        // its column.
        const int cellX = x + static_cast<int>(i) * kGlyphWidth;
        const auto sign = std::find(kSignCharacters.begin(), kSignCharacters.end(), ch);
        if (ch >= '0' && ch <= '9') {
            // The strip holds its cells side by side from '0', so '3' is copied from three cell
            // widths in. White pixels leave the backlight as it is under AND.
            m_digits.Blt(cellX, y, m_nDigitWidth, m_nDigitHeight, (ch - '0') * m_nDigitWidth, 0,
                         SRCAND);
        } else if (ch >= 'A' && ch <= 'Z') {
            m_letters.Blt(cellX, y, m_nLetterWidth, m_nLetterHeight, (ch - 'A') * m_nLetterWidth, 0,
                          SRCAND);
        } else if (sign != kSignCharacters.end()) {
            const int cell = static_cast<int>(sign - kSignCharacters.begin());
            m_signs.Blt(cellX, y, m_nSignWidth, m_nSignHeight, cell * m_nSignWidth, 0, SRCAND);
        }
    }
}
