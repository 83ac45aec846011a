/*
 * Checks the LCD page twice over: as lines of text and as finished pixels. A table of cases
 * changes default settings, and the page's lines must equal the expected texts. The same texts are
 * then drawn by ExpectedPage, a second, simple renderer fed from a glyph table on disk, and
 * CLcdPage's image must match it pixel for pixel. Separate tests pin the backlight's colour values
 * and show that a page follows its settings object from one Compose to the next.
 */
#include "display/CLcdPage.h"
#include "settings/CSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

// Red sits in the low byte, the reverse of the surface's pixels: 0x0080FF becomes 0xffff8000 and
// 0x1EDCB4 becomes 0xffb4dc1e.
constexpr uint32_t kOrange = 0x0080FF;
constexpr uint32_t kGreen = 0x1EDCB4;

using Texts = std::array<std::string, 4>;

// The page's lines by row; every line starts at x = 7 on rows 17 pixels apart from y = 7.
Texts TextsOf(const CLcdPage& page) {
    // Rows the page has no line for stay empty, so a missing line and an empty one compare equal.
    // That is why a blank page is expected as {}.
    Texts texts;
    for (const LcdLine& line : page.Lines()) {
        EXPECT_EQ(line.x, 7);
        EXPECT_EQ((line.y - 7) % 17, 0) << line.text;
        const int row = (line.y - 7) / 17;
        EXPECT_TRUE(row >= 0 && row < 4) << line.text;
        // The EXPECT above records a failure but does not stop, so this check is what keeps a
        // stray row from writing outside the array.
        if (row >= 0 && row < 4) {
            texts[static_cast<std::size_t>(row)] = line.text;
        }
    }
    return texts;
}

// Glyph rows of the published table by character.
std::map<char, std::array<uint8_t, 15>> FixtureGlyphs() {
    std::ifstream in(DULCORA_SOURCE_DIR "/tests/data/display/lcd_glyphs.txt");
    std::map<char, std::array<uint8_t, 15>> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        // Since '#' starts a comment, the table cannot hold a glyph for that character.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Skips the character and its separator. Read as a field, a digit's own character would be
        // taken for the bitmap number and shift the rest. A line needs at least two characters, or
        // substr throws.
        std::istringstream fields(line.substr(2));
        int bitmap = 0;
        int cell = 0;
        fields >> bitmap >> cell;
        auto& rows = glyphs[line[0]];
        for (uint8_t& row : rows) {
            // Read through an unsigned, because extracting into a uint8_t would take a single
            // character instead of a hex number.
            unsigned value = 0;
            fields >> std::hex >> value;
            row = static_cast<uint8_t>(value);
        }
    }
    return glyphs;
}

// The page as it must look: backlight inside a black frame, glyph ink black, the texts at rows
// 7, 24, 41, 58 from x = 7, 9 pixels a character, characters without a glyph left empty, cut
// off at the right edge.
CSurface ExpectedPage(uint32_t colorRef, const Texts& texts) {
    // Static, so the file is read once and not again for each case.
    static const auto glyphs = FixtureGlyphs();
    const uint32_t back = CSurface::FromColorRef(colorRef);
    CSurface page(230, 80, back);
    for (int x = 0; x < 230; ++x) {
        page.SetPixel(x, 0, CSurface::kBlack);
        page.SetPixel(x, 79, CSurface::kBlack);
    }
    for (int y = 0; y < 80; ++y) {
        page.SetPixel(0, y, CSurface::kBlack);
        page.SetPixel(229, y, CSurface::kBlack);
    }
    for (std::size_t row = 0; row < texts.size(); ++row) {
        for (std::size_t i = 0; i < texts[row].size(); ++i) {
            const auto glyph = glyphs.find(texts[row][i]);
            if (glyph == glyphs.end()) {
                continue;
            }
            for (int gy = 0; gy < 15; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    // Character 24 starts at 7 + 9 * 24 = 223 and loses its last column at x 230;
                    // later ones fall outside altogether. Bit 0x80 is the leftmost pixel. Height
                    // needs no such check, as the last row ends at 7 + 17 * 3 + 14 = 72, above the
                    // frame at 79.
                    const int x = 7 + 9 * static_cast<int>(i) + gx;
                    if (x < 230 &&
                        (glyph->second[static_cast<std::size_t>(gy)] & (0x80 >> gx)) != 0) {
                        page.SetPixel(x, 7 + 17 * static_cast<int>(row) + gy, CSurface::kBlack);
                    }
                }
            }
        }
    }
    return page;
}

struct TextCase {
    const char* name;
    std::function<void(CSettings&)> change;
    Texts expected;
};

// GoogleTest finds this through the argument's namespace and names the case in its messages
// instead of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

