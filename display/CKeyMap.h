#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Which PC key plays which notes: physical keys by their XKB keycode, each alone or with Shift,
/// bound to one note or a chord. The standard map binds nothing itself: it stands for the two
/// manuals, which the Keyboard page's bases place.
class CKeyMap {
public:
    static constexpr std::size_t kMaxNotes = 4;

    struct Binding {
        unsigned keycode;
        bool shift;
        /// One to four notes (0 to 127), lowest first.
        std::vector<int> notes;
    };

    /// The standard map: the two manuals.
    CKeyMap() = default;
    /// An empty map of its own bindings, named `name`.
    static CKeyMap Named(std::string name);

    bool IsStandard() const { return m_bStandard; }
    const std::string& Name() const { return m_strName; }
    void SetName(std::string name) { m_strName = std::move(name); }

    /// Binds a key of the layer (Shift or not) to `notes`, replacing what that key and layer
    /// played. False, and nothing changes, for a key no map may bind, no notes or more than four,
    /// a note outside 0 to 127, or a standard map.
    bool Bind(unsigned keycode, bool shift, std::vector<int> notes);
    /// Removes the binding of a key and layer; false when there was none.
    bool Unbind(unsigned keycode, bool shift);
    /// The binding a press plays: with Shift held the key's Shift binding, or its plain one where
    /// it has none; null for an unbound key.
    const Binding* Find(unsigned keycode, bool shift) const;
    const std::vector<Binding>& Bindings() const { return m_bindings; }
    /// The lowest and the highest bound note, none for a map without bindings.
    std::optional<std::pair<int, int>> NoteRange() const;

private:
    bool m_bStandard = true;
    std::string m_strName;
    std::vector<Binding> m_bindings;
};
