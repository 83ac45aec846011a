/*
 * Turns a note number into the text its key shows, and that text into pixels. NoteName picks a
 * string from the table of the style; NoteNameWidth and DrawNoteName both split such a string with
 * GlyphsOf, so the measured width matches what is drawn. A name with a character that has no small
 * glyph, such as 嬰ハ, measures -1 and draws nothing. The tables are constant and no state is kept
 * between calls.
 */
#include "display/NoteNames.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace {

// The seven white notes of an octave and the five black ones, by semitone above C.
constexpr std::array<int, 12> kWhiteIndex = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};

// Both arrays share one index, the white key's place in the octave, so a sharp is found under the
// white key just below it. The empty strings at 2 and 6 only keep the places aligned; NoteName
// does not reach them.
struct StyleNames {
    std::array<const char*, 7> white;
    // The black key above each white one (none above E and B).
    std::array<const char*, 7> black;
};

constexpr StyleNames kLetterNames = {{"C", "D", "E", "F", "G", "A", "B"},
                                     {"C♯", "D♯", "", "F♯", "G♯", "A♯", ""}};
constexpr StyleNames kKatakanaNames = {{"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ"},
                                       {"ド♯", "レ♯", "", "ファ♯", "ソ♯", "ラ♯", ""}};
constexpr StyleNames kJapaneseNames = {{"ハ", "ニ", "ホ", "ヘ", "ト", "イ", "ロ"},
                                       {"嬰ハ", "嬰ニ", "", "嬰ヘ", "嬰ト", "嬰イ", ""}};
constexpr StyleNames kSolfegeNames = {{"Do", "Re", "Mi", "Fa", "Sol", "La", "Si"},
                                      {"Do♯", "Re♯", "", "Fa♯", "Sol♯", "La♯", ""}};
// In German B is the black key below H.
constexpr StyleNames kGermanNames = {{"C", "D", "E", "F", "G", "A", "H"},
                                     {"Cis", "Dis", "", "Fis", "Gis", "B", ""}};

// Null stands for a style without names, which NoteName turns into an empty string.
const StyleNames* NamesOf(NoteNameStyle style) {
    switch (style) {
    case NoteNameStyle::kLetters:
        return &kLetterNames;
    case NoteNameStyle::kKatakana:
        return &kKatakanaNames;
    case NoteNameStyle::kJapanese:
        return &kJapaneseNames;
    case NoteNameStyle::kSolfege:
        return &kSolfegeNames;
    case NoteNameStyle::kGerman:
        return &kGermanNames;
    case NoteNameStyle::kNone:
        break;
    }
    return nullptr;
}

// The character is held as its UTF-8 bytes, and GlyphsOf matches on those. Widths run from 1
// column (i, l) to 5 (M, ド), so they are read from the rows.
struct SmallGlyph {
    const char* character;
    // Five rows from the top, "#" = ink; all rows of a glyph are as wide.
    std::array<const char*, kNoteNameHeight> rows;
};

