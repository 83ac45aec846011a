/*
 * Checks the names of notes, first as text and then as drawn on the keyboard. The text tests cover
 * the styles, values outside the range, and whether each name fits its key. The drawing tests
 * compose the same model under different settings and compare strips of rows, so a difference
 * comes from the setting that was changed. They also hold that names and key legends do not
 * disturb each other and that an octave shift moves the legends alone.
 */
#include "display/NoteNames.h"
#include "display/CKeyboardModel.h"
#include "display/VirtualKeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Style = NoteNameStyle;

struct NameCase {
    int note;
    Style style;
    const char* name;
};

// In the letter style just the Cs carry an octave number, so 60 is "C4" but 127 is "G". The German
// style calls 70 "B" and 71 "H", and the Japanese style puts its sharp sign before the name. Notes
// outside 0 to 127 have an empty name.
const NameCase kNames[] = {
    {60, Style::kLetters, "C4"},     {24, Style::kLetters, "C1"},    {0, Style::kLetters, "C-1"},
    {120, Style::kLetters, "C9"},    {127, Style::kLetters, "G"},    {61, Style::kLetters, "C♯"},
    {70, Style::kLetters, "A♯"},     {71, Style::kLetters, "B"},     {64, Style::kLetters, "E"},
    {60, Style::kKatakana, "ド"},    {65, Style::kKatakana, "ファ"}, {71, Style::kKatakana, "シ"},
    {66, Style::kKatakana, "ファ♯"}, {60, Style::kJapanese, "ハ"},   {69, Style::kJapanese, "イ"},
    {71, Style::kJapanese, "ロ"},    {63, Style::kJapanese, "嬰ニ"}, {67, Style::kSolfege, "Sol"},
    {71, Style::kSolfege, "Si"},     {72, Style::kSolfege, "Do"},    {71, Style::kGerman, "H"},
    {70, Style::kGerman, "B"},       {66, Style::kGerman, "Fis"},    {48, Style::kGerman, "C"},
    {60, Style::kNone, ""},          {-1, Style::kLetters, ""},      {128, Style::kLetters, ""},
};

// Expects a note of 0 or more, since the remainder of a negative one is not positive and would
// match no step.
bool IsBlack(int note) {
    const int step = note % 12;
    return step == 1 || step == 3 || step == 6 || step == 8 || step == 10;
}

// The rows of a picture from top to bottom, as they are.
CSurface Rows(const CSurface& picture, int top, int bottom) {
    // Both bounds are included: rows 28 to 32 make a strip 5 high.
    CSurface rows(picture.Width(), bottom - top + 1);
    rows.BitBlt(0, 0, picture.Width(), rows.Height(), picture, 0, top, SRCCOPY);
    return rows;
}

} // namespace

TEST(NoteNames, EachStyleNamesTheNotesOfItsTable) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(NoteName(c.note, c.style), c.name)
            << c.note << " in style " << static_cast<int>(c.style);
    }
}

TEST(NoteNames, ValuesOfTheSettingOutsideTheStylesNameNone) {
    for (int value : {-1, 6, 1000}) {
        EXPECT_EQ(NoteNameStyleFromInt(value), Style::kNone) << value;
    }
    // Values within the range must come back unchanged, so a stored setting keeps its meaning.
    for (int value = 0; value < kNoteNameStyles; ++value) {
        EXPECT_EQ(static_cast<int>(NoteNameStyleFromInt(value)), value);
    }
}

TEST(NoteNames, EveryNameOnTheKeyboardHasSmallGlyphsAndFitsItsKey) {
    // A white key has 11 columns inside its frame, a black key 9.
    for (int value = 1; value < kNoteNameStyles; ++value) {
        const Style style = NoteNameStyleFromInt(value);
        // Six octaves of 12 notes, the same span as SetOctaves(6) in the drawing tests.
        for (int note = 24; note <= 95; ++note) {
            // A style that leaves the black keys unnamed need not fit them.
            if (IsBlack(note) && !NamesBlackKeys(style)) {
                continue;
            }
            const std::string name = NoteName(note, style);
            const int width = NoteNameWidth(name);
            EXPECT_GT(width, 0) << name;
            EXPECT_LE(width, IsBlack(note) ? 9 : 11) << name;
        }
    }
    // One glyph missing is enough to make the whole name unmeasurable, which is told apart from
    // the width 0 of no name.
    EXPECT_EQ(NoteNameWidth("嬰ハ"), -1);
}

