/*
 * Tests the on-screen keyboard as a model: which slot a PC key or a mouse press falls on, which
 * note events go out and which keys are marked. KeyboardTest holds a six-octave model whose notes
 * go to a log, and most tests press something, take the log and look at the slot arrays. White and
 * black keys are numbered separately; kind 1 means white and kind 2 black. Tables of cases cover
 * key rows, mouse points, octave shifts and keys held while the bases move. Others compare the
 * composed picture pixel by pixel.
 */
#include "display/CKeyboardModel.h"
#include "display/INoteSink.h"
#include "display/KeyPictures.h"
#include "display/VirtualKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Serves each case type that has a name member. Test names take only letters, digits and
// underscores, so "Z to ro" becomes "Z_to_ro"; names within one table must stay distinct after
// that.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

class CNoteLog : public INoteSink {
public:
    void OnNoteOn(int note, std::optional<int>) override {
        events.push_back("on " + std::to_string(note));
    }
    void OnNoteOff(int note) override { events.push_back("off " + std::to_string(note)); }
    // Returns the events and leaves the log empty, so the next check sees only what came after
    // this one.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

// The keyboard as the view sets it up: six octaves, the bases of the settings.
class KeyboardTest : public ::testing::Test {
protected:
    // The bases are left at the model's defaults, slot 7 for the lower manual and slot 18 for the
    // upper.
    KeyboardTest() {
        keys.SetOctaves(6);
        keys.SetView(&log);
    }

    // Counts entries equal to 1 instead of adding them up, because the black slots without a key
    // hold 9.
    int MarkedCount() const {
        const auto& white = keys.WhiteKeys();
        const auto& black = keys.BlackKeys();
        return static_cast<int>(std::count(white.begin(), white.end(), 1) +
                                std::count(black.begin(), black.end(), 1));
    }

    CKeyboardModel keys;
    CNoteLog log;
};

// The two bases are the slots where the lower and the upper manual begin. vks and notes belong
// together by index and must have the same length. Zero can stand for silence because the lowest
// key plays 24.
struct RowCase {
    const char* name;
    int leftKey0;
    int leftKey1;
    std::vector<unsigned> vks;
    int kind;
    std::vector<int> notes; // 0 = silent
};

// These lists follow the keys from left to right, and the notes expected of them are matched by
// position, so their order matters.
const std::vector<unsigned> kLowerWhite = {0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E,
                                           0x4D, 0xBC, 0xBE, 0xBF, 0xE2};
const std::vector<unsigned> kLowerBlack = {0x41, 0x53, 0x44, 0x46, 0x47, 0x48,
                                           0x4A, 0x4B, 0x4C, 0xBB, 0xBA, 0xDD};
const std::vector<unsigned> kUpperWhite = {0x51, 0x57, 0x45, 0x52, 0x54, 0x59,
                                           0x55, 0x49, 0x4F, 0x50, 0xC0, 0xDB};
const std::vector<unsigned> kUpperBlack = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                           0x38, 0x39, 0x30, 0xBD, 0xDE, 0xDC};

