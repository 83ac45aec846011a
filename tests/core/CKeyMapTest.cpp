/*
 * Tests what PC keys play under a key map: scripted presses go through CKeyboardModel, and the
 * note events it sends are compared as one ordered list of strings. KeyMapPlay ties a model to its
 * log and translates short step strings into key messages, map changes and octave shifts. The
 * built-in maps are checked binding by binding against full tables, and the standard map against
 * the plain virtual-key path. The last tests compare composed pictures, to see which keys are
 * marked and where the legends are drawn.
 */
#include "display/CKeyMap.h"
#include "display/BuiltInKeyMaps.h"
#include "display/CKeyMapFile.h"
#include "display/CKeyboardModel.h"
#include "display/INoteSink.h"
#include "display/VirtualKeys.h"
#include "display/XkbKeyNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Keeps the events as text in the order they arrive, so one comparison covers notes, order and
// count. The second argument of a note-on is ignored.
class CNoteLog : public INoteSink {
public:
    void OnNoteOn(int note, std::optional<int>) override {
        events.push_back("on " + std::to_string(note));
    }
    void OnNoteOff(int note) override { events.push_back("off " + std::to_string(note)); }
    std::vector<std::string> events;
};

// Uses EXPECT because the fatal ASSERT macros need a function that returns void. On a parse error
// the test is marked as failed but goes on with the map as it stands.
CKeyMap MapOf(const std::string& text) {
    CKeyMap map;
    const CKeyMapFile::Result result = CKeyMapFile::Parse(text, "test", map);
    EXPECT_TRUE(result) << result.line << ": " << result.reason;
    return map;
}

unsigned Keycode(const std::string& name) {
    const std::optional<unsigned> keycode = XkbKeyNames::KeycodeOf(name);
    EXPECT_TRUE(keycode) << name;
    // Zero stands in for an unknown name, so the test goes on after its failure without reading an
    // empty optional.
    return keycode.value_or(0);
}

// The keyboard as the view has it: six octaves, the default bases, one log of every note and
// of the steps that change what the keys play.
class KeyMapPlay {
public:
    KeyMapPlay() {
        keys.SetOctaves(6);
        // The model reports to this log by address, so the log has to stay in place for as long as
        // keys are pressed.
        keys.SetView(&log);
    }

    // "+AB01" presses the key, "+S:AB01" with Shift held, "-AB01" (or "-S:AB01") releases it;
    // "+vk:Z" and "-vk:Z" a standard key by its JIS legend; ">" and "<" shift an octave, logging
    // "refused" when the shift does not move; "map:ID" takes a built-in map, "file:TEXT" a map
    // of its own; "shift?" logs the octave shift.
    void Step(const std::string& step) {
        // The forms are tried in order, and what matches none of them is a key step. There only
        // '+' means a press; any other first character counts as a release.
        if (step == ">" || step == "<") {
            if (!keys.ShiftOctave(step == ">" ? 1 : -1)) {
                log.events.push_back("refused");
            }
        } else if (step.starts_with("map:")) {
            // The id must be one of a built-in map, as the result is used unchecked. "map:" alone
            // passes an empty id, which is the standard map.
            keys.SetKeyMap(*BuiltInKeyMaps::Make(step.substr(4)));
        } else if (step.starts_with("file:")) {
            keys.SetKeyMap(MapOf(step.substr(5)));
        } else if (step == "shift?") {
            log.events.push_back("shift " + std::to_string(keys.GetOctaveShift()));
        } else {
            const unsigned message = step[0] == '+' ? WM_KEYDOWN : WM_KEYUP;
            std::string key = step.substr(1);
            const bool shift = key.starts_with("S:");
            // The Shift mark is cut off before the key is looked up: "+S:AB01" becomes "S:AB01"
            // and then "AB01". Shift is a flag of this one message, so a press and its release may
            // differ in it.
            if (shift) {
                key = key.substr(2);
            }
            if (key.starts_with("vk:")) {
                // For letters and digits the virtual key code equals the character code, so "vk:Z"
                // gives 0x5A. Other keys cannot be written this way.
                const unsigned vk = static_cast<unsigned char>(key[3]);
                keys.OnPhysicalKey(message, vk, XkbKeyNames::KeycodeOfJisVirtualKey(vk), shift);
            } else {
                const unsigned keycode = Keycode(key);
                // The virtual key is derived from the keycode here, and the other way round above,
                // so the model gets two numbers that name the same key.
                keys.OnPhysicalKey(message, XkbKeyNames::JisVirtualKeyOf(keycode), keycode, shift);
            }
        }
    }

