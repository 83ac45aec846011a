#include "display/BuiltInKeyMaps.h"

#include "display/XkbKeyNames.h"

#include <algorithm>
#include <string>

namespace {

constexpr BuiltInKeyMaps::Entry kEntries[] = {
    {"", "標準 (2段鍵盤)"},
    {"tracker", "トラッカー"},
    {"vp61", "バーチャルピアノ 61鍵"},
};

// Binds the keys one note each, chromatically up from `first`.
void BindChromatic(CKeyMap& map, std::initializer_list<std::string_view> keys, int first) {
    int note = first;
    for (const std::string_view key : keys) {
        map.Bind(*XkbKeyNames::KeycodeOf(key), false, {note++});
    }
}

// The trackers' typing keyboard: the lowest letter row with the home row as its black keys
// from C3, the upper letter row with the number row from C4, as a QWERTY keyboard has them.
CKeyMap Tracker() {
    CKeyMap map = CKeyMap::Named(std::string(kEntries[1].name));
    BindChromatic(map,
                  {"AB01", "AC02", "AB02", "AC03", "AB03", "AB04", "AC05", "AB05", "AC06", "AB06",
                   "AC07", "AB07", "AB08", "AC09", "AB09", "AC10", "AB10"},
                  48);
    BindChromatic(map,
                  {"AD01", "AE02", "AD02", "AE03", "AD03", "AD04", "AE05", "AD05", "AE06", "AD06",
                   "AE07", "AD07", "AD08", "AE09", "AD09", "AE10", "AD10", "AD11", "AE12", "AD12"},
                  60);
    return map;
}

// The "virtual piano" of the song sheets: 36 keys on the white keys from C2 to C7, read like
// text from the number row down, and each with Shift on the black key just above it.
CKeyMap VirtualPiano61() {
    CKeyMap map = CKeyMap::Named(std::string(kEntries[2].name));
    constexpr std::string_view kKeys[] = {
        "AE01", "AE02", "AE03", "AE04", "AE05", "AE06", "AE07", "AE08", "AE09",
        "AE10", "AD01", "AD02", "AD03", "AD04", "AD05", "AD06", "AD07", "AD08",
        "AD09", "AD10", "AC01", "AC02", "AC03", "AC04", "AC05", "AC06", "AC07",
        "AC08", "AC09", "AB01", "AB02", "AB03", "AB04", "AB05", "AB06", "AB07"};
    constexpr int kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
    constexpr int kHighestBlack = 94; // A#6: the 61 keys end at C7
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const unsigned keycode = *XkbKeyNames::KeycodeOf(kKeys[i]);
        const int step = kSteps[i % 7];
        const int note = 36 + 12 * static_cast<int>(i / 7) + step;
        map.Bind(keycode, false, {note});
        if (step != 4 && step != 11 && note + 1 <= kHighestBlack) {
            map.Bind(keycode, true, {note + 1});
        }
    }
    return map;
}

} // namespace

namespace BuiltInKeyMaps {

std::span<const Entry> All() {
    return kEntries;
}

std::optional<CKeyMap> Make(std::string_view id) {
    if (id == kEntries[0].id) {
        CKeyMap standard;
        standard.SetName(std::string(kEntries[0].name));
        return standard;
    }
    if (id == kEntries[1].id) {
        return Tracker();
    }
    if (id == kEntries[2].id) {
        return VirtualPiano61();
    }
    return std::nullopt;
}

bool IsReserved(std::string_view name) {
    return std::any_of(std::begin(kEntries), std::end(kEntries), [name](const Entry& e) {
        return e.name == name || (!e.id.empty() && e.id == name);
    });
}

} // namespace BuiltInKeyMaps
