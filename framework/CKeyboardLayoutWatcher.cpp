#include "framework/CKeyboardLayoutWatcher.h"

#include "display/VirtualKeys.h"
#include "framework/CKeyTranslator.h"

#include <QGuiApplication>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <iterator>

#ifdef DULCORA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace {

struct DeadKey {
    uint32_t keysym;
    const char* accent;
};

// A dead key types nothing by itself; its keycap shows the accent it puts on the next letter.
constexpr DeadKey kDeadKeys[] = {
    {XKB_KEY_dead_grave, "`"},     {XKB_KEY_dead_acute, "´"},     {XKB_KEY_dead_circumflex, "^"},
    {XKB_KEY_dead_tilde, "~"},     {XKB_KEY_dead_diaeresis, "¨"}, {XKB_KEY_dead_cedilla, "¸"},
    {XKB_KEY_dead_abovering, "°"}, {XKB_KEY_dead_macron, "¯"},    {XKB_KEY_dead_caron, "ˇ"},
    {XKB_KEY_dead_breve, "˘"},     {XKB_KEY_dead_abovedot, "˙"},  {XKB_KEY_dead_doubleacute, "˝"},
    {XKB_KEY_dead_ogonek, "˛"},
};

// The XKB event types that change what the keys print (XKB protocol: NewKeyboardNotify,
// MapNotify, StateNotify), and where a StateNotify carries the group on the wire.
constexpr uint8_t kNewKeyboardNotify = 0;
constexpr uint8_t kMapNotify = 1;
constexpr uint8_t kStateNotify = 2;
constexpr std::size_t kStateNotifyGroup = 13;

} // namespace

CKeyboardLayoutWatcher::CKeyboardLayoutWatcher(std::function<void(CLayoutLegends)> changed,
                                               QObject* parent)
    : QObject(parent), m_changed(std::move(changed)) {
#ifdef DULCORA_HAVE_X11
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (display == nullptr ||
        !XkbQueryExtension(display, &opcode, &m_nXkbEvent, &error, &major, &minor)) {
        return;
    }
    m_pDisplay = display;
    // Qt's own keyboard asks the server for these events on the same connection.
    qGuiApp->installNativeEventFilter(this);
    Read();
#endif
}

CKeyboardLayoutWatcher::~CKeyboardLayoutWatcher() {
    if (m_pDisplay != nullptr && qGuiApp != nullptr) {
        qGuiApp->removeNativeEventFilter(this);
    }
}

std::string CKeyboardLayoutWatcher::LegendOfKeysyms(uint32_t plain, uint32_t shifted) {
    const uint32_t capital = xkb_keysym_to_upper(plain);
    const uint32_t keysym = capital != plain && capital == shifted ? capital : plain;
    const auto dead = std::find_if(std::begin(kDeadKeys), std::end(kDeadKeys),
                                   [keysym](const DeadKey& d) { return d.keysym == keysym; });
    if (dead != std::end(kDeadKeys)) {
        return dead->accent;
    }
    std::array<char, 16> text{};
    const int size = xkb_keysym_to_utf8(keysym, text.data(), text.size());
    // The size counts the closing NUL; a control character prints nothing.
    if (size <= 1 || static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f) {
        return {};
    }
    return std::string(text.data(), static_cast<std::size_t>(size - 1));
}

bool CKeyboardLayoutWatcher::nativeEventFilter(const QByteArray& eventType, void* message,
                                               qintptr*) {
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(message);
    if ((bytes[0] & 0x7f) != m_nXkbEvent) {
        return false;
    }
    const uint8_t type = bytes[1];
    const bool changed = type == kNewKeyboardNotify || type == kMapNotify ||
                         (type == kStateNotify && bytes[kStateNotifyGroup] != m_nGroup);
    if (changed && !m_bReadPending) {
        // A setxkbmap sends several events in a row: one reading after them all.
        m_bReadPending = true;
        QTimer::singleShot(0, this, &CKeyboardLayoutWatcher::Read);
    }
    return false;
}

void CKeyboardLayoutWatcher::Read() {
    m_bReadPending = false;
#ifdef DULCORA_HAVE_X11
    auto* display = static_cast<Display*>(m_pDisplay);
    XkbStateRec state{};
    XkbDescPtr xkb = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (xkb == nullptr || XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        if (xkb != nullptr) {
            XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
        }
        return;
    }
    m_nGroup = state.group;
    CLayoutLegends legends = CLayoutLegends::Empty();
    for (int keycode = xkb->min_key_code; keycode <= xkb->max_key_code; ++keycode) {
        const unsigned vk = CKeyTranslator::FromXkbKeycode(static_cast<quint32>(keycode));
        const int groups = XkbKeyNumGroups(xkb, keycode);
        if (vk == 0 || groups == 0) {
            continue;
        }
        // A group beyond the key's own wraps round, as the server does by default.
        const int group = state.group % groups;
        const int levels = XkbKeyGroupWidth(xkb, keycode, group);
        const auto keysym = [&](int level) {
            return level < levels
                       ? static_cast<uint32_t>(XkbKeySymEntry(xkb, keycode, level, group))
                       : 0u;
        };
        legends.Set(vk, LegendOfKeysyms(keysym(0), keysym(1)));
    }
    bool japanese = false;
    if (XkbGetNames(display, XkbGroupNamesMask, xkb) == Success && xkb->names != nullptr &&
        xkb->names->groups[state.group] != None) {
        if (char* name = XGetAtomName(display, xkb->names->groups[state.group])) {
            japanese = std::string_view(name).starts_with("Japanese");
            XFree(name);
        }
    }
    XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
    // The Japanese keyboard prints the backslash of its yen key as the yen sign, and the other
    // backslash key, left of the right Shift, is told from it by its kana.
    if (japanese) {
        for (const auto& [vk, legend] : {std::pair{VK_OEM_5, "¥"}, std::pair{VK_OEM_102, "ろ"}}) {
            if (legends.Legend(vk) == "\\") {
                legends.Set(vk, legend);
            }
        }
    }
    m_changed(std::move(legends));
#endif
}