    CKeyboardModel keys;
    CNoteLog log;
};

// Steps and events do not pair up one to one: a chord key logs several events, an unbound key
// none.
struct PlayCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> events;
};

// The shift limits follow from the notes. With 110 as the highest, one octave up gives 122 and a
// second would give 134, above 127, so it is refused. With 11 as the lowest, one octave down would
// give -1, while 12 may still go down to 0. In the last case the tracker map's highest note 79
// reaches 103 at shift 2 and the shift stays; 110 would reach 134, and the shift goes back to 0
// rather than to 1, which would still fit.
const PlayCase kPlayCases[] = {
    {"several keys on one note each play and end it",
     {"file:AB01 60\nAB02 60", "+AB01", "+AB02", "-AB01", "-AB02"},
     {"on 60", "on 60", "off 60", "off 60"}},
    {"the Shift layer plays its own note and the plain layer stays",
     {"file:AE01 36\nShift+AE01 37", "+S:AE01", "-S:AE01", "+AE01", "-AE01"},
     {"on 37", "off 37", "on 36", "off 36"}},
    {"Shift with a key that has no Shift binding plays the plain one",
     {"file:AB01 48", "+S:AB01", "-S:AB01"},
     {"on 48", "off 48"}},
    {"Shift released while a Shift binding is held ends what its press played",
     {"file:AE01 36\nShift+AE01 37", "+S:AE01", "-AE01"},
     {"on 37", "off 37"}},
    {"Shift pressed while a plain binding is held ends what its press played",
     {"file:AE01 36\nShift+AE01 37", "+AE01", "-S:AE01"},
     {"on 36", "off 36"}},
    {"a chord key plays and ends every note",
     {"file:AC01 55 48 52", "+AC01", "-AC01"},
     {"on 48", "on 52", "on 55", "off 48", "off 52", "off 55"}},
    {"notes beyond the on-screen keyboard sound",
     {"file:AB01 0\nAB02 127\nAB03 23 96", "+AB01", "+AB02", "+AB03", "-AB03", "-AB02", "-AB01"},
     {"on 0", "on 127", "on 23", "on 96", "off 23", "off 96", "off 127", "off 0"}},
    {"unbound keys and releases of keys not down send nothing",
     {"file:AB01 60", "+AB02", "-AB02", "-AB01", "+vk:Q", "-vk:Q"},
     {}},
    {"the octave shift moves every binding by twelve",
     {"file:AB01 60\nShift+AB01 61\nAB02 48 52", ">", "+AB01", "-AB01", "+S:AB01", "-S:AB01", "<",
      "<", "+AB02", "-AB02"},
     {"on 72", "off 72", "on 73", "off 73", "on 36", "on 40", "off 36", "off 40"}},
    {"the octave shift is refused where the highest note would pass 127",
     {"file:AB01 110\nAB02 60", ">", ">", "shift?", "+AB01", "-AB01"},
     {"refused", "shift 1", "on 122", "off 122"}},
    {"the octave shift is refused where the lowest note would pass 0",
     {"file:AB01 11\nAB02 60", "<", "shift?", "file:AB01 12", "<", "<", "shift?"},
     {"refused", "shift 0", "refused", "shift -1"}},
    {"a key held through an octave shift ends the note it played",
     {"file:AB01 60", "+AB01", ">", "-AB01", "+AB01", "-AB01"},
     {"on 60", "off 60", "on 72", "off 72"}},
    {"a key held through a map change ends the note it played",
     {"map:tracker", "+AB01", "map:vp61", "-AB01", "+AB01", "-AB01"},
     {"on 48", "off 48", "on 86", "off 86"}},
    {"a standard key held through a change to a map ends its note once",
     {"+vk:Z", "map:tracker", "-vk:Z", "+vk:Z", "-vk:Z"},
     {"on 36", "off 36", "on 48", "off 48"}},
    {"a mapped key held through a change to the standard map ends its notes once",
     {"file:AB01 60 64", "+AB01", "map:", "-AB01", "+AB01", "-AB01"},
     {"on 60", "on 64", "off 60", "off 64", "on 36", "off 36"}},
    {"a press whose release was lost ends its notes before it plays again",
     {"file:AB01 60", "+AB01", "+AB01", "-AB01"},
     {"on 60", "off 60", "on 60", "off 60"}},
    {"a map change keeps the octave shift where the new map allows it",
     {">", ">", "map:tracker", "shift?", "file:AB01 110", "shift?", "<", "map:", "shift?"},
     {"shift 2", "shift 0", "shift -1"}},
};

