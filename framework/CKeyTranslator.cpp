#include "framework/CKeyTranslator.h"

#include "display/VirtualKeys.h"
#include "display/XkbKeyNames.h"

#include <QKeyEvent>

#include <algorithm>
#include <iterator>

namespace {

struct KeyCode {
    quint32 from;
    unsigned vk;
};

// XKB keycodes of the keys used, by their place on the keyboard, with the virtual key that the
// JIS legend of that place has. evdev numbers the places the same on every layout.
constexpr KeyCode kXkbKeys[] = {
    // number row: 1 to 0, then the two JIS keys right of 0 and the yen key (evdev 124)
    {10, 0x31},
    {11, 0x32},
    {12, 0x33},
    {13, 0x34},
    {14, 0x35},
    {15, 0x36},
    {16, 0x37},
    {17, 0x38},
    {18, 0x39},
    {19, 0x30},
    {20, 0xBD},
    {21, 0xDE},
    {132, 0xDC},
    // upper letter row: Q to P, JIS "@" and "["
    {24, 0x51},
    {25, 0x57},
    {26, 0x45},
    {27, 0x52},
    {28, 0x54},
    {29, 0x59},
    {30, 0x55},
    {31, 0x49},
    {32, 0x4F},
    {33, 0x50},
    {34, 0xC0},
    {35, 0xDB},
    // home row: A to L, JIS ";", ":" and "]" (evdev 43, the key left of Enter)
    {38, 0x41},
    {39, 0x53},
    {40, 0x44},
    {41, 0x46},
    {42, 0x47},
    {43, 0x48},
    {44, 0x4A},
    {45, 0x4B},
    {46, 0x4C},
    {47, 0xBB},
    {48, 0xBA},
    {51, 0xDD},
    // lowest letter row: Z to M, ",", ".", "/" and the JIS ro key (evdev 89)
    {52, 0x5A},
    {53, 0x58},
    {54, 0x43},
    {55, 0x56},
    {56, 0x42},
    {57, 0x4E},
    {58, 0x4D},
    {59, 0xBC},
    {60, 0xBE},
    {61, 0xBF},
    {97, 0xE2},
    // F1 to F12
    {67, 0x70},
    {68, 0x71},
    {69, 0x72},
    {70, 0x73},
    {71, 0x74},
    {72, 0x75},
    {73, 0x76},
    {74, 0x77},
    {75, 0x78},
    {76, 0x79},
    {95, 0x7A},
    {96, 0x7B},
    // cursor keys left and right
    {113, 0x25},
    {114, 0x27},
};

// Legends of the JIS keys that are neither letters nor digits, plain and with Shift.
constexpr KeyCode kJisLegends[] = {
    {Qt::Key_Minus, 0xBD},      {Qt::Key_Equal, 0xBD},     {Qt::Key_AsciiCircum, 0xDE},
    {Qt::Key_AsciiTilde, 0xDE}, {Qt::Key_yen, 0xDC},       {Qt::Key_Bar, 0xDC},
    {Qt::Key_At, 0xC0},         {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_BracketLeft, 0xDB},
    {Qt::Key_BraceLeft, 0xDB},  {Qt::Key_Semicolon, 0xBB}, {Qt::Key_Plus, 0xBB},
    {Qt::Key_Colon, 0xBA},      {Qt::Key_Asterisk, 0xBA},  {Qt::Key_BracketRight, 0xDD},
    {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Comma, 0xBC},     {Qt::Key_Less, 0xBC},
    {Qt::Key_Period, 0xBE},     {Qt::Key_Greater, 0xBE},   {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF},   {Qt::Key_Backslash, 0xE2}, {Qt::Key_Underscore, 0xE2},
    {Qt::Key_Exclam, 0x31},     {Qt::Key_QuoteDbl, 0x32},  {Qt::Key_NumberSign, 0x33},
    {Qt::Key_Dollar, 0x34},     {Qt::Key_Percent, 0x35},   {Qt::Key_Ampersand, 0x36},
    {Qt::Key_Apostrophe, 0x37}, {Qt::Key_ParenLeft, 0x38}, {Qt::Key_ParenRight, 0x39},
};

template <std::size_t N> unsigned Find(const KeyCode (&table)[N], quint32 from) {
    const auto entry = std::find_if(std::begin(table), std::end(table),
                                    [from](const KeyCode& k) { return k.from == from; });
    return entry == std::end(table) ? 0 : entry->vk;
}

} // namespace

unsigned CKeyTranslator::VirtualKey(const QKeyEvent& event) {
#if defined(Q_OS_WIN)
    const quint32 vk = event.nativeVirtualKey();
    const bool used = std::any_of(std::begin(kXkbKeys), std::end(kXkbKeys),
                                  [vk](const KeyCode& k) { return k.vk == vk; });
    return used ? vk : 0;
#else
#if !defined(Q_OS_MACOS)
    if (event.nativeScanCode() != 0) {
        return FromXkbKeycode(event.nativeScanCode());
    }
#endif
    return FromQtKey(event.key(), event.modifiers());
#endif
}

unsigned CKeyTranslator::XkbKeycode(const QKeyEvent& event) {
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    if (event.nativeScanCode() != 0) {
        return event.nativeScanCode();
    }
#endif
    return XkbKeyNames::KeycodeOfJisVirtualKey(VirtualKey(event));
}

unsigned CKeyTranslator::FromXkbKeycode(quint32 keycode) {
    return Find(kXkbKeys, keycode);
}

unsigned CKeyTranslator::FromQtKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        return 0;
    }
    // Qt gives letters and digits the values of their virtual keys.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<unsigned>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return VK_F1 + static_cast<unsigned>(key - Qt::Key_F1);
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        return key == Qt::Key_Left ? VK_LEFT : VK_RIGHT;
    }
    return key < 0 ? 0 : Find(kJisLegends, static_cast<quint32>(key));
}
