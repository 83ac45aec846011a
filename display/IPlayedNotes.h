#pragma once

/// Shows the notes that a playback sounds on the current channel.
class IPlayedNotes {
public:
    virtual ~IPlayedNotes() = default;
    /// `note` (0 to 127, as sent) begins to sound, or ends.
    virtual void OnPlayedNote(int note, bool sounding) = 0;
    /// No note of the playback sounds any more.
    virtual void ClearPlayedNotes() = 0;
};
