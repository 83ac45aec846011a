/*
 * Translates between key names, keycodes and Japanese virtual keys by searching one constant table
 * in whichever direction is asked. A virtual key of 0 in the table marks a key without a Japanese
 * legend, so 0 is a result but not something to search for. A failed lookup gives no value, an
 * empty name or 0, depending on the return type.
 */
#include "display/XkbKeyNames.h"

#include "display/VirtualKeys.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

struct XkbKey {
    std::string_view name;
    unsigned keycode;
    unsigned jisVirtualKey;
};

// The keycodes of /usr/share/X11/xkb/keycodes/evdev for the four rows of the main block and
// the keys beside them; the space bar, the cursor and function keys and the keypad play the
// pedal, the shifts and the transport and are never bound.
constexpr XkbKey kKeys[] = {
    {"TLDE", 49, 0},        {"AE01", 10, '1'},          {"AE02", 11, '2'},
    {"AE03", 12, '3'},      {"AE04", 13, '4'},          {"AE05", 14, '5'},
    {"AE06", 15, '6'},      {"AE07", 16, '7'},          {"AE08", 17, '8'},
    {"AE09", 18, '9'},      {"AE10", 19, '0'},          {"AE11", 20, VK_OEM_MINUS},
    {"AE12", 21, VK_OEM_7}, {"AE13", 132, VK_OEM_5},    {"AD01", 24, 'Q'},
    {"AD02", 25, 'W'},      {"AD03", 26, 'E'},          {"AD04", 27, 'R'},
    {"AD05", 28, 'T'},      {"AD06", 29, 'Y'},          {"AD07", 30, 'U'},
    {"AD08", 31, 'I'},      {"AD09", 32, 'O'},          {"AD10", 33, 'P'},
    {"AD11", 34, VK_OEM_3}, {"AD12", 35, VK_OEM_4},     {"AC01", 38, 'A'},
    {"AC02", 39, 'S'},      {"AC03", 40, 'D'},          {"AC04", 41, 'F'},
    {"AC05", 42, 'G'},      {"AC06", 43, 'H'},          {"AC07", 44, 'J'},
    {"AC08", 45, 'K'},      {"AC09", 46, 'L'},          {"AC10", 47, VK_OEM_PLUS},
    {"AC11", 48, VK_OEM_1}, {"BKSL", 51, VK_OEM_6},     {"LSGT", 94, 0},
    {"AB01", 52, 'Z'},      {"AB02", 53, 'X'},          {"AB03", 54, 'C'},
    {"AB04", 55, 'V'},      {"AB05", 56, 'B'},          {"AB06", 57, 'N'},
    {"AB07", 58, 'M'},      {"AB08", 59, VK_OEM_COMMA}, {"AB09", 60, VK_OEM_PERIOD},
    {"AB10", 61, VK_OEM_2}, {"AB11", 97, VK_OEM_102},
};

// The first match wins, so names, keycodes and nonzero virtual keys must each stay unique in
// kKeys.
template <class Predicate> const XkbKey* Find(Predicate predicate) {
    const auto key = std::find_if(std::begin(kKeys), std::end(kKeys), predicate);
    return key == std::end(kKeys) ? nullptr : &*key;
}

} // namespace

namespace XkbKeyNames {

std::optional<unsigned> KeycodeOf(std::string_view name) {
    // The table holds one name per key, so the alias is replaced before the search: AC12 gives 51,
    // and NameOf(51) gives BKSL back.
    if (name == "AC12") {
        name = "BKSL";
    }
    const XkbKey* key = Find([name](const XkbKey& k) { return k.name == name; });
    return key == nullptr ? std::nullopt : std::optional<unsigned>(key->keycode);
}

std::string_view NameOf(unsigned keycode) {
    const XkbKey* key = Find([keycode](const XkbKey& k) { return k.keycode == keycode; });
    return key == nullptr ? std::string_view() : key->name;
}

// A listed key without a legend and an unlisted keycode both give 0; NameOf tells them apart,
// being empty only for the second.
unsigned JisVirtualKeyOf(unsigned keycode) {
    const XkbKey* key = Find([keycode](const XkbKey& k) { return k.keycode == keycode; });
    return key == nullptr ? 0 : key->jisVirtualKey;
}

std::string JisLegendOf(unsigned keycode) {
    static constexpr std::pair<unsigned, std::string_view> kPunctuation[] = {
        {VK_OEM_MINUS, "-"}, {VK_OEM_7, "^"},      {VK_OEM_5, "¥"}, {VK_OEM_3, "@"},
        {VK_OEM_4, "["},     {VK_OEM_PLUS, ";"},   {VK_OEM_1, ":"}, {VK_OEM_6, "]"},
        {VK_OEM_COMMA, ","}, {VK_OEM_PERIOD, "."}, {VK_OEM_2, "/"}, {VK_OEM_102, "\\"},
    };
    const unsigned vk = JisVirtualKeyOf(keycode);
    // The virtual keys of digits and letters equal their ASCII codes, so the value is itself the
    // legend: keycode 24 has 'Q' and gives "Q".
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        return std::string(1, static_cast<char>(vk));
    }
    for (const auto& [punctuationKey, legend] : kPunctuation) {
        if (punctuationKey == vk) {
            return std::string(legend);
        }
    }
    // Reached when vk is 0, as kPunctuation covers the remaining virtual keys of the table:
    // keycode 49 gives "TLDE", and an unlisted keycode gives an empty string.
    return std::string(NameOf(keycode));
}

unsigned KeycodeOfJisVirtualKey(unsigned nVirtKey) {
    // TLDE and LSGT carry 0 in the table, so without this test a search for 0 would stop at TLDE
    // and return 49.
    if (nVirtKey == 0) {
        return 0;
    }
    const XkbKey* key = Find([nVirtKey](const XkbKey& k) { return k.jisVirtualKey == nVirtKey; });
    return key == nullptr ? 0 : key->keycode;
}

} // namespace XkbKeyNames
