/*
 * Checks the fixed MIDI tables: program names, program families and the choices of a note. The
 * names are compared with a full second list, so a change to a name has to be made in both places.
 * Families and note labels follow a rule, so their expected values are computed row by row, and a
 * few entries are also compared with literal text. Programs count from 1 in the families and in
 * the lookup, but the name table is indexed from 0.
 */
#include "midi/MidiTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace {

// The names as the display and the settings show them, spaces and full stops included.
constexpr std::array<const char*, 128> kExpectedProgramNames = {
    // 1-8
    "PIANO1",
    "PIANO2",
    "PIANO3",
    "HONKY-TONK",
    "E.PIANO1",
    "E.PIANO2",
    "HARPSICHORD",
    "CLAV.",
    // 9-16
    "CELESTA",
    "GLOCKENSPIEL",
    "MUSIC BOX",
    "VIBRAPHONE",
    "MARIMBA",
    "XYLOPHONE",
    "TUBULAR-BELL",
    "SANTUR",
    // 17-24
    "ORGAN1",
    "ORGAN2",
    "ORGAN3",
    "CHURCH ORG.1",
    "REED ORGAN",
    "ACCORDION FR",
    "HARMONICA",
    "BANDON EON",
    // 25-32
    "NYLON-STR.GUITAR",
    "STEEL-STR.GUITAR",
    "JAZZ GUITAR",
    "CLEAN GUITAR",
    "MUTED GUITAR",
    "OVERDRIVE GUITAR",
    "DISTORTION GUITAR",
    "GUITAR HARMONICS",
    // 33-40
    "ACOUSTIC BASS.",
    "FINGERED BASS",
    "PICKED BASS",
    "FRETLESS BASS",
    "SLAP BASS1",
    "SLAP BASS2",
    "SYNTH BASS1",
    "SYNTH BASS2",
    // 41-48
    "VIOLIN",
    "VIOLA",
    "CELLO",
    "CONTRABASS",
    "TREMOLO STR",
    "PIZZICATO STR",
    "HARP",
    "TIMPANI",
    // 49-56
    "STRINGS",
    "SLOW STRINGS",
    "SYN.STRINGS1",
    "SYN.STRINGS2",
    "CHOIR AAHS",
    "VOICE OOHS",
    "SYNVOX",
    "ORCHESTRA HIT",
    // 57-64
    "TRUMPET",
    "TROMBONE",
    "TUBA",
    "MUTED TRUMPET",
    "FRENCH HORNS",
    "BRASS1",
    "SYNTH BRASS1",
    "SYNTH BRASS2",
    // 65-72
    "SOPRANO SAX",
    "ALTO SAX",
    "TENOR SAX",
    "BARITONE SAX",
    "OBOE",
    "ENGLISH HORN",
    "BASSOON",
    "CLARINET",
    // 73-80
    "PICCOLO",
    "FLUTE",
    "RECORDER",
    "PAN FLUTE",
    "BOTTLE BLOW",
    "SHAKUHACHI",
    "WHISTLE",
    "OCARINA",
    // 81-88
    "SQUARE WAVE",
    "SAW WAVE",
    "SYN. CALLIOPE",
    "CHIFFER LEAD",
    "CHARANG",
    "SOLO VOX",
    "5TH SAW WAVE",
    "BASS LEAD",
    // 89-96
    "FANTASIA",
    "WARM PAD",
    "POLYSYNTH",
    "SPACE VOICE",
    "BOWED GLASS",
    "METAL PAD",
    "HALO PAD",
    "SWEEP PAD",
    // 97-104
    "ICE RAIN",
    "SOUNDTRACK",
    "CRYSTAL",
    "ATMOSPHERE",
    "BRIGHTNESS",
    "GOBLIN",
    "ECHO DROPS",
    "STAR THEME",
    // 105-112
    "SITAR",
    "BANJO",
    "SHAMISEN",
    "KOTO",
    "KALIMBA",
    "BAGPIPE",
    "FIDDLE",
    "SHANAI",
    // 113-120
    "TINKLE BELL",
    "AGOGO",
    "STEEL DRUMS",
    "WOODBLOCK",
    "TAIKO",
    "MELO.TOM1",
    "SYNTH DRUM",
    "REVERSE CYM.",
    // 121-128
    "GT.FRETNOISE",
    "BREATH NOISE",
    "SEASHORE",
    "BIRD",
    "TELEPHONE1",
    "HELICOPTER",
    "APPLAUSE",
    "GUN SHOT",
};

} // namespace