// A white key plays the slot at the base plus its place in the row: Z at base 7 gives slot 7, note
// 36. A black row counts the same way, and black slot i lies just left of white slot i: S, second
// in its row, gives black slot 8, note 37. Slots without a black key are silent, such as slot 7
// under A. Six octaves end at slot 41, so from base 40 two keys sound and the rest do not. From
// base -5 the sixth key is the first to reach slot 0. INT_MAX plus a place in the row does not fit
// an int and must still end in silence.
const RowCase kRowCases[] = {
    {"Z to ro", 7, 18, kLowerWhite, 1, {36, 38, 40, 41, 43, 45, 47, 48, 50, 52, 53}},
    {"A to ]", 7, 18, kLowerBlack, 2, {0, 37, 39, 0, 42, 44, 46, 0, 49, 51, 0, 54}},
    {"Q to [", 7, 18, kUpperWhite, 1, {55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74}},
    {"1 to yen", 7, 18, kUpperBlack, 2, {54, 56, 58, 0, 61, 63, 0, 66, 68, 70, 0, 73, 75}},
    {"upper white from E5",
     7,
     30,
     kUpperWhite,
     1,
     {76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95}},
    {"numbers from E5", 7, 30, kUpperBlack, 2, {75, 0, 78, 80, 82, 0, 85, 87, 0, 90, 92, 94, 0}},
    {"A from D1", 1, 18, kLowerBlack, 2, {25, 27, 0, 30, 32, 34, 0, 37, 39, 0, 42, 44}},
    // Bases from a hand-edited file: keys beyond either end of the keyboard stay silent.
    {"upper white from slot 40", 7, 40, kUpperWhite, 1, {93, 95, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"numbers from slot 40", 7, 40, kUpperBlack, 2, {92, 94, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"lower white from slot -5", -5, 18, kLowerWhite, 1, {0, 0, 0, 0, 0, 24, 26, 28, 29, 31, 33}},
    {"lower black from slot -5", -5, 18, kLowerBlack, 2, {0, 0, 0, 0, 0, 0, 25, 27, 0, 30, 32, 34}},
    {"upper white from INT_MAX", 7, INT_MAX, kUpperWhite, 1, std::vector<int>(12, 0)},
    {"numbers from INT_MIN", 7, INT_MIN, kUpperBlack, 2, std::vector<int>(13, 0)},
};

class PcKeyRows : public KeyboardTest, public ::testing::WithParamInterface<RowCase> {};

// GoogleTest finds this function by the argument's type and prints the case by its name in failure
// messages, instead of dumping the bytes of the struct.
void PrintTo(const RowCase& c, std::ostream* out) {
    *out << c.name;
}

} // namespace

TEST_P(PcKeyRows, EachKeyPlaysItsNoteAndMarksItsSlot) {
    const RowCase& c = GetParam();
    keys.SetLeftKey(0, c.leftKey0);
    keys.SetLeftKey(1, c.leftKey1);
    // The loop reads notes by the index of vks, so a shorter list would be read past its end.
    ASSERT_EQ(c.vks.size(), c.notes.size());
    for (std::size_t i = 0; i < c.vks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.vks[i]);
        const int note = c.notes[i];
        keys.OnPcKey(WM_KEYDOWN, c.vks[i]);
        if (note == 0) {
            EXPECT_TRUE(log.Take().empty());
            EXPECT_EQ(MarkedCount(), 0);
        } else {
            EXPECT_EQ(log.Take(), std::vector<std::string>{"on " + std::to_string(note)});
            EXPECT_EQ(MarkedCount(), 1);
            // The marked slot is the one whose note was played.
            const auto& states = c.kind == 1 ? keys.WhiteKeys() : keys.BlackKeys();
            // Works back from the mark to the note: the marked slot, passed to NoteFromKey, has to
            // give the note that was logged. A mark on the wrong key would fail here even if the
            // sound was right.
            const auto slot = std::find(states.begin(), states.end(), 1) - states.begin();
            EXPECT_EQ(keys.NoteFromKey(static_cast<int>(slot), c.kind), note);
        }
        // The key comes up before the next one goes down, which is why a single mark can be
        // expected above.
        keys.OnPcKey(WM_KEYUP, c.vks[i]);
        EXPECT_EQ(log.Take(), note == 0 ? std::vector<std::string>{}
                                        : std::vector<std::string>{"off " + std::to_string(note)});
        EXPECT_EQ(MarkedCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, PcKeyRows, ::testing::ValuesIn(kRowCases), CaseName<RowCase>);

TEST(CKeyboardModel, NotesOfSlots) {
    // This model still has its default three octaves, so NoteFromKey answers for slots beyond the
    // keys it holds. White slot 41 is the seventh key of the sixth octave: 24 + 5 × 12 + 11 = 95.
    // The black slot of the same number is one semitone lower, 94.
    const CKeyboardModel keys;
    struct Case {
        int index, kind, note;
    };
    for (const Case c : {Case{0, 1, 24}, Case{7, 1, 36}, Case{21, 1, 60}, Case{41, 1, 95},
                         Case{1, 2, 25}, Case{6, 2, 34}, Case{20, 2, 58}, Case{41, 2, 94}}) {
        EXPECT_EQ(keys.NoteFromKey(c.index, c.kind), c.note) << c.index << " kind " << c.kind;
    }
}

TEST_F(KeyboardTest, OtherKeysAndMessagesDoNothing) {
    for (unsigned vk : {0x20u, VK_F5, VK_F6, VK_F7, 0x25u, 0x10u, 0x11u, 0x60u, 0x00u}) {
        keys.OnPcKey(WM_KEYDOWN, vk);
        keys.OnPcKey(WM_KEYUP, vk);
    }
    // Z would play on a key-down, so the silence here comes from the message and not from the key.
    keys.OnPcKey(0x102, 0x5A); // WM_CHAR
    keys.OnPcKey(0x104, 0x5A); // WM_SYSKEYDOWN
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(MarkedCount(), 0);
}

TEST_F(KeyboardTest, TwoPcKeysOnOneSlotShareOneMark) {
    // With the default bases both keys reach black slot 18: ] is twelfth in the lower row, 7 + 11,
    // and 1 is first in the upper row, 18 + 0.
    keys.OnPcKey(WM_KEYDOWN, 0xDD); // ]
    keys.OnPcKey(WM_KEYDOWN, 0x31); // 1
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"on 54", "on 54"}));
    EXPECT_EQ(keys.BlackKeys()[18], 1);
    keys.OnPcKey(WM_KEYUP, 0x31);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"off 54"});
    // The mark is not counted per key: the first release clears it while ] is still down.
    EXPECT_EQ(keys.BlackKeys()[18], 0);
}

