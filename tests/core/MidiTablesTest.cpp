#include "midi/MidiTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(MidiTables, ProgramNamesAreTheGeneralMidiNamesInUpperCase) {
    EXPECT_STREQ(kProgramNames[0], "PIANO1");
    EXPECT_STREQ(kProgramNames[24], "NYLON-STR.GUITAR");
    EXPECT_STREQ(kProgramNames[30], "DISTORTION GUITAR");
    EXPECT_STREQ(kProgramNames[82], "SYN. CALLIOPE");
    EXPECT_STREQ(kProgramNames[127], "GUN SHOT");
    for (const char* name : kProgramNames) {
        ASSERT_NE(name, nullptr);
        SCOPED_TRACE(name);
        EXPECT_GT(std::strlen(name), 0u);
        EXPECT_LE(std::strlen(name), 17u);
        EXPECT_EQ(std::string(name).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-"),
                  std::string::npos);
    }
}

TEST(MidiTables, FamiliesCoverEightProgramsEachInOrder) {
    for (std::size_t row = 0; row < kProgramFamilies.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(kProgramFamilies[row].first, static_cast<int>(8 * row + 1));
        EXPECT_EQ(kProgramFamilies[row].last, static_cast<int>(8 * row + 8));
    }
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
    for (const Case c : {Case{1, 0}, Case{8, 0}, Case{9, 1}, Case{96, 11}, Case{97, 12},
                         Case{128, 15}, Case{0, -1}, Case{129, -1}, Case{-5, -1}}) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(FindProgramFamily(c.program), c.row);
    }
}

TEST(MidiTables, EachNoteChoiceIsLabelledWithTheNoteOfItsWhiteSlot) {
    // White slot i of the on-screen keyboard, with slot 0 at note 24 (C1).
    constexpr int kWhiteSteps[] = {0, 2, 4, 5, 7, 9, 11};
    constexpr char kLetters[] = "CDEFGAB";
    for (std::size_t row = 0; row < kNoteChoices.size(); ++row) {
        const NoteChoice& choice = kNoteChoices[row];
        SCOPED_TRACE(choice.label);
        EXPECT_EQ(choice.whiteKey, static_cast<int>(row) + 1);
        const int slot = choice.whiteKey;
        const int note = 24 + 12 * (slot / 7) + kWhiteSteps[slot % 7];
        const std::string expected = std::string(1, kLetters[slot % 7]) +
                                     std::to_string(note / 12 - 1) + " (" + std::to_string(note) +
                                     ")";
        EXPECT_EQ(choice.label, expected);
    }
    EXPECT_STREQ(kNoteChoices[0].label, "D1 (26)");
    EXPECT_STREQ(kNoteChoices[20].label, "C4 (60)");
    EXPECT_STREQ(kNoteChoices[29].label, "E5 (76)");
}
