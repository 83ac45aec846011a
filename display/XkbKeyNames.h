#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The physical keys that a key map may bind, by the X keyboard's key names (AB01 is the key
/// that carries Z on a QWERTY keyboard), with their XKB keycodes (evdev code + 8) and the
/// virtual key of the legend that the Japanese layout prints on them. The names and keycodes
/// are the same on every layout, so a map reads and plays alike everywhere.
namespace XkbKeyNames {

/// The keycode of a key name (AC12 is accepted for BKSL, its alias), or none for a name no map
/// may bind.
std::optional<unsigned> KeycodeOf(std::string_view name);
/// The key name of a keycode, or "" for a key no map may bind.
std::string_view NameOf(unsigned keycode);
/// The virtual key of the key's Japanese legend, or 0 for a key without one.
unsigned JisVirtualKeyOf(unsigned keycode);
/// The legend the Japanese layout prints on the key, in UTF-8, or its key name where it has
/// none of its own.
std::string JisLegendOf(unsigned keycode);
/// The keycode of the key that carries a virtual key's Japanese legend, or 0.
unsigned KeycodeOfJisVirtualKey(unsigned nVirtKey);

} // namespace XkbKeyNames