TEST(CKeyboardModel, OctavesRebuildTheArraysOnlyFromOneToSix) {
    CKeyboardModel keys;
    EXPECT_EQ(keys.GetOctaves(), 3);
    EXPECT_EQ(keys.WhiteKeys().size(), 21u);
    keys.SetOctaves(1);
    EXPECT_EQ(keys.WhiteKeys(), std::vector<int>(7, 0));
    // There is one more black slot than there are white keys. The 9 marks a place without a black
    // key: left of C, between E and F, and at the far right end.
    EXPECT_EQ(keys.BlackKeys(), (std::vector<int>{9, 0, 0, 9, 0, 0, 0, 9}));
    keys.SetOctaves(6);
    // No sink is set on this model, so pressing keys has to work without one. The two marks are
    // there to show whether a call rebuilt the arrays.
    keys.OnPcKey(WM_KEYDOWN, 0x5A);
    keys.OnPcKey(WM_KEYDOWN, 0x32);
    // Numbers outside 1 to 6 are ignored entirely: the octave count and the marks of held keys
    // stay.
    for (int n : {0, 7, -1}) {
        keys.SetOctaves(n);
        EXPECT_EQ(keys.GetOctaves(), 6);
        EXPECT_EQ(keys.WhiteKeys()[7], 1);
        EXPECT_EQ(keys.BlackKeys()[19], 1);
    }
    // The number is the same as before, yet a valid call rebuilds the arrays and thereby clears
    // the marks.
    keys.SetOctaves(6);
    EXPECT_EQ(keys.WhiteKeys(), std::vector<int>(42, 0));
    EXPECT_EQ(keys.BlackKeys()[19], 0);
    EXPECT_EQ(keys.BlackKeys()[42], 9);
    // Of the 43 black slots, seven are multiples of 7 and six leave the remainder 3, which gives
    // 13 without a key.
    EXPECT_EQ(std::count(keys.BlackKeys().begin(), keys.BlackKeys().end(), 9), 13);
}

TEST(CKeyboardModel, LeftKeyRowsOtherThanZeroAndOneAreIgnored) {
    CKeyboardModel keys;
    // Only rows 0 and 1 exist. A wrong row must not reach either base, so both are read back and
    // still have their defaults.
    keys.SetLeftKey(-1, 3);
    keys.SetLeftKey(2, 3);
    EXPECT_EQ(keys.GetLeftKey(0), 7);
    EXPECT_EQ(keys.GetLeftKey(1), 18);
    keys.SetLeftKey(1, 30);
    EXPECT_EQ(keys.GetLeftKey(1), 30);
}

struct PressCase {
    const char* name;
    int x, y;
    int kind; // 0 = nothing held
    int key;
    int note;
};