const Texts kDefaultIdle = {"01 001:PIANO1", "VOLUME:100 PITCH   :  0", "REVERB:  0 PAN     :  0",
                            "CHORUS:  0 KEYSHIFT:@ 0"};

Texts IdleWith(std::size_t row, std::string text) {
    Texts texts = kDefaultIdle;
    texts[row] = std::move(text);
    return texts;
}

// The index is cast without a check, so curChannel must be a valid channel here. The cases with
// index -1 and 16 therefore set curChannel and do not call this.
ChannelParams& Current(CSettings& s) {
    return s.channels[static_cast<std::size_t>(s.curChannel)];
}

void Recording(CSettings& s, int bar, int beat) {
    s.seqState = SEQ_RECORDING;
    s.curBar = bar;
    s.curBeat = static_cast<int8_t>(beat);
}

// The pitch shown is (bend - 8192) / 256, cut toward zero: 16383 gives 8191 / 256 = 31, 8000 gives
// -192 / 256 = 0, and 7936 gives -256 / 256 = -1. Pan is shown as its distance from 64, so 63 is
// "L 1" and 127 is "R63". The table copies kDefaultIdle while it is built, so that constant has to
// stay defined before it.
const TextCase kTextCases[] = {
    {"defaults", [](CSettings&) {}, kDefaultIdle},
    {"channel 16 program 128",
     [](CSettings& s) {
         // Set first, since Current picks the channel by it. The index counts from 0 and the page
         // from 1, so 15 shows as 16.
         s.curChannel = 15;
         Current(s).program = 128;
     },
     IdleWith(0, "16 128:GUN SHOT")},
    {"name with a hyphen", [](CSettings& s) { Current(s).program = 4; },
     IdleWith(0, "01 004:HONKY-TONK")},
    {"name with a full stop", [](CSettings& s) { Current(s).program = 5; },
     IdleWith(0, "01 005:E.PIANO1")},
    {"program 0 has no name", [](CSettings& s) { Current(s).program = 0; }, IdleWith(0, "01 000:")},
    {"program 129 has no name", [](CSettings& s) { Current(s).program = 129; },
     IdleWith(0, "01 129:")},
    {"pitch bend 0", [](CSettings& s) { Current(s).pitchBend = 0; },
     IdleWith(1, "VOLUME:100 PITCH   :-32")},
    {"pitch bend 16383", [](CSettings& s) { Current(s).pitchBend = 16383; },
     IdleWith(1, "VOLUME:100 PITCH   : 31")},
    {"pitch bend 8000 truncates toward zero", [](CSettings& s) { Current(s).pitchBend = 8000; },
     IdleWith(1, "VOLUME:100 PITCH   :  0")},
    {"pitch bend 7936", [](CSettings& s) { Current(s).pitchBend = 7936; },
     IdleWith(1, "VOLUME:100 PITCH   : -1")},
    {"volume 0 and reverb 127",
     [](CSettings& s) {
         Current(s).volume = 0;
         Current(s).reverb = 127;
     },
     {"01 001:PIANO1", "VOLUME:  0 PITCH   :  0", "REVERB:127 PAN     :  0",
      "CHORUS:  0 KEYSHIFT:@ 0"}},
    {"pan 0", [](CSettings& s) { Current(s).pan = 0; }, IdleWith(2, "REVERB:  0 PAN     :L64")},
    {"pan 127", [](CSettings& s) { Current(s).pan = 127; }, IdleWith(2, "REVERB:  0 PAN     :R63")},
    {"pan 63", [](CSettings& s) { Current(s).pan = 63; }, IdleWith(2, "REVERB:  0 PAN     :L 1")},
    {"key shift -12", [](CSettings& s) { Current(s).keyShift = -12; },
     IdleWith(3, "CHORUS:  0 KEYSHIFT:-12")},
    {"key shift 5 and chorus 40",
     [](CSettings& s) {
         Current(s).keyShift = 5;
         Current(s).chorus = 40;
     },
     IdleWith(3, "CHORUS: 40 KEYSHIFT:+ 5")},
    {"channel index -1 draws nothing", [](CSettings& s) { s.curChannel = -1; }, {}},
    {"channel index 16 draws nothing", [](CSettings& s) { s.curChannel = 16; }, {}},
    {"extreme values do not overflow",
     [](CSettings& s) {
         // These results do not fit 32 bits or only just do: INT_MIN - 64 is -2147483712, and
         // (INT_MIN - 8192) / 256 is -8388640. The subtraction has to be done in a wider type. The
         // long texts also run past the right edge and so test the cut-off.
         Current(s).pitchBend = INT_MIN;
         Current(s).pan = INT_MIN;
         Current(s).keyShift = INT_MIN;
     },
     {"01 001:PIANO1", "VOLUME:100 PITCH   :-8388640", "REVERB:  0 PAN     :L2147483712",
      "CHORUS:  0 KEYSHIFT:-2147483648"}},
    {"recording starts",
     [](CSettings& s) { Recording(s, 0, 0); },
     {"TEMPO:120", "BAR  :000", "BEAT :00/04", ""}},
    {"first count-in click",
     [](CSettings& s) { Recording(s, 0, 1); },
     {"TEMPO:120", "BAR  :000", "BEAT :04/04", ""}},
    {"last count-in click",
     [](CSettings& s) { Recording(s, 0, 4); },
     {"TEMPO:120", "BAR  :000", "BEAT :01/04", ""}},
    {"downbeat of bar 1",
     [](CSettings& s) { Recording(s, 1, 1); },
     {"TEMPO:120", "BAR  :001", "BEAT :01/04", "    START"}},
    {"three beats, first count-in click",
     [](CSettings& s) {
         // In bar 0 the beats count down, Beat + 1 - curBeat: with three beats the first click
         // shows 3 + 1 - 1 = 03, and with four the last shows 4 + 1 - 4 = 01. From bar 1 on,
         // curBeat is shown as it is.
         s.Beat = 3;
         Recording(s, 0, 1);
     },
     {"TEMPO:120", "BAR  :000", "BEAT :03/03", ""}},
    {"three beats, in bar 2",
     [](CSettings& s) {
         s.Beat = 3;
         s.Temp = 96;
         Recording(s, 2, 3);
     },
     {"TEMPO:096", "BAR  :002", "BEAT :03/03", "    START"}},
    {"bar 1000 widens",
     [](CSettings& s) { Recording(s, 1000, 2); },
     {"TEMPO:120", "BAR  :1000", "BEAT :02/04", "    START"}},
    {"playing starts",
     [](CSettings& s) {
         s.seqState = SEQ_PLAYING;
         s.curBar = 1;
         s.curBeat = 1;
     },
     {"TEMPO:120", "BAR  :001", "BEAT :01/04", "   PLAYING"}},
    {"closing", [](CSettings& s) { s.seqState = SEQ_CLOSING; }, {}},
};