// Test names take only letters, digits and underscores, so spaces and hyphens become '_'. The
// names in the table must still differ after that.
std::string CaseName(const ::testing::TestParamInfo<PlayCase>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

class KeyMapPresses : public ::testing::TestWithParam<PlayCase> {};

TEST_P(KeyMapPresses, SendTheNotesOfTheirBindings) {
    // A new keyboard for each case, so no held key, map or octave shift carries over from the case
    // before.
    KeyMapPlay play;
    for (const std::string& step : GetParam().steps) {
        play.Step(step);
    }
    EXPECT_EQ(play.log.events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Steps, KeyMapPresses, ::testing::ValuesIn(kPlayCases), CaseName);

// Every binding of a built-in map, as key name and layer to note.
std::map<std::tuple<std::string, bool>, int> BindingsOf(const CKeyMap& map) {
    std::map<std::tuple<std::string, bool>, int> bindings;
    for (const CKeyMap::Binding& binding : map.Bindings()) {
        // The table holds one note per key and layer, so a chord would lose its other notes below;
        // it is reported here instead.
        EXPECT_EQ(binding.notes.size(), 1U);
        const std::string name(XkbKeyNames::NameOf(binding.keycode));
        // The insertion fails when a key and layer occur twice. Without this check the second
        // binding would be dropped unseen and the comparison could still pass.
        EXPECT_TRUE(bindings.emplace(std::tuple(name, binding.shift), binding.notes.front()).second)
            << name;
    }
    return bindings;
}

TEST(BuiltInKeyMaps, TheTrackerPlaysTwoRowsChromaticallyFromC3AndTwoFromC4) {
    // Each row of white keys has its black keys in the row above. AC04 and AC08 are absent because
    // no black key lies between 52 and 53 or between 59 and 60; AE04, AE08 and AE11 are absent for
    // the same reason. The two halves overlap: 60 to 64 are played both by AB08 to AB10 with their
    // black keys and by AD01 to AD03 with theirs.
    const std::map<std::tuple<std::string, bool>, int> expected = {
        {{"AB01", false}, 48}, {{"AC02", false}, 49}, {{"AB02", false}, 50}, {{"AC03", false}, 51},
        {{"AB03", false}, 52}, {{"AB04", false}, 53}, {{"AC05", false}, 54}, {{"AB05", false}, 55},
        {{"AC06", false}, 56}, {{"AB06", false}, 57}, {{"AC07", false}, 58}, {{"AB07", false}, 59},
        {{"AB08", false}, 60}, {{"AC09", false}, 61}, {{"AB09", false}, 62}, {{"AC10", false}, 63},
        {{"AB10", false}, 64}, {{"AD01", false}, 60}, {{"AE02", false}, 61}, {{"AD02", false}, 62},
        {{"AE03", false}, 63}, {{"AD03", false}, 64}, {{"AD04", false}, 65}, {{"AE05", false}, 66},
        {{"AD05", false}, 67}, {{"AE06", false}, 68}, {{"AD06", false}, 69}, {{"AE07", false}, 70},
        {{"AD07", false}, 71}, {{"AD08", false}, 72}, {{"AE09", false}, 73}, {{"AD09", false}, 74},
        {{"AE10", false}, 75}, {{"AD10", false}, 76}, {{"AD11", false}, 77}, {{"AE12", false}, 78},
        {{"AD12", false}, 79},
    };
    const CKeyMap map = *BuiltInKeyMaps::Make("tracker");
    EXPECT_FALSE(map.IsStandard());
    EXPECT_EQ(map.Name(), "トラッカー");
    EXPECT_EQ(BindingsOf(map), expected);
}

TEST(BuiltInKeyMaps, TheVirtualPianoPlaysTheWhiteKeysFromC2ToC7AndTheBlackOnesWithShift) {
    // Shift raises a key by one semitone: AE01 plays 36, and 37 with Shift. The keys on E and B,
    // such as AE03 on 40 and AE07 on 47, have no Shift entry, as the next semitone is a white key
    // with a PC key of its own. From 36 to 96 that makes 61 notes, each bound once.
    const std::map<std::tuple<std::string, bool>, int> expected = {
        // 1 to 0: C2 to E3
        {{"AE01", false}, 36},
        {{"AE01", true}, 37},
        {{"AE02", false}, 38},
        {{"AE02", true}, 39},
        {{"AE03", false}, 40},
        {{"AE04", false}, 41},
        {{"AE04", true}, 42},
        {{"AE05", false}, 43},
        {{"AE05", true}, 44},
        {{"AE06", false}, 45},
        {{"AE06", true}, 46},
        {{"AE07", false}, 47},
        {{"AE08", false}, 48},
        {{"AE08", true}, 49},
        {{"AE09", false}, 50},
        {{"AE09", true}, 51},
        {{"AE10", false}, 52},
        // q to p: F3 to A4
        {{"AD01", false}, 53},
        {{"AD01", true}, 54},
        {{"AD02", false}, 55},
        {{"AD02", true}, 56},
        {{"AD03", false}, 57},
        {{"AD03", true}, 58},
        {{"AD04", false}, 59},
        {{"AD05", false}, 60},
        {{"AD05", true}, 61},
        {{"AD06", false}, 62},
        {{"AD06", true}, 63},
        {{"AD07", false}, 64},
        {{"AD08", false}, 65},
        {{"AD08", true}, 66},
        {{"AD09", false}, 67},
        {{"AD09", true}, 68},
        {{"AD10", false}, 69},
        {{"AD10", true}, 70},
        // a to l: B4 to C6
        {{"AC01", false}, 71},
        {{"AC02", false}, 72},
        {{"AC02", true}, 73},
        {{"AC03", false}, 74},
        {{"AC03", true}, 75},
        {{"AC04", false}, 76},
        {{"AC05", false}, 77},
        {{"AC05", true}, 78},
        {{"AC06", false}, 79},
        {{"AC06", true}, 80},
        {{"AC07", false}, 81},
        {{"AC07", true}, 82},
        {{"AC08", false}, 83},
        {{"AC09", false}, 84},
        {{"AC09", true}, 85},
        // z to m: D6 to C7, which has no black key above it on 61 keys
        {{"AB01", false}, 86},
        {{"AB01", true}, 87},
        {{"AB02", false}, 88},
        {{"AB03", false}, 89},
        {{"AB03", true}, 90},
        {{"AB04", false}, 91},
        {{"AB04", true}, 92},
        {{"AB05", false}, 93},
        {{"AB05", true}, 94},
        {{"AB06", false}, 95},
        {{"AB07", false}, 96},
    };
    const CKeyMap map = *BuiltInKeyMaps::Make("vp61");
    EXPECT_EQ(map.Name(), "バーチャルピアノ 61鍵");
    // Compares in both directions: a binding beyond the table fails as much as a missing one.
    EXPECT_EQ(BindingsOf(map), expected);
}

TEST(BuiltInKeyMaps, TheStandardMapPlaysTheTwoManualsByTheirBases) {
    const std::optional<CKeyMap> standard = BuiltInKeyMaps::Make("");
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->IsStandard());
    EXPECT_EQ(standard->Name(), "標準 (2段鍵盤)");
    // Ids are matched with their case, so "Tracker" finds nothing.
    EXPECT_FALSE(BuiltInKeyMaps::Make("Tracker"));
    // Both ids and display names are reserved. The empty id of the standard map is not, although
    // Make accepts it.
    for (const char* name : {"tracker", "vp61", "トラッカー", "標準 (2段鍵盤)"}) {
        EXPECT_TRUE(BuiltInKeyMaps::IsReserved(name)) << name;
    }
    EXPECT_FALSE(BuiltInKeyMaps::IsReserved(""));
    EXPECT_FALSE(BuiltInKeyMaps::IsReserved("drums"));
}

// Under the standard map every PC key plays through its virtual key exactly as OnPcKey does,
// whatever its keycode and Shift say.
TEST(KeyMapStandard, EveryKeyOfTheManualsPlaysAsItsVirtualKeyDoes) {
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        const unsigned vk = XkbKeyNames::JisVirtualKeyOf(keycode);
        // Zero means that the keycode has no virtual key on a JIS keyboard, which leaves nothing
        // to compare.
        if (vk == 0) {
            continue;
        }
        // Both manuals start from the same slot, so the comparison covers several positions and
        // not just the default bases.
        for (const int base : {1, 7, 30}) {
            KeyMapPlay physical;
            KeyMapPlay virtualKey;
            for (KeyMapPlay* play : {&physical, &virtualKey}) {
                play->keys.SetLeftKey(0, base);
                play->keys.SetLeftKey(1, base);
            }
            // Shift is down at the press and up at the release, and neither may change what the
            // standard map plays.
            physical.keys.OnPhysicalKey(WM_KEYDOWN, vk, keycode, true);
            virtualKey.keys.OnPcKey(WM_KEYDOWN, vk);
            // Compared while the key is down, so the marks are checked as well as the notes logged
            // at the end.
            EXPECT_TRUE(physical.keys.Compose() == virtualKey.keys.Compose()) << keycode;
            physical.keys.OnPhysicalKey(WM_KEYUP, vk, keycode, false);
            virtualKey.keys.OnPcKey(WM_KEYUP, vk);
            EXPECT_EQ(physical.log.events, virtualKey.log.events) << keycode;
        }
    }
}

