#pragma once

#include <QtGlobal>

#include <Qt>

class QKeyEvent;

/// Turns a key event into the virtual-key code of the physical key's place on the Japanese (JIS)
/// keyboard, so the two manuals lie on the same four rows whatever layout the system uses.
/// Keys Dulcora does not use give 0.
class CKeyTranslator {
public:
    /// On Windows the event's virtual key; on X11 and Wayland its XKB keycode; for an event
    /// without a native code (a synthetic one) its key's legend.
    static unsigned VirtualKey(const QKeyEvent& event);
    /// The XKB keycode of the event's physical key, which key maps bind: on X11 and Wayland the
    /// event's own, elsewhere and for a synthetic event the keycode of the place of its virtual
    /// key; 0 for a key no map binds.
    static unsigned XkbKeycode(const QKeyEvent& event);
    /// From an XKB keycode: the evdev code of the physical key + 8.
    static unsigned FromXkbKeycode(quint32 keycode);
    /// From the key's JIS legend, shifted or not; keypad keys give 0.
    static unsigned FromQtKey(int key, Qt::KeyboardModifiers modifiers);
};
