/*
 * Keeps the notes bound to a keycode with or without Shift in an unordered list. Bind holds the
 * rules the other methods rely on: one entry for each keycode and Shift state, its notes sorted,
 * never empty and within 0 to 127.
 */
#include "display/CKeyMap.h"

#include "display/XkbKeyNames.h"

#include <algorithm>

CKeyMap CKeyMap::Named(std::string name) {
    CKeyMap map;
    map.m_bStandard = false;
    map.m_strName = std::move(name);
    return map;
}

// Replaces the notes of an existing binding; a refused call leaves the map as it was.
bool CKeyMap::Bind(unsigned keycode, bool shift, std::vector<int> notes) {
    if (m_bStandard || XkbKeyNames::NameOf(keycode).empty() || notes.empty() ||
        notes.size() > kMaxNotes ||
        std::any_of(notes.begin(), notes.end(), [](int n) { return n < 0 || n > 127; })) {
        return false;
    }
    // NoteRange reads the lowest and highest note from the two ends: 67, 60, 64 is kept as 60, 64,
    // 67.
    std::sort(notes.begin(), notes.end());
    const auto existing =
        std::find_if(m_bindings.begin(), m_bindings.end(), [keycode, shift](const Binding& b) {
            return b.keycode == keycode && b.shift == shift;
        });
    if (existing != m_bindings.end()) {
        existing->notes = std::move(notes);
        return true;
    }
    m_bindings.push_back({keycode, shift, std::move(notes)});
    return true;
}

bool CKeyMap::Unbind(unsigned keycode, bool shift) {
    const auto erased = std::erase_if(m_bindings, [keycode, shift](const Binding& b) {
        return b.keycode == keycode && b.shift == shift;
    });
    return erased != 0;
}

// An exact match wins, and with Shift the plain binding stands in for a missing shifted one, but
// not the reverse. The pointer leads into the list, so a later Bind or Unbind can invalidate it.
const CKeyMap::Binding* CKeyMap::Find(unsigned keycode, bool shift) const {
    const Binding* plain = nullptr;
    for (const Binding& binding : m_bindings) {
        if (binding.keycode != keycode) {
            continue;
        }
        if (binding.shift == shift) {
            return &binding;
        }
        if (!binding.shift) {
            plain = &binding;
        }
    }
    return shift ? plain : nullptr;
}

std::optional<std::pair<int, int>> CKeyMap::NoteRange() const {
    if (m_bindings.empty()) {
        return std::nullopt;
    }
    // Starting at the opposite ends lets the first binding set both.
    int lowest = 127;
    int highest = 0;
    for (const Binding& binding : m_bindings) {
        lowest = std::min(lowest, binding.notes.front());
        highest = std::max(highest, binding.notes.back());
    }
    return std::make_pair(lowest, highest);
}