TEST(KeyMapMarks, ANoteStaysMarkedUntilTheLastKeyThatPlaysItComesUp) {
    KeyMapPlay play;
    // Note 60 is bound twice, once alone and once in a chord. Note 10 lies below the on-screen
    // keyboard, which starts at 24, and must not disturb the marks of the others.
    play.Step("file:AB01 60\nAB02 60 64\nAB03 10");
    play.Step("+AB01");
    play.Step("+AB02");
    play.Step("+AB03");
    EXPECT_TRUE(play.keys.IsNoteLit(60));
    EXPECT_TRUE(play.keys.IsNoteLit(64));
    play.Step("-AB01");
    // AB01 is up, but AB02 still holds 60 as part of its chord, so the mark has to stay.
    EXPECT_TRUE(play.keys.IsNoteLit(60));
    play.Step("-AB02");
    EXPECT_FALSE(play.keys.IsNoteLit(60));
    EXPECT_FALSE(play.keys.IsNoteLit(64));
}

// The picture of a mapped key down is the picture of the standard key of the same note down:
// R plays 60 with the default bases. A note beyond the keyboard marks nothing.
TEST(KeyMapMarks, AMappedKeyDownShowsTheKeyOfItsNoteAndNothingBeyondTheKeyboard) {
    KeyMapPlay standard;
    standard.Step("+vk:R");
    KeyMapPlay mapped;
    // Six octaves show notes 24 to 95, so 10 and 120 fall off either end.
    mapped.Step("file:AB01 60\nAB02 10\nAB03 120");
    mapped.Step("+AB01");
    mapped.Step("+AB02");
    mapped.Step("+AB03");
    EXPECT_TRUE(mapped.keys.Compose() == standard.keys.Compose());
    mapped.Step("-AB01");
    // AB02 and AB03 are still down here. The picture equals that of an untouched keyboard because
    // their notes have no key to mark.
    EXPECT_TRUE(mapped.keys.Compose() == KeyMapPlay().keys.Compose());
}

