#pragma once

#include <cstdint>
#include <set>

/// The keys of the PC keyboard now held down, by physical key. Where the window system repeats a
/// held key as presses alone (X11 with detectable auto-repeat, which Qt leaves unflagged), a
/// press of a key that is already down is its auto-repeat.
class CKeysDown {
public:
    /// A key goes down: true for a new press, false when the key is already down (a repeat).
    bool Press(std::uint32_t key);
    /// A key comes up; a key that is not down changes nothing.
    void Release(std::uint32_t key);
    /// Forgets every key, for when their releases will go elsewhere: the next press of each is
    /// a new one.
    void Clear();

private:
    // At most the keys of one keyboard: each physical key is one entry.
    std::set<std::uint32_t> m_keys;
};
