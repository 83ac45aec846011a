#pragma once

#include "midi/ISoundFontPlayer.h"

#include <functional>
#include <string>

class CMidiOut;
class CSettings;

/// The change of the built-in synthesizer's SoundFont that the user asked for: started, watched
/// and, once the new SoundFont sounds, every channel's bank and program sent again, so that what
/// sounds follows the panel. A SoundFont that is refused leaves the setting on the one in use.
class CSoundFontChange {
public:
    /// What the user is told of the change.
    struct Report {
        enum class Kind { kNone, kLoading, kLoaded, kFailed };
        Kind kind = Kind::kNone;
        /// In Japanese, for the status bar.
        std::string text;
    };

    CSoundFontChange(CSettings& settings, CMidiOut& midiOut);

    /// Loads the setting `SoundFont` when the open synthesizer plays another one; true when a
    /// loading started. An empty setting asks for no change: the synthesizer plays the
    /// system's SoundFont until it opens anew. `previousSetting`: the setting's value before
    /// the user chose, taken back when the new SoundFont is refused.
    bool Start(const std::string& previousSetting);
    /// Runs whenever a loading starts, so that it gets polled.
    void SetStartListener(std::function<void()> listener) { m_onStart = std::move(listener); }
    /// Whether a loading runs, to be polled.
    bool IsLoading() const { return m_bLoading; }
    /// How the loading stands; the end is told once.
    Report Poll();

private:
    CSettings& m_settings;
    CMidiOut& m_midiOut;
    bool m_bLoading = false;
    // The setting's value before the change, taken back when the new one is refused.
    std::string m_strPrevious;
    std::function<void()> m_onStart;
};
