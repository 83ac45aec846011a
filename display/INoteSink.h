#pragma once

/// Receives the notes of the keyboard: the key's own note number, before any key shift.
class INoteSink {
public:
    virtual ~INoteSink() = default;
    virtual void OnNoteOn(int note) = 0;
    virtual void OnNoteOff(int note) = 0;
};
