/*
 * Drives a six-octave CKeyboardModel with mouse clicks and PC keys and checks the notes it
 * reports. The model sends them to a CTouchLog set as its view, which keeps them as short texts
 * such as "on 29 72", so one comparison covers order, note and touch. Where setup steps make
 * events of their own, a test calls Take to drop them before the step it checks.
 */
#include "display/CKeyboardModel.h"
#include "display/INoteSink.h"
#include "display/VirtualKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Writes "-" for a note-on without touch, which keeps it apart from a touch of 0.
class CTouchLog : public INoteSink {
public:
    void OnNoteOn(int note, std::optional<int> touch) override {
        events.push_back("on " + std::to_string(note) + " " +
                         (touch ? std::to_string(*touch) : std::string("-")));
    }
    void OnNoteOff(int note) override { events.push_back("off " + std::to_string(note)); }
    void OnAllKeysReleased() override { events.push_back("all released"); }
    // Empties the log as it returns it, so the next check sees just what came after.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

class KeyboardTouchTest : public ::testing::Test {
protected:
    KeyboardTouchTest() {
        keys.SetOctaves(6);
        keys.SetView(&log);
    }

    bool AnyMarked() const {
        const auto& white = keys.WhiteKeys();
        const auto& black = keys.BlackKeys();
        return std::count(white.begin(), white.end(), 1) +
                   std::count(black.begin(), black.end(), 1) >
               0;
    }

    CKeyboardModel keys;
    CTouchLog log;
};

} // namespace

// White F1 at x 40, where no black key reaches, over its whole height; black C#1 at x 10 over
// the rows its hit test takes.
TEST_F(KeyboardTouchTest, AClickPlaysFrom20AtTheKeysTopTo127AtItsBottom) {
    // White touch rises by 107 over 47 rows, rounded: y 28 gives 20 + 107 * 28 / 47 = 83.7, so 84.
    // Black counts from row 1 to 27: y 14 gives 20 + 107 * 13 / 26 = 73.5, so 74.
    const struct {
        const char* where;
        int x;
        int y;
        const char* played;
    } cases[] = {
        {"white top", 40, 0, "on 29 20"},      {"white middle", 40, 23, "on 29 72"},
        {"white bottom", 40, 47, "on 29 127"}, {"white below the black keys", 10, 28, "on 24 84"},
        {"black top", 10, 1, "on 25 20"},      {"black middle", 10, 14, "on 25 74"},
        {"black bottom", 10, 27, "on 25 127"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        keys.OnLButtonDown(c.x, c.y);
        keys.OnLButtonUp();
        EXPECT_EQ(log.Take().front(), c.played);
    }
    // Beyond the rows, as the window's edge can give, the nearer end.
    EXPECT_EQ(keys.TouchVelocity(-3, CKeyboardModel::kWhite), 20);
    EXPECT_EQ(keys.TouchVelocity(60, CKeyboardModel::kWhite), 127);
    EXPECT_EQ(keys.TouchVelocity(0, CKeyboardModel::kBlack), 20);
}

TEST_F(KeyboardTouchTest, PcKeysCarryNoTouch) {
    keys.OnPcKey(WM_KEYDOWN, 'Z');
    EXPECT_EQ(log.Take(), std::vector<std::string>{"on 36 -"});
}

TEST_F(KeyboardTouchTest, ReleasingAllKeysTellsTheReceiverAfterTheNoteOffs) {
    keys.OnPcKey(WM_KEYDOWN, 'Z');
    log.Take();
    keys.ReleaseAllKeys();
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"off 36", "all released"}));
}

TEST_F(KeyboardTouchTest, ClearingTheMarksSendsNothingAndLeavesNoKeyHeld) {
    keys.OnPcKey(WM_KEYDOWN, 'Z');
    keys.OnPcKey(WM_KEYDOWN, 'S');
    // Row 40 lies below the black keys' last row, 27, so the mouse holds a white key.
    keys.OnLButtonDown(20, 40);
    log.Take();
    keys.ClearMarks();
    EXPECT_FALSE(AnyMarked());
    EXPECT_EQ(keys.GetMouseKind(), CKeyboardModel::kNone);
    // Black slots without a key stay so.
    EXPECT_EQ(keys.BlackKeys()[0], CKeyboardModel::kNoKey);
    // These late releases find no key held, so no note-off comes before the final event.
    keys.OnLButtonUp();
    keys.ReleaseAllKeys();
    EXPECT_EQ(log.Take(), std::vector<std::string>{"all released"});
}