TEST(NoteNames, TheKeysShowTheirOwnNotesAboveTheLegendsWhateverTheShift) {
    CKeyboardModel keys;
    // Three pictures of one model follow: bare, with legends alone, and with names alone. The
    // legends are switched off again before the names go on, so the last holds no trace of them.
    keys.SetOctaves(6);
    const CSurface plain = keys.Compose();
    keys.SetShowPcKeys(true);
    const CSurface legends = keys.Compose();
    keys.SetShowPcKeys(false);
    keys.SetNoteNames(Style::kLetters);
    const CSurface names = keys.Compose();

    // C4 is white slot 21: its name "C4" (7 columns) centred, its top row under the black keys.
    CSurface expected = plain;
    // White keys start 12 columns apart but are 13 wide with their shared frame, so a name of 7
    // columns starts at (13 - 7) / 2 = 3.
    DrawNoteName(expected, 12 * 21 + 3, 28, "C4", CSurface::kBlack);
    for (int x = 12 * 21; x < 12 * 22; ++x) {
        for (int y = 28; y <= 32; ++y) {
            EXPECT_EQ(names.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
        }
    }

    // With the legends the names stay as they are and each white key's legend comes whole
    // five rows lower, below its name.
    keys.SetShowPcKeys(true);
    const CSurface both = keys.Compose();
    EXPECT_EQ(Rows(both, 28, 32), Rows(names, 28, 32));
    // These rows lie on the black keys, whose names must not move either.
    EXPECT_EQ(Rows(both, 2, 6), Rows(names, 2, 6));
    // Both strips are 7 rows high, so the same y means the same row of a legend, at 29 + y alone
    // and at 34 + y under a name.
    const CSurface whiteLegends = Rows(legends, 29, 35);
    const CSurface whiteBoth = Rows(both, 34, 40);
    const CSurface whiteNames = Rows(names, 34, 40);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < both.Width(); ++x) {
            // A pixel belongs to a legend if it is black with legends and white without; frames
            // and black keys are black in both and drop out.
            const bool ink = whiteLegends.Pixel(x, y) == CSurface::kBlack &&
                             Rows(plain, 29, 35).Pixel(x, y) == CSurface::kWhite;
            if (ink) {
                EXPECT_EQ(whiteBoth.Pixel(x, y), CSurface::kBlack) << x << "," << y + 34;
            } else {
                // Away from the legend the picture must be the one with names alone, so nothing is
                // erased around the letters.
                EXPECT_EQ(whiteBoth.Pixel(x, y), whiteNames.Pixel(x, y)) << x << "," << y + 34;
            }
        }
    }

    // A shift moves the legends, never the names.
    ASSERT_TRUE(keys.ShiftOctave(1));
    EXPECT_EQ(Rows(keys.Compose(), 28, 32), Rows(names, 28, 32));
    // With the legends gone the whole picture must match, although the model is still shifted.
    keys.SetShowPcKeys(false);
    EXPECT_EQ(keys.Compose(), names);
}

TEST(NoteNames, OnlyTheLetterAndGermanStylesNameTheBlackKeys) {
    CKeyboardModel keys;
    keys.SetOctaves(6);
    // Taken before a style is set, as the picture without names that each style is compared with.
    const CSurface plain = keys.Compose();
    for (int value = 1; value < kNoteNameStyles; ++value) {
        const Style style = NoteNameStyleFromInt(value);
        // Each style replaces the one before, so the strip must differ from the bare one exactly
        // when the style names black keys; a difference for another style means a name has strayed
        // above row 27.
        keys.SetNoteNames(style);
        // The rows of the names on the black keys, above the white keys' names.
        EXPECT_EQ(Rows(keys.Compose(), 0, 26) != Rows(plain, 0, 26), NamesBlackKeys(style))
            << value;
    }
}