// The points sit on the edges of the hit areas. A black key is found only from y 1 to y 27: at y 0
// and from y 28 on, the same x gives a white key. At slot 3, between E and F, a press near the top
// goes through to the white key. Horizontally, 505 is still the last white key and 506 hits
// nothing.
const PressCase kPressCases[] = {
    {"white key 1", 20, 40, 1, 1, 26},
    {"black slot 1", 10, 10, 2, 1, 25},
    {"below the black keys", 10, 30, 1, 0, 24},
    {"y 0 tests only white keys", 10, 0, 1, 0, 24},
    {"y 27 is the last black row", 16, 27, 2, 1, 25},
    {"y 28 is white", 16, 28, 1, 1, 26},
    {"frame column x 12 below", 12, 30, 1, 0, 24},
    {"x 13 below", 13, 30, 1, 0, 24},
    {"frame column x 12 on black", 12, 10, 2, 1, 25},
    {"x 13 on black", 13, 10, 2, 1, 25},
    {"no black key between E and F", 40, 10, 1, 3, 29},
    {"no black key left of C", 4, 10, 1, 0, 24},
    {"last white key", 505, 40, 1, 41, 95},
    {"right of the image", 506, 40, 0, 0, 0},
    {"left of the image", -1, 40, 0, 0, 0},
};

class MousePresses : public KeyboardTest, public ::testing::WithParamInterface<PressCase> {};

void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(MousePresses, PressHoldsTheKeyUnderThePointerAndReleaseLetsItGo) {
    const PressCase& c = GetParam();
    keys.OnLButtonDown(c.x, c.y);
    EXPECT_EQ(keys.GetMouseKind(), c.kind);
    // After a miss only the kind counts. It is 0, so the key number is not looked at.
    if (c.kind == 0) {
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(MarkedCount(), 0);
    } else {
        EXPECT_EQ(keys.GetMouseKey(), c.key);
        EXPECT_EQ(log.Take(), std::vector<std::string>{"on " + std::to_string(c.note)});
        const auto& states = c.kind == 1 ? keys.WhiteKeys() : keys.BlackKeys();
        EXPECT_EQ(states[static_cast<std::size_t>(c.key)], 1);
        EXPECT_EQ(MarkedCount(), 1);
    }
    // Releasing after a miss must be harmless, as a button-up arrives whether or not the press hit
    // a key.
    keys.OnLButtonUp();
    EXPECT_EQ(log.Take(), c.kind == 0 ? std::vector<std::string>{}
                                      : std::vector<std::string>{"off " + std::to_string(c.note)});
    EXPECT_EQ(keys.GetMouseKind(), 0);
    EXPECT_EQ(MarkedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, MousePresses, ::testing::ValuesIn(kPressCases),
                         CaseName<PressCase>);

TEST_F(KeyboardTest, PressWhileTheMouseStillHoldsAKeyReleasesItFirst) {
    keys.OnLButtonDown(20, 40);
    // No button-up came in between. The first note has to end before the second starts, or it
    // would sound on with nothing left to release it.
    keys.OnLButtonDown(10, 10);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"on 26", "off 26", "on 25"}));
    EXPECT_EQ(keys.WhiteKeys()[1], 0);
    EXPECT_EQ(keys.BlackKeys()[1], 1);
    keys.OnLButtonUp();
    EXPECT_EQ(log.Take(), std::vector<std::string>{"off 25"});
}

TEST_F(KeyboardTest, MouseAndPcKeyShareTheMarkButNotTheirNotes) {
    keys.OnPcKey(WM_KEYDOWN, 0x5A); // Z, white slot 7
    keys.OnLButtonDown(90, 40);     // white slot 7 too
    keys.OnLButtonUp();
    // Each source sends its own note-on, and the mouse release ends only the mouse's note. The
    // shared mark goes out with it, although Z is still down.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"on 36", "on 36", "off 36"}));
    EXPECT_EQ(keys.WhiteKeys()[7], 0);
}

