/*
 * Maps virtual-key codes to the text printed on the keys. The default constructor copies the
 * Japanese table into the map, while the private tag constructor behind Empty leaves it bare; Set
 * then changes single entries, and Legend reads them.
 */
#include "display/CLayoutLegends.h"

#include "display/VirtualKeys.h"

namespace {

struct JapaneseLegend {
    unsigned vk;
    const char* text;
};

// The Japanese keyboard prints its yen key's backslash as the yen sign, and the key left of the
// right Shift is told from it by its kana.
constexpr JapaneseLegend kJapaneseLegends[] = {
    {'Z', "Z"},           {'X', "X"},          {'C', "C"},         {'V', "V"},
    {'B', "B"},           {'N', "N"},          {'M', "M"},         {VK_OEM_COMMA, ","},
    {VK_OEM_PERIOD, "."}, {VK_OEM_2, "/"},     {VK_OEM_102, "ろ"}, {'A', "A"},
    {'S', "S"},           {'D', "D"},          {'F', "F"},         {'G', "G"},
    {'H', "H"},           {'J', "J"},          {'K', "K"},         {'L', "L"},
    {VK_OEM_PLUS, ";"},   {VK_OEM_1, ":"},     {VK_OEM_6, "]"},    {'Q', "Q"},
    {'W', "W"},           {'E', "E"},          {'R', "R"},         {'T', "T"},
    {'Y', "Y"},           {'U', "U"},          {'I', "I"},         {'O', "O"},
    {'P', "P"},           {VK_OEM_3, "@"},     {VK_OEM_4, "["},    {'1', "1"},
    {'2', "2"},           {'3', "3"},          {'4', "4"},         {'5', "5"},
    {'6', "6"},           {'7', "7"},          {'8', "8"},         {'9', "9"},
    {'0', "0"},           {VK_OEM_MINUS, "-"}, {VK_OEM_7, "^"},    {VK_OEM_5, "¥"},
};

} // namespace

CLayoutLegends::CLayoutLegends() {
    for (const JapaneseLegend& legend : kJapaneseLegends) {
        m_legends[legend.vk] = legend.text;
    }
}

CLayoutLegends CLayoutLegends::Empty() {
    return CLayoutLegends(NoLegends{});
}

// The view points into the stored string, so it must not be kept past a Set on the same code or
// the end of this object.
std::string_view CLayoutLegends::Legend(unsigned nVirtKey) const {
    const auto legend = m_legends.find(nVirtKey);
    return legend == m_legends.end() ? std::string_view() : std::string_view(legend->second);
}

void CLayoutLegends::Set(unsigned nVirtKey, std::string text) {
    // Erasing instead of storing an empty text keeps the defaulted operator== meaningful: a bare
    // place has no entry, so two layouts that print the same compare equal.
    if (text.empty()) {
        m_legends.erase(nVirtKey);
    } else {
        m_legends[nVirtKey] = std::move(text);
    }
}
