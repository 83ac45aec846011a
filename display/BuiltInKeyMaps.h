#pragma once

#include "display/CKeyMap.h"

#include <optional>
#include <span>
#include <string_view>

/// The key maps that come with Dulcora, by the id the settings file keeps (`KeyMap`).
namespace BuiltInKeyMaps {

struct Entry {
    std::string_view id;
    std::string_view name;
};

/// The standard map (id ""), "tracker" and "vp61", in the order the menu lists them.
std::span<const Entry> All();
/// The map of a built-in id, or none for another id.
std::optional<CKeyMap> Make(std::string_view id);
/// True for an id or a name of a built-in map, which a user's map may not take.
bool IsReserved(std::string_view name);

} // namespace BuiltInKeyMaps