TEST_F(KeyboardTest, ReleaseAllKeysSendsOneNoteOffPerHeldKeyWithItsNote) {
    keys.OnPcKey(WM_KEYDOWN, 0x5A); // Z: 36 on white slot 7
    keys.OnPcKey(WM_KEYDOWN, 0x32); // 2: 56 on black slot 19
    keys.OnPcKey(WM_KEYDOWN, 0x41); // A: silent
    keys.OnPcKey(WM_KEYDOWN, 0x58); // X: 38, let go again
    keys.OnPcKey(WM_KEYUP, 0x58);
    keys.OnLButtonDown(20, 40); // 26 on white slot 1
    // A new base must not change the note a held key releases.
    keys.SetLeftKey(0, 14);
    // Drops the note-ons and the note-off of X, so the list below holds only what ReleaseAllKeys
    // sends.
    log.Take();
    keys.ReleaseAllKeys();
    std::vector<std::string> offs = log.Take();
    // Sorted because the order in which held keys are released is not part of what is tested. The
    // note of Z must be 36, the one it started, and not 48, which slot 14 would give.
    std::sort(offs.begin(), offs.end());
    EXPECT_EQ(offs, (std::vector<std::string>{"off 26", "off 36", "off 56"}));
    EXPECT_EQ(MarkedCount(), 0);
    EXPECT_EQ(keys.GetMouseKind(), 0);
    // A second call and the late button-up find nothing held, so no note is ended twice.
    keys.ReleaseAllKeys();
    keys.OnLButtonUp();
    EXPECT_TRUE(log.events.empty());
}

TEST_F(KeyboardTest, ReleaseAllKeysWithNothingHeldSendsNothing) {
    keys.OnPcKey(WM_KEYDOWN, 0x51);
    keys.OnPcKey(WM_KEYUP, 0x51);
    // This press misses the keyboard, so neither it nor the released Q may count as held.
    keys.OnLButtonDown(506, 40);
    log.Take();
    keys.ReleaseAllKeys();
    EXPECT_TRUE(log.events.empty());
}

TEST_F(KeyboardTest, PictureShowsEveryKeyInItsPlaceAndState) {
    const CSurface up = keys.Compose();
    // 42 white keys at a pitch of 12 take 504 columns, and the last key's right frame adds one
    // more.
    ASSERT_EQ(up.Width(), 505);
    ASSERT_EQ(up.Height(), 48);
    EXPECT_EQ(keys.WindowWidth(), 511);
    const CSurface sprite = MakeKeyboardBitmap();
    // White key i at 12i, 13 wide, sharing its frame columns with its neighbours.
    for (int i = 0; i < 42; ++i) {
        EXPECT_EQ(up.Pixel(12 * i, 40), CSurface::kBlack) << "white " << i;
        // Row 40 lies below the black keys, so column 12i + 6 shows the white key's own surface.
        EXPECT_EQ(up.Pixel(12 * i + 6, 40), CSurface::kWhite) << "white " << i;
    }
    EXPECT_EQ(up.Pixel(504, 30), CSurface::kBlack);
    // Black slot i at 12i - 4, 9 × 27, drawn over the white keys; silent slots show white.
    for (int i = 1; i < 42; ++i) {
        // Slot 0 would start at column -4, so the loop begins at 1. Slots that leave 0 or 3 when
        // divided by 7 have no black key, and the white key shows through.
        const bool key = i % 7 != 0 && i % 7 != 3;
        EXPECT_EQ(up.Pixel(12 * i - 4, 10), key ? CSurface::kBlack : CSurface::kWhite)
            << "black " << i;
        EXPECT_EQ(up.Pixel(12 * i - 4, 26), key ? CSurface::kBlack : CSurface::kWhite)
            << "black " << i;
        EXPECT_EQ(up.Pixel(12 * i - 4, 27), CSurface::kWhite) << "black " << i;
    }
    keys.OnPcKey(WM_KEYDOWN, 0x58); // X: white slot 8
    keys.OnPcKey(WM_KEYDOWN, 0x53); // S: black slot 8
    const CSurface down = keys.Compose();
    int changed = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 505; ++x) {
            // Each mark is a square of 7 × 7 pixels. White slot 8 starts at 8 × 12 = 96 and its
            // mark 3 columns further in; black slot 8 starts at 92 and its mark 1 column further
            // in.
            const bool whiteMark = x >= 96 + 3 && x < 96 + 10 && y >= 38 && y < 45;
            const bool blackMark = x >= 92 + 1 && x < 92 + 8 && y >= 18 && y < 25;
            const uint32_t expected = whiteMark || blackMark ? kKeyMarkRed : up.Pixel(x, y);
            changed += down.Pixel(x, y) != up.Pixel(x, y) ? 1 : 0;
            EXPECT_EQ(down.Pixel(x, y), expected) << x << "," << y;
        }
    }
    // The comparison with the red colour alone would also hold if the unpressed picture were red
    // there already. The count proves that both squares really changed.
    EXPECT_EQ(changed, 2 * 49);
}

