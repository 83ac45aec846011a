/*
 * Checks how a key map is edited, named and played. The draft collects chosen notes, binds them to
 * a key and tracks unsaved changes. The keyboard test exports the two manuals as a map, loads it
 * into a second model and sends both the same key events, comparing the notes that reach their
 * sinks.
 */
#include "display/CKeyMapDraft.h"
#include "display/CKeyboardModel.h"
#include "display/INoteSink.h"
#include "display/VirtualKeys.h"
#include "display/XkbKeyNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the notes in the order they start. Releases are ignored, since the comparison is about
// which notes a key plays.
class CNoteLog : public INoteSink {
public:
    void OnNoteOn(int note, std::optional<int>) override { notes.push_back(note); }
    void OnNoteOff(int) override {}
    std::vector<int> notes;
};

// The result is dereferenced unchecked, so `name` must be one that KeycodeOf knows.
unsigned Keycode(const char* name) {
    return *XkbKeyNames::KeycodeOf(name);
}

TEST(CKeyMapDraft, ChosenNotesWaitForTheirKeyAndAFifthIsRefused) {
    CKeyMapDraft draft;
    EXPECT_FALSE(draft.BindChosen(Keycode("AB01"), false));
    // Four notes fill the choice, so 72 is refused. Toggling 71 again takes it out, and the
    // binding then holds the other three in ascending order, not in the order chosen.
    for (const int note : {67, 60, 64, 71}) {
        EXPECT_TRUE(draft.ToggleNote(note));
    }
    EXPECT_FALSE(draft.ToggleNote(72));
    EXPECT_TRUE(draft.ToggleNote(71));
    EXPECT_FALSE(draft.IsModified());
    // A key no map binds leaves the choice waiting.
    EXPECT_FALSE(draft.BindChosen(65, false));
    EXPECT_TRUE(draft.BindChosen(Keycode("AB01"), true));
    EXPECT_TRUE(draft.ChosenNotes().empty());
    EXPECT_TRUE(draft.IsModified());
    ASSERT_EQ(draft.Map().Bindings().size(), 1U);
    EXPECT_EQ(draft.Map().Bindings()[0].notes, (std::vector<int>{60, 64, 67}));
    EXPECT_TRUE(draft.Map().Bindings()[0].shift);
    // One binding exists, so index 1 is out of range and must be refused without touching index 0.
    EXPECT_FALSE(draft.Remove(1));
    EXPECT_TRUE(draft.Remove(0));
    EXPECT_TRUE(draft.Map().Bindings().empty());
    draft.MarkSaved("mine");
    EXPECT_FALSE(draft.IsModified());
    EXPECT_EQ(draft.Map().Name(), "mine");
}

TEST(CKeyMapDraft, NamesOfBuiltInMapsAndNamesNoFileCanBearAreRefused) {
    struct Case {
        std::string name;
        bool refused;
    };
    const Case cases[] = {
        {"右手", false},
        {"drums 2", false},
        {"", true},
        {"トラッカー", true},
        {"標準 (2段鍵盤)", true},
        {"tracker", true},
        {"vp61", true},
        {"../x", true},
        {".hidden", true},
        {"a/b", true},
        {"a:b", true},
        {" lead", true},
        {"tab\there", true},
        {std::string(121, 'x'), true},
    };
    for (const Case& c : cases) {
        // RefusedName returns the message to show, and an empty one means that the name is
        // accepted.
        EXPECT_EQ(!CKeyMapDraft::RefusedName(c.name).empty(), c.refused) << c.name;
    }
    EXPECT_EQ(CKeyMapDraft::RefusedName("トラッカー"),
              "「トラッカー」は組み込みのキー割り当ての名前です。別の名前を付けてください。");
}

// The manuals written out as a map play every PC key on the note the manuals give it.
TEST(CKeyboardModel, TheManualsAsAMapPlayEveryKeyAsTheManualsDo) {
    // The last pair puts the upper manual's left key below the lower one's.
    for (const auto& [lower, upper] : {std::pair{7, 18}, std::pair{1, 30}, std::pair{14, 3}}) {
        CKeyboardModel manuals;
        manuals.SetOctaves(6);
        manuals.SetLeftKey(0, lower);
        manuals.SetLeftKey(1, upper);
        // The shift is not part of the map.
        manuals.ShiftOctave(1);
        // Exported while shifted by one octave, then shifted back. If the shift leaked into the
        // map, the notes would differ below.
        const CKeyMap map = manuals.ManualsAsMap("標準");
        manuals.ShiftOctave(-1);
        CKeyboardModel mapped;
        mapped.SetOctaves(6);
        mapped.SetKeyMap(map);
        // X keycodes run from 8 to 255. A key that plays nothing on the manuals must play nothing
        // from the map either.
        for (unsigned keycode = 8; keycode < 256; ++keycode) {
            const unsigned vk = XkbKeyNames::JisVirtualKeyOf(keycode);
            // New logs for each keycode, so a mismatch points to a single key.
            CNoteLog fromManuals;
            CNoteLog fromMap;
            manuals.SetView(&fromManuals);
            mapped.SetView(&fromMap);
            manuals.OnPhysicalKey(WM_KEYDOWN, vk, keycode, false);
            manuals.OnPhysicalKey(WM_KEYUP, vk, keycode, false);
            mapped.OnPhysicalKey(WM_KEYDOWN, vk, keycode, false);
            mapped.OnPhysicalKey(WM_KEYUP, vk, keycode, false);
            EXPECT_EQ(fromMap.notes, fromManuals.notes)
                << keycode << " at " << lower << "/" << upper;
        }
    }
}

} // namespace