TEST(KeyMapMarks, ReleaseAllKeysEndsTheMappedKeysAndClearMarksForgetsThem) {
    KeyMapPlay play;
    play.Step("file:AB01 60 64\nAB02 70");
    play.Step("+AB01");
    play.Step("+AB02");
    // Ends the notes of both held keys, the chord note by note, with no key-up message involved.
    play.keys.ReleaseAllKeys();
    EXPECT_EQ(play.log.events,
              (std::vector<std::string>{"on 60", "on 64", "on 70", "off 60", "off 64", "off 70"}));
    EXPECT_FALSE(play.keys.IsNoteLit(70));
    play.log.events.clear();
    play.Step("+AB02");
    // ClearMarks drops the held key without ending its note. The key-up that follows finds nothing
    // to release, so the log keeps a lone "on 70".
    play.keys.ClearMarks();
    EXPECT_FALSE(play.keys.IsNoteLit(70));
    play.Step("-AB02");
    EXPECT_EQ(play.log.events, (std::vector<std::string>{"on 70"}));
}

// The legends show which PC key plays each key: a mapped key's legend is drawn on its note as
// the standard map draws the legend of the same PC key there, with the Shift mark below it for a
// Shift binding. With the default bases the upper manual's Q W E R T play the white keys G3 A3
// B3 C4 D4, slots 18 to 22.
TEST(KeyMapLegends, EachBoundKeyShowsItsLegendOnItsLowestNote) {
    // Three pictures are compared: the mapped keyboard with legends, the standard one with
    // legends, and a bare one without. The bare one tells what must stay free of ink.
    KeyMapPlay standard;
    standard.keys.SetShowPcKeys(true);
    KeyMapPlay mapped;
    mapped.keys.SetShowPcKeys(true);
    // AD03 plays 59 and 62, and its legend belongs on 59 alone, which is slot 20. AD04 is bound
    // only with Shift, so its legend on slot 21 carries the Shift mark. AD05 shows up twice: on
    // the white key of 62 and on the black key of 61.
    mapped.Step("file:AD01 55\nAD02 57\nAD03 59 62\nShift+AD04 60\nAD05 62\nShift+AD05 61");
    const CSurface picture = mapped.keys.Compose();
    const CSurface standardPicture = standard.keys.Compose();
    const CSurface bare = KeyMapPlay().keys.Compose();
    constexpr int kPitch = 12;
    constexpr int kBelowBlackKeys = 28;
    // The rows of a white key's legend: below them, the Shift mark.
    constexpr int kBelowWhiteLegend = 36;
    // The black key C#4 (black slot 22, left of D4) shows T, the key that plays it with Shift.
    constexpr int kBlackLegendLeft = 22 * kPitch - 2;
    bool blackLegendInked = false;
    bool shiftMarkInked = false;
    for (int x = 0; x < picture.Width(); ++x) {
        for (int y = 0; y < picture.Height(); ++y) {
            const int slot = x / kPitch;
            // This test has to come before the next one. The standard picture has no Shift mark on
            // slot 21, so the exact comparison would fail on its pixels.
            if (y >= kBelowWhiteLegend && slot == 21) {
                shiftMarkInked |= picture.Pixel(x, y) != bare.Pixel(x, y);
            } else if (y >= kBelowBlackKeys) {
                // Only slots 18 to 22 have bound keys. Beyond them the standard map shows further
                // legends that the mapped keyboard must not have, so those slots are compared with
                // the bare picture.
                const bool qRow = slot >= 18 && slot <= 22;
                // ASSERT stops at the first differing pixel, which avoids one failure message for
                // each of thousands.
                ASSERT_EQ(picture.Pixel(x, y), (qRow ? standardPicture : bare).Pixel(x, y))
                    << x << "," << y;
            } else if (x >= kBlackLegendLeft && x < kBlackLegendLeft + 5 && y >= 3 && y < 13) {
                blackLegendInked |= picture.Pixel(x, y) != bare.Pixel(x, y);
            } else {
                ASSERT_EQ(picture.Pixel(x, y), bare.Pixel(x, y)) << x << "," << y;
            }
        }
    }
    // The two regions left out of the exact comparison need this check, or a legend or mark that
    // was never drawn would go unnoticed.
    EXPECT_TRUE(blackLegendInked);
    EXPECT_TRUE(shiftMarkInked);
}

} // namespace