TEST(MidiTables, ProgramNamesAreTheGeneralMidiNamesInUpperCase) {
    for (std::size_t i = 0; i < kProgramNames.size(); ++i) {
        // Stops at a missing name, so the comparison below has text on both sides.
        ASSERT_NE(kProgramNames[i], nullptr);
        // Reports the program as counted from 1: index 0 is program 1.
        SCOPED_TRACE(testing::Message() << "program " << i + 1);
        EXPECT_STREQ(kProgramNames[i], kExpectedProgramNames[i]);
    }
}

TEST(MidiTables, FamiliesCoverEightProgramsEachInOrder) {
    for (std::size_t row = 0; row < kProgramFamilies.size(); ++row) {
        SCOPED_TRACE(row);
        // Eight programs a row without gaps or overlap: row 11 runs from 89 to 96, and row 15 ends
        // at 128.
        EXPECT_EQ(kProgramFamilies[row].first, static_cast<int>(8 * row + 1));
        EXPECT_EQ(kProgramFamilies[row].last, static_cast<int>(8 * row + 8));
    }
    // The rule above covers the ranges but not the names, so some are compared as text, byte for
    // byte, full-width letters included.
    EXPECT_STREQ(kProgramFamilies[0].name, "ピアノ");
    EXPECT_STREQ(kProgramFamilies[5].name, "ストリングス／オーケストラ");
    EXPECT_STREQ(kProgramFamilies[11].name, "シンセ・パッド");
    EXPECT_STREQ(kProgramFamilies[12].name, "シンセＳＦＸ");
    EXPECT_STREQ(kProgramFamilies[15].name, "ＳＦＸ");
}

TEST(MidiTables, FindsTheFamilyOfAProgramOrNone) {
    struct Case {
        int program;
        int row;
    };
    // Both sides of a boundary are tried (8 and 9, 96 and 97), then the last program, then numbers
    // outside 1 to 128, for which the answer is -1 rather than the nearest row.
    for (const Case c : {Case{1, 0}, Case{8, 0}, Case{9, 1}, Case{96, 11}, Case{97, 12},
                         Case{128, 15}, Case{0, -1}, Case{129, -1}, Case{-5, -1}}) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(FindProgramFamily(c.program), c.row);
    }
}

TEST(MidiTables, EachNoteChoiceIsLabelledWithTheNoteOfItsWhiteSlot) {
    // White slot i of the on-screen keyboard, with slot 0 at note 24 (C1).
    constexpr int kWhiteSteps[] = {0, 2, 4, 5, 7, 9, 11};
    // Runs in step with kWhiteSteps, as both are indexed by slot % 7; change one and the other
    // must follow.
    constexpr char kLetters[] = "CDEFGAB";
    for (std::size_t row = 0; row < kNoteChoices.size(); ++row) {
        const NoteChoice& choice = kNoteChoices[row];
        SCOPED_TRACE(choice.label);
        // The choices begin at white slot 1, so row 0 is D1 and the C1 of slot 0 is not offered.
        EXPECT_EQ(choice.whiteKey, static_cast<int>(row) + 1);
        const int slot = choice.whiteKey;
        // Seven white slots make an octave of 12 notes: slot 21 gives 24 + 12 * 3 + 0 = 60, and
        // slot 30 gives 24 + 12 * 4 + 4 = 76.
        const int note = 24 + 12 * (slot / 7) + kWhiteSteps[slot % 7];
        // Formatted rather than concatenated: GCC 12 warns falsely (-Wrestrict) on chains of
        // std::string additions at -O3.
        char expected[16];
        // Octaves are numbered so that note 60 is C4: 60 / 12 - 1 = 4. The longest label here
        // takes 7 characters, well within the buffer.
        std::snprintf(expected, sizeof expected, "%c%d (%d)", kLetters[slot % 7], note / 12 - 1,
                      note);
        EXPECT_STREQ(choice.label, expected);
    }
    // Literal labels guard against an error in the arithmetic above, which would otherwise set the
    // wrong expectation.
    EXPECT_STREQ(kNoteChoices[0].label, "D1 (26)");
    EXPECT_STREQ(kNoteChoices[20].label, "C4 (60)");
    EXPECT_STREQ(kNoteChoices[29].label, "E5 (76)");
}
