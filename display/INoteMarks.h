#pragma once

/// Marks keys of the on-screen keyboard as down or up by note number, for notes that come from
/// elsewhere than its own keys and mouse.
class INoteMarks {
public:
    virtual ~INoteMarks() = default;
    /// A note outside the keyboard's range is ignored.
    virtual void MarkNote(int note, bool down) = 0;
};