TEST_F(KeyboardTest, TheSplitKeyIsMarkedByABlueBarAlongItsFootAndNothingElseChanges) {
    // Taken before any split key is set and before any key is pressed, as the reference for the
    // pixels outside the marks.
    const CSurface plain = keys.Compose();
    const struct {
        const char* name;
        std::optional<int> note;
        // The bar's rectangle; an empty one for none.
        int left, top, width, height;
    } cases[] = {
        {"C4, white slot 21", 60, 12 * 21 + 1, 45, 11, 2},
        {"C#4, black slot 22", 61, 12 * 22 - 4 + 1, 25, 7, 2},
        {"the keyboard's first key", 24, 1, 45, 11, 2},
        {"below the keyboard", 23, 0, 0, 0, 0},
        {"above the keyboard", 96, 0, 0, 0, 0},
        {"none", std::nullopt, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is the same one throughout, so each call also has to remove the bar of the
        // case before. A note outside 24 to 95, or no note, leaves no bar at all.
        keys.SetSplitKey(c.note);
        // Held down as well: the bar and the key's own mark both show.
        keys.OnPcKey(WM_KEYDOWN, 0x58); // X: white slot 8
        const CSurface marked = keys.Compose();
        keys.OnPcKey(WM_KEYUP, 0x58);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 505; ++x) {
                const bool bar =
                    x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                const bool held = x >= 96 + 3 && x < 96 + 10 && y >= 38 && y < 45;
                // The red mark of X ends at row 44 and sits on slot 8, so it overlaps none of the
                // bars and both can be expected in full.
                const uint32_t expected = bar    ? kSplitMarkBlue
                                          : held ? kKeyMarkRed
                                                 : plain.Pixel(x, y);
                ASSERT_EQ(marked.Pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

struct ShiftCase {
    const char* name;
    int leftKey0;
    int leftKey1;
    int lowest;  // shift reached by stepping down until refused
    int highest; // shift reached by stepping up until refused
    int zNote;   // note of Z at the highest shift, 0 = silent
};

// An octave is seven slots, and both bases have to stay within 0 to 41. From 7 and 18, one step
// down puts the lower base on 0 and a second would take it to -7. Three steps up put the upper
// base on 39, and a fourth would give 46. Z then plays slot 7 + 21 = 28, note 72. In the
// first-and-last-slot case each base blocks one direction, so no step is possible.
const ShiftCase kShiftCases[] = {
    {"default bases", 7, 18, -1, 3, 72},
    {"lowest and highest choices", 1, 30, 0, 1, 38},
    {"upper manual below the lower", 30, 1, 0, 1, 88},
    {"both on slot 14", 14, 14, -2, 3, 84},
    {"first keys on the first and last slot", 0, 41, 0, 0, 24},
    // A hand-edited base beyond the keyboard: every shift is refused, as a step keeps it out.
    {"base beyond the keyboard", 7, 50, 0, 0, 36},
};

class OctaveShifts : public KeyboardTest, public ::testing::WithParamInterface<ShiftCase> {};

void PrintTo(const ShiftCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(OctaveShifts, StepsStopWhereAFirstKeyWouldLeaveTheKeyboard) {
    const ShiftCase& c = GetParam();
    keys.SetLeftKey(0, c.leftKey0);
    keys.SetLeftKey(1, c.leftKey1);
    // Runs exactly as many steps as the table allows; the call after the loop has to be the first
    // one refused. With a lowest shift of 0 the loop does not run at all.
    for (int step = -1; step >= c.lowest; --step) {
        EXPECT_TRUE(keys.ShiftOctave(-1)) << "down to " << step;
    }
    EXPECT_FALSE(keys.ShiftOctave(-1));
    EXPECT_EQ(keys.GetOctaveShift(), c.lowest);
    // Climbs from the lowest shift right up to the highest, so the way back through 0 is covered
    // too.
    for (int step = c.lowest + 1; step <= c.highest; ++step) {
        EXPECT_TRUE(keys.ShiftOctave(1)) << "up to " << step;
    }
    EXPECT_FALSE(keys.ShiftOctave(1));
    // A step of zero octaves counts as refused and moves nothing.
    EXPECT_FALSE(keys.ShiftOctave(0));
    EXPECT_EQ(keys.GetOctaveShift(), c.highest);
    // The Keyboard page's bases stay as they are.
    EXPECT_EQ(keys.GetLeftKey(0), c.leftKey0);
    EXPECT_EQ(keys.GetLeftKey(1), c.leftKey1);

    // Z shows that the shift reaches the notes and not only the number that GetOctaveShift
    // returns.
    keys.OnPcKey(WM_KEYDOWN, 0x5A);
    keys.OnPcKey(WM_KEYUP, 0x5A);
    const std::string z = std::to_string(c.zNote);
    const std::vector<std::string> played =
        c.zNote == 0 ? std::vector<std::string>{} : std::vector<std::string>{"on " + z, "off " + z};
    EXPECT_EQ(log.Take(), played);
}

INSTANTIATE_TEST_SUITE_P(Bases, OctaveShifts, ::testing::ValuesIn(kShiftCases),
                         CaseName<ShiftCase>);

TEST_F(KeyboardTest, ShiftedManualsPlayAnOctaveAwayAndFallSilentBeyondTheKeyboard) {
    ASSERT_TRUE(keys.ShiftOctave(1));
    ASSERT_TRUE(keys.ShiftOctave(1));
    ASSERT_TRUE(keys.ShiftOctave(1));
    // Upper white row from slot 39: Q W E on the last three white keys, the rest silent.
    for (unsigned vk : kUpperWhite) {
        keys.OnPcKey(WM_KEYDOWN, vk);
        keys.OnPcKey(WM_KEYUP, vk);
    }
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"on 91", "off 91", "on 93", "off 93", "on 95", "off 95"}));
    // S normally plays black slot 8, note 37; 21 slots further up it plays 37 + 36 = 73.
    keys.OnPcKey(WM_KEYDOWN, 0x53); // S: black slot 29
    EXPECT_EQ(log.Take(), std::vector<std::string>{"on 73"});
    EXPECT_EQ(keys.BlackKeys()[29], 1);
}

struct HeldKeyCase {
    const char* name;
    int leftKey0;
    unsigned vk;
    // Slot, kind and note describe the key-down, before the base or the shift moves. The key-up
    // has to match them and not the new position.
    int slot;
    int kind;
    int note;
    int movedLeftKey0; // the lower base at the key-up
    int shift;         // octaves shifted while the key is held
};

// Looking the key up again at its release would go wrong in each case. Z pressed at base 7 plays
// 36, but after one octave up the lookup would give 48 and leave 36 sounding.
const HeldKeyCase kHeldKeyCases[] = {
    {"Z through a shift up", 7, 0x5A, 7, 1, 36, 7, 1},
    {"Z through a shift down", 7, 0x5A, 7, 1, 36, 7, -1},
    {"Z through a new base", 7, 0x5A, 7, 1, 36, 14, 0},
    {"S through a new base and a shift", 7, 0x53, 8, 2, 37, 14, 1},
    // At the key-up A names slot 7, which holds no key: the note would stay on.
    {"A onto a silent slot", 8, 0x41, 8, 2, 37, 7, 0},
    // At the key-up Z lies beyond the keyboard.
    {"Z beyond the keyboard", 7, 0x5A, 7, 1, 36, 45, 0},
};

class HeldKeys : public KeyboardTest, public ::testing::WithParamInterface<HeldKeyCase> {};

void PrintTo(const HeldKeyCase& c, std::ostream* out) {
    *out << c.name;
}

TEST_P(HeldKeys, KeyUpEndsTheNoteItsKeyDownStarted) {
    const HeldKeyCase& c = GetParam();
    keys.SetLeftKey(0, c.leftKey0);
    keys.OnPcKey(WM_KEYDOWN, c.vk);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"on " + std::to_string(c.note)});
    // The base and the shift change between the key-down and the key-up, as when the settings are
    // edited with a key held.
    keys.SetLeftKey(0, c.movedLeftKey0);
    if (c.shift != 0) {
        ASSERT_TRUE(keys.ShiftOctave(c.shift));
    }
    keys.OnPcKey(WM_KEYUP, c.vk);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"off " + std::to_string(c.note)});
    const auto& states = c.kind == 1 ? keys.WhiteKeys() : keys.BlackKeys();
    EXPECT_EQ(states[static_cast<std::size_t>(c.slot)], 0);
    EXPECT_EQ(MarkedCount(), 0);
    // Nothing is held any more.
    keys.ReleaseAllKeys();
    EXPECT_TRUE(log.events.empty());
}

