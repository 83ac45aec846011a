#include "display/PcKeyLegends.h"
#include "display/CKeyboardModel.h"
#include "display/CLayoutLegends.h"
#include "display/VirtualKeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The keys of the four rows: Z … ろ, A … ], Q … [, 1 … ¥.
const std::vector<unsigned> kLowerWhite = {0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E,
                                           0x4D, 0xBC, 0xBE, 0xBF, 0xE2};
const std::vector<unsigned> kLowerBlack = {0x41, 0x53, 0x44, 0x46, 0x47, 0x48,
                                           0x4A, 0x4B, 0x4C, 0xBB, 0xBA, 0xDD};
const std::vector<unsigned> kUpperWhite = {0x51, 0x57, 0x45, 0x52, 0x54, 0x59,
                                           0x55, 0x49, 0x4F, 0x50, 0xC0, 0xDB};
const std::vector<unsigned> kUpperBlack = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                           0x38, 0x39, 0x30, 0xBD, 0xDE, 0xDC};

struct Legend {
    int slot;
    int kind;
    unsigned vk;
};

// What the keyboard shows with the default bases (7 and 18): every key that a PC key plays,
// silent black slots left out, and on black slot 18 the upper manual's 1 rather than ].
const std::vector<Legend> kDefaultLegends = {
    {7, 1, 'Z'},       {8, 1, 'X'},           {9, 1, 'C'},
    {10, 1, 'V'},      {11, 1, 'B'},          {12, 1, 'N'},
    {13, 1, 'M'},      {14, 1, VK_OEM_COMMA}, {15, 1, VK_OEM_PERIOD},
    {16, 1, VK_OEM_2}, {17, 1, VK_OEM_102},   {8, 2, 'S'},
    {9, 2, 'D'},       {11, 2, 'G'},          {12, 2, 'H'},
    {13, 2, 'J'},      {15, 2, 'L'},          {16, 2, VK_OEM_PLUS},
    {18, 1, 'Q'},      {19, 1, 'W'},          {20, 1, 'E'},
    {21, 1, 'R'},      {22, 1, 'T'},          {23, 1, 'Y'},
    {24, 1, 'U'},      {25, 1, 'I'},          {26, 1, 'O'},
    {27, 1, 'P'},      {28, 1, VK_OEM_3},     {29, 1, VK_OEM_4},
    {18, 2, '1'},      {19, 2, '2'},          {20, 2, '3'},
    {22, 2, '5'},      {23, 2, '6'},          {25, 2, '8'},
    {26, 2, '9'},      {27, 2, '0'},          {29, 2, VK_OEM_7},
    {30, 2, VK_OEM_5},
};

std::vector<Legend> Shifted(const std::vector<Legend>& legends, int slots) {
    std::vector<Legend> shifted = legends;
    for (Legend& legend : shifted) {
        legend.slot += slots;
    }
    return shifted;
}

// The picture without legends with each legend painted in its cell: on a white key columns
// 12i + 4 to 12i + 8 of rows 29 to 35, between the black keys and the red mark, in black; on a
// black key columns 12i - 2 to 12i + 2 of rows 3 to 9, above the mark, in white.
CSurface WithLegends(CSurface picture, const std::vector<Legend>& legends) {
    for (const Legend& legend : legends) {
        const LegendRows* rows = LegendGlyph(CLayoutLegends().Legend(legend.vk));
        EXPECT_NE(rows, nullptr) << legend.vk;
        if (rows == nullptr) {
            continue;
        }
        const bool white = legend.kind == 1;
        const int left = white ? 12 * legend.slot + 4 : 12 * legend.slot - 2;
        const int top = white ? 29 : 3;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 5; ++x) {
                if ((*rows)[static_cast<std::size_t>(y)][x] == '#') {
                    picture.SetPixel(left + x, top + y,
                                     white ? CSurface::kBlack : CSurface::kWhite);
                }
            }
        }
    }
    return picture;
}

int Differences(const CSurface& shown, const CSurface& expected) {
    int count = 0;
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            if (shown.Pixel(x, y) != expected.Pixel(x, y)) {
                if (count < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
                ++count;
            }
        }
    }
    return count;
}

class LegendsTest : public ::testing::Test {
protected:
    LegendsTest() {
        keys.SetOctaves(6);
        plain = keys.Compose();
        keys.SetShowPcKeys(true);
    }

    CKeyboardModel keys;
    CSurface plain;
};

} // namespace

TEST(PcKeyLegends, EveryPlayingKeyOfTheJapaneseLayoutHasItsOwnFiveBySevenLegend) {
    std::set<std::string> shapes;
    for (const auto* row : {&kLowerWhite, &kLowerBlack, &kUpperWhite, &kUpperBlack}) {
        for (unsigned vk : *row) {
            const LegendRows* rows = LegendGlyph(CLayoutLegends().Legend(vk));
            ASSERT_NE(rows, nullptr) << vk;
            std::string shape;
            for (const char* line : *rows) {
                ASSERT_EQ(std::strlen(line), 5u) << vk;
                ASSERT_EQ(std::strspn(line, "#."), 5u) << vk;
                shape += line;
            }
            EXPECT_NE(shape.find('#'), std::string::npos) << vk;
            EXPECT_TRUE(shapes.insert(shape).second) << "legend of " << vk << " repeats one";
        }
    }
    EXPECT_EQ(shapes.size(), 48u);
    for (unsigned vk : {0u, 0x20u, 0x25u, 0x27u, VK_F5, 0x60u, 0x10u}) {
        EXPECT_EQ(CLayoutLegends().Legend(vk), "") << vk;
    }
}

