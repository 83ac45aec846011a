#pragma once

#include "display/CSurface.h"

#include <cstdint>
#include <string>
#include <string_view>

/// The ways the on-screen keys can name their notes; the values are those of `NoteNames` in
/// the settings file.
enum class NoteNameStyle : int {
    kNone = 0,
    kLetters = 1,  // C D E, the octave number on each C, middle C = C4
    kKatakana = 2, // ド レ ミ, fixed do
    kJapanese = 3, // ハ ニ ホ
    kSolfege = 4,  // Do Re Mi
    kGerman = 5,   // C D E with H for B
};

inline constexpr int kNoteNameStyles = 6;

/// The style of a `NoteNames` value; a value outside 0 to 5 names none.
NoteNameStyle NoteNameStyleFromInt(int value);

/// The name of a note (0 to 127) as its key shows it, UTF-8; empty in the style kNone and for a
/// note outside 0 to 127.
std::string NoteName(int note, NoteNameStyle style);

/// Whether the black keys show their names in a style: only where the short names fit them.
bool NamesBlackKeys(NoteNameStyle style);

inline constexpr int kNoteNameHeight = 5;

/// Width in pixels of a name in the small glyphs of the keys, one column between characters;
/// -1 when a character has no small glyph.
int NoteNameWidth(std::string_view name);

/// Draws a name in the small glyphs with its top-left pixel at (x, y): ink only, clipped to the
/// surface. Draws nothing when a character has no small glyph.
void DrawNoteName(CSurface& surface, int x, int y, std::string_view name, uint32_t ink);