INSTANTIATE_TEST_SUITE_P(Moves, HeldKeys, ::testing::ValuesIn(kHeldKeyCases),
                         CaseName<HeldKeyCase>);

TEST_F(KeyboardTest, AKeyPressedAfterAShiftPlaysTheShiftedSlot) {
    keys.OnPcKey(WM_KEYDOWN, 0x5A);
    ASSERT_TRUE(keys.ShiftOctave(1));
    // X is the second key of the row: 7 + 7 + 1 = 15, note 50. Z was pressed before the shift and
    // still ends 36, so both positions exist side by side until the keys come up.
    keys.OnPcKey(WM_KEYDOWN, 0x58); // X: white slot 15 now
    keys.OnPcKey(WM_KEYUP, 0x5A);
    keys.OnPcKey(WM_KEYUP, 0x58);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"on 36", "on 50", "off 36", "off 50"}));
    EXPECT_EQ(MarkedCount(), 0);
}

TEST(CKeyboardModel, MarkNoteShowsTheKeyOfANoteAndIgnoresNotesBeyondTheKeyboard) {
    CKeyboardModel model;
    model.SetOctaves(6);
    const CSurface unmarked = model.Compose();
    // White and black keys at both ends and between: the mark shows the key as a playback's
    // note does, and goes again with it.
    for (const int note : {24, 25, 35, 34, 66, 95}) {
        SCOPED_TRACE(note);
        // A new model for each note, so its picture holds this one mark and nothing from the note
        // before.
        CKeyboardModel played;
        played.SetOctaves(6);
        played.MarkPlayedNote(note, true);
        model.MarkNote(note, true);
        const CSurface marked = model.Compose();
        // Without this check the next comparison would also pass if neither call drew anything.
        EXPECT_FALSE(marked == unmarked);
        EXPECT_TRUE(marked == played.Compose());
        model.MarkNote(note, false);
        EXPECT_TRUE(model.Compose() == unmarked);
    }
    // 23 and 96 lie directly beyond the two ends; the others are far outside, one of them
    // negative. They are never unmarked, so a mark stored for a wrong key would still show below.
    for (const int note : {-1, 0, 23, 96, 127, 1000}) {
        model.MarkNote(note, true);
    }
    EXPECT_TRUE(model.Compose() == unmarked);
}

TEST_F(KeyboardTest, TheInputsMarkOfANoteLeavesTheKeyHeldForTheSameNoteDown) {
    keys.OnPcKey(WM_KEYDOWN, 0x5A); // Z: note 36, white slot 7
    const CSurface held = keys.Compose();
    keys.MarkNote(36, true);
    keys.MarkNote(36, false);
    // The key's own mark and the one set through MarkNote are kept apart: taking away the second
    // leaves the first in place and the picture unchanged.
    EXPECT_EQ(keys.WhiteKeys()[7], 1);
    EXPECT_TRUE(keys.Compose() == held);
    keys.ClearMarks();
    // With one mark of each sort set in turn, ClearMarks has to remove both. The picture is
    // compared with that of a new model, which would reveal a mark that the slot arrays do not
    // hold.
    keys.MarkNote(40, true);
    keys.ClearMarks();
    EXPECT_EQ(MarkedCount(), 0);
    CKeyboardModel plain;
    plain.SetOctaves(6);
    EXPECT_TRUE(keys.Compose() == plain.Compose());
}