TEST(PcKeyLegends, DrawingLeavesThePaperAndClipsAtTheEdges) {
    CSurface surface(8, 9, 0xff123456u);
    DrawLegendGlyph(surface, 4, 5, *LegendGlyph("H"), CSurface::kBlack);
    // H: columns 0 and 4 of every row, the bar across row 3.
    EXPECT_EQ(surface.Pixel(4, 5), CSurface::kBlack);
    EXPECT_EQ(surface.Pixel(5, 5), 0xff123456u);
    EXPECT_EQ(surface.Pixel(7, 8), CSurface::kBlack);
}

TEST_F(LegendsTest, DefaultBasesShowEachKeysLegendOnTheKeyItPlays) {
    EXPECT_EQ(Differences(keys.Compose(), WithLegends(plain, kDefaultLegends)), 0);
}

TEST_F(LegendsTest, LegendsFollowTheShiftAndTheBases) {
    ASSERT_TRUE(keys.ShiftOctave(1));
    EXPECT_EQ(Differences(keys.Compose(), WithLegends(plain, Shifted(kDefaultLegends, 7))), 0);
    ASSERT_TRUE(keys.ShiftOctave(-2));
    EXPECT_EQ(Differences(keys.Compose(), WithLegends(plain, Shifted(kDefaultLegends, -7))), 0);
    ASSERT_TRUE(keys.ShiftOctave(1));
    keys.SetLeftKey(0, 14);
    keys.SetLeftKey(1, 25);
    EXPECT_EQ(Differences(keys.Compose(), WithLegends(plain, Shifted(kDefaultLegends, 7))), 0);
}

TEST_F(LegendsTest, ManualsOnOneAnotherShowTheUpperManualsKeys) {
    keys.SetLeftKey(0, 7);
    keys.SetLeftKey(1, 7);
    std::vector<Legend> upper;
    for (std::size_t i = 0; i < kUpperWhite.size(); ++i) {
        upper.push_back({7 + static_cast<int>(i), 1, kUpperWhite[i]});
    }
    for (std::size_t i = 0; i < kUpperBlack.size(); ++i) {
        const int slot = 7 + static_cast<int>(i);
        if (slot % 7 != 0 && slot % 7 != 3) {
            upper.push_back({slot, 2, kUpperBlack[i]});
        }
    }
    EXPECT_EQ(Differences(keys.Compose(), WithLegends(plain, upper)), 0);
}

TEST_F(LegendsTest, KeysAtTheTopEndShowNothingBeyondTheLastKey) {
    keys.SetLeftKey(1, 30);
    // Upper manual from E5: Q … [ on white slots 30 to 41; the number row up to slot 41, and
    // black slot 42 holds no key.
    std::vector<Legend> legends(kDefaultLegends.begin(), kDefaultLegends.begin() + 18);
    legends.push_back({18, 2, VK_OEM_6});
    for (std::size_t i = 0; i < kUpperWhite.size(); ++i) {
        legends.push_back({30 + static_cast<int>(i), 1, kUpperWhite[i]});
    }
    for (std::size_t i = 0; i < kUpperBlack.size(); ++i) {
        const int slot = 30 + static_cast<int>(i);
        if (slot < 42 && slot % 7 != 0 && slot % 7 != 3) {
            legends.push_back({slot, 2, kUpperBlack[i]});
        }
    }
    EXPECT_EQ(Differences(keys.Compose(), WithLegends(plain, legends)), 0);
}

TEST_F(LegendsTest, MarksOfKeysThatAreDownStayClearOfTheLegends) {
    keys.OnPcKey(WM_KEYDOWN, 0x5A); // Z: white slot 7
    keys.OnPcKey(WM_KEYDOWN, 0x32); // 2: black slot 19
    CSurface expected = WithLegends(plain, kDefaultLegends);
    expected.Fill(12 * 7 + 3, 38, 7, 7, 0xffff0000u);
    expected.Fill(12 * 19 - 4 + 1, 18, 7, 7, 0xffff0000u);
    EXPECT_EQ(Differences(keys.Compose(), expected), 0);
}

TEST_F(LegendsTest, SwitchedOffThePictureIsTheOneWithoutLegends) {
    ASSERT_NE(keys.Compose(), plain);
    keys.SetShowPcKeys(false);
    EXPECT_EQ(keys.Compose(), plain);
}

TEST_F(LegendsTest, AShiftKeyShowsAnArrowBelowItsLegendAndAPlainKeyNone) {
    // Z with Shift on white slot 10, 2 plain on black slot 19: a legend each, the arrow (its
    // point, then three columns) in the key's middle one row below the Shift key's legend.
    std::vector<CKeyboardModel::SlotKey> white(keys.WhiteKeys().size());
    std::vector<CKeyboardModel::SlotKey> black(keys.BlackKeys().size());
    white[10] = {'Z', true};
    black[19] = {'2', false};
    CSurface shown = plain;
    keys.DrawSlotLegends(shown, white, black);
    CSurface expected = WithLegends(plain, {{10, 1, 'Z'}, {19, 2, '2'}});
    expected.SetPixel(12 * 10 + 6, 37, CSurface::kBlack);
    expected.Fill(12 * 10 + 5, 38, 3, 1, CSurface::kBlack);
    EXPECT_EQ(Differences(shown, expected), 0);
}
