#pragma once

#include <optional>

/// Receives the notes of the keyboard: the key's own note number, before any key shift.
class INoteSink {
public:
    virtual ~INoteSink() = default;
    /// `touchVelocity` is the velocity of a click from its height on the key; PC keys have none.
    virtual void OnNoteOn(int note, std::optional<int> touchVelocity) = 0;
    virtual void OnNoteOff(int note) = 0;
    /// Every held key has just been let go at once, because their releases will not arrive
    /// (the window lost the focus, a popup took the keyboard): nothing else held may sound on.
    virtual void OnAllKeysReleased() {}
};
