#pragma once

#include "display/CKeyMap.h"

#include <string>
#include <vector>

/// A key map being edited: the notes chosen on the on-screen keyboard wait for the PC key that
/// is to play them, and every change is a change not yet saved.
class CKeyMapDraft {
public:
    /// Starts from `map`'s bindings; nothing is changed yet.
    void StartFrom(const CKeyMap& map);
    const CKeyMap& Map() const { return m_map; }

    /// Adds a note to the chosen ones, or takes it out again when it is chosen already. At most
    /// four: a fifth is refused (false).
    bool ToggleNote(int note);
    const std::vector<int>& ChosenNotes() const { return m_chosen; }
    /// Binds the key and layer to the chosen notes and clears the choice; false, and nothing
    /// changes, without chosen notes or for a key no map may bind.
    bool BindChosen(unsigned keycode, bool shift);
    /// Removes the binding at `index` of Map().Bindings(); false for no such binding.
    bool Remove(std::size_t index);
    bool IsModified() const { return m_bModified; }
    /// The draft has been saved as `name`.
    void MarkSaved(const std::string& name);

    /// Why a user's map may not be saved as `name`, in Japanese; "" when it may.
    static std::string RefusedName(const std::string& name);

private:
    CKeyMap m_map = CKeyMap::Named("");
    std::vector<int> m_chosen;
    bool m_bModified = false;
};