class CLcdPageTest : public ::testing::TestWithParam<TextCase> {};

} // namespace

TEST_P(CLcdPageTest, TextsAndPixelsFollowTheSettings) {
    CSettings settings;
    GetParam().change(settings);
    CLcdPage page(settings);
    EXPECT_EQ(TextsOf(page), GetParam().expected);
    EXPECT_TRUE(page.Compose(kOrange) == ExpectedPage(kOrange, GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Pages, CLcdPageTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& param) {
                             // GoogleTest takes letters, digits and underscores in these names,
                             // and they must be unique. "key shift -12" becomes "key_shift__12",
                             // so two case names that differ just in punctuation would collide.
                             std::string name = param.param.name;
                             for (char& ch : name) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(CLcdPage, DefaultIdlePageOnOrangeMatchesTheGlyphTable) {
    CSettings settings;
    CLcdPage page(settings);
    const CSurface image = page.Compose(kOrange);
    // This pixel lies inside the frame and outside the text, which starts at 7, so it shows the
    // bare backlight.
    EXPECT_EQ(image.Pixel(1, 1), 0xffff8000u);
    EXPECT_TRUE(image == ExpectedPage(kOrange, kDefaultIdle));
}

TEST(CLcdPage, GreenBacklightLeavesOnlyBacklightAndBlackInsideTheFrame) {
    CSettings settings;
    CLcdPage page(settings);
    const CSurface image = page.Compose(kGreen);
    int ink = 0;
    for (int y = 1; y < 79; ++y) {
        for (int x = 1; x < 229; ++x) {
            const uint32_t pixel = image.Pixel(x, y);
            EXPECT_TRUE(pixel == 0xffb4dc1eu || pixel == CSurface::kBlack) << x << "," << y;
            ink += pixel == CSurface::kBlack ? 1 : 0;
        }
    }
    // Without this, a page of plain backlight would pass the loop above.
    EXPECT_GT(ink, 0);
    EXPECT_TRUE(image == ExpectedPage(kGreen, kDefaultIdle));
}

TEST(CLcdPage, FollowsTheSettingsBetweenComposes) {
    CSettings settings;
    CLcdPage page(settings);
    const CSurface idle = page.Compose(kOrange);
    settings.seqState = SEQ_PLAYING;
    EXPECT_FALSE(page.Compose(kOrange) == idle);
    // Back to the first state: the image must depend on the settings alone and keep nothing from
    // the playing page.
    settings.seqState = SEQ_IDLE;
    EXPECT_TRUE(page.Compose(kOrange) == idle);
}