// Glyphs of our own, small enough that a name fits a white key's 11 columns and the short
// names a black key's 9.
constexpr SmallGlyph kSmallGlyphs[] = {
    {"A", {".#.", "#.#", "###", "#.#", "#.#"}},
    {"B", {"##.", "#.#", "##.", "#.#", "##."}},
    {"C", {".##", "#..", "#..", "#..", ".##"}},
    {"D", {"##.", "#.#", "#.#", "#.#", "##."}},
    {"E", {"###", "#..", "##.", "#..", "###"}},
    {"F", {"###", "#..", "##.", "#..", "#.."}},
    {"G", {".##", "#..", "#.#", "#.#", ".##"}},
    {"H", {"#.#", "#.#", "###", "#.#", "#.#"}},
    {"L", {"#..", "#..", "#..", "#..", "###"}},
    {"M", {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {"R", {"##.", "#.#", "##.", "#.#", "#.#"}},
    {"S", {".##", "#..", ".#.", "..#", "##."}},
    {"a", {"...", ".##", "#.#", "#.#", ".##"}},
    {"e", {"...", ".#.", "###", "#..", ".##"}},
    {"i", {"#", ".", "#", "#", "#"}},
    {"l", {"#", "#", "#", "#", "#"}},
    {"o", {"...", ".#.", "#.#", "#.#", ".#."}},
    {"s", {"...", ".##", "#..", "..#", "##."}},
    {"♯", {"#.#", "###", "#.#", "###", "#.#"}},
    {"-", {"...", "...", "###", "...", "..."}},
    {"0", {"###", "#.#", "#.#", "#.#", "###"}},
    {"1", {".#.", "##.", ".#.", ".#.", "###"}},
    {"2", {"##.", "..#", ".#.", "#..", "###"}},
    {"3", {"##.", "..#", ".#.", "..#", "##."}},
    {"4", {"#.#", "#.#", "###", "..#", "..#"}},
    {"5", {"###", "#..", "##.", "..#", "##."}},
    {"6", {".##", "#..", "###", "#.#", "###"}},
    {"7", {"###", "..#", ".#.", ".#.", ".#."}},
    {"8", {"###", "#.#", "###", "#.#", "###"}},
    {"9", {"###", "#.#", "###", "..#", "##."}},
    {"ド", {"#.#.#", "#....", "##...", "#.#..", "#...."}},
    {"レ", {"#...", "#...", "#..#", "#.#.", "##.."}},
    {"ミ", {"##..", "..#.", "##..", "..##", "##.."}},
    {"フ", {"####", "...#", "...#", "..#.", ".#.."}},
    {"ァ", {"...", "###", "..#", ".#.", ".#."}},
    {"ソ", {"#..#", "#..#", "...#", "..#.", "##.."}},
    {"ラ", {"###.", "....", "####", "...#", ".##."}},
    {"シ", {"#...", "...#", "#..#", "..#.", "##.."}},
    {"ハ", {".#.#.", ".#.#.", "#...#", "#...#", "#...#"}},
    {"ニ", {"###.", "....", "....", "....", "####"}},
    {"ホ", {"..#..", "#####", "..#..", "#.#.#", "..#.."}},
    {"ヘ", {".....", ".#...", "#.#..", "...#.", "....#"}},
    {"ト", {"#..", "#..", "##.", "#.#", "#.."}},
    {"イ", {"...#", "..#.", ".##.", "#.#.", "..#."}},
    {"ロ", {"####", "#..#", "#..#", "#..#", "####"}},
};

// The glyphs of a name in order, or an empty list when a character has none.
std::vector<const SmallGlyph*> GlyphsOf(std::string_view name) {
    std::vector<const SmallGlyph*> glyphs;
    while (!name.empty()) {
        // Comparing bytes is enough: the bytes of one UTF-8 character never begin those of
        // another, so the order of the table does not matter.
        const auto glyph =
            std::find_if(std::begin(kSmallGlyphs), std::end(kSmallGlyphs),
                         [name](const SmallGlyph& g) { return name.starts_with(g.character); });
        // One unknown character drops the whole name, so a name is never drawn with a part
        // missing.
        if (glyph == std::end(kSmallGlyphs)) {
            return {};
        }
        glyphs.push_back(glyph);
        // The step is in bytes, not characters: "C♯" has 4 bytes, 1 for the C and 3 for the sharp.
        name.remove_prefix(std::string_view(glyph->character).size());
    }
    return glyphs;
}

int GlyphWidth(const SmallGlyph& glyph) {
    return static_cast<int>(std::string_view(glyph.rows[0]).size());
}

} // namespace

// kNoteNameStyles has to grow with the enum, or the value of a new style is read as kNone.
NoteNameStyle NoteNameStyleFromInt(int value) {
    return value >= 0 && value < kNoteNameStyles ? static_cast<NoteNameStyle>(value)
                                                 : NoteNameStyle::kNone;
}

std::string NoteName(int note, NoteNameStyle style) {
    const StyleNames* names = NamesOf(style);
    // The range is tested before the remainder is taken, since a negative note would give a
    // negative step and index outside the tables.
    if (names == nullptr || note < 0 || note > 127) {
        return {};
    }
    const int step = note % 12;
    const int white = kWhiteIndex[static_cast<std::size_t>(step)];
    if (white < 0) {
        // The semitone below a black key is always a white one, and its index serves for both:
        // note 61 has step 1, kWhiteIndex[0] is 0, and black[0] in letters is "C♯".
        return names
            ->black[static_cast<std::size_t>(kWhiteIndex[static_cast<std::size_t>(step - 1)])];
    }
    std::string name = names->white[static_cast<std::size_t>(white)];
    // Note 60 gives 60 / 12 - 1 = 4, so "C4"; note 0 gives "C-1", which is why the small glyphs
    // include a minus sign.
    if (style == NoteNameStyle::kLetters && step == 0) {
        name += std::to_string(note / 12 - 1);
    }
    return name;
}

// The widest German name just fits the 9 columns of a black key: "Cis" takes 3 + 1 + 1 + 1 + 3 =
// 9. "Fa♯" would need 11 and "ファ♯" 12.
bool NamesBlackKeys(NoteNameStyle style) {
    return style == NoteNameStyle::kLetters || style == NoteNameStyle::kGerman;
}

int NoteNameWidth(std::string_view name) {
    const std::vector<const SmallGlyph*> glyphs = GlyphsOf(name);
    if (glyphs.empty()) {
        // GlyphsOf returns an empty list for an empty name as well as for an unknown character, so
        // the name itself has to tell the two apart.
        return name.empty() ? 0 : -1;
    }
    // Each glyph adds a gap column after itself, and the start at -1 takes off the one after the
    // last: "C-1" is -1 + 4 + 4 + 4 = 11.
    int width = -1;
    for (const SmallGlyph* glyph : glyphs) {
        width += GlyphWidth(*glyph) + 1;
    }
    return width;
}

void DrawNoteName(CSurface& surface, int x, int y, std::string_view name, uint32_t ink) {
    for (const SmallGlyph* glyph : GlyphsOf(name)) {
        for (int row = 0; row < kNoteNameHeight; ++row) {
            const std::string_view line = glyph->rows[static_cast<std::size_t>(row)];
            for (std::size_t col = 0; col < line.size(); ++col) {
                if (line[col] == '#') {
                    surface.Fill(x + static_cast<int>(col), y + row, 1, 1, ink);
                }
            }
        }
        // This advance must stay the same as the one in NoteNameWidth, or names are measured
        // differently from how they are drawn.
        x += GlyphWidth(*glyph) + 1;
    }
}
