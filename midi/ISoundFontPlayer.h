#pragma once

#include <cstdint>
#include <string>

/// A synthesizer whose SoundFont the user chooses, changed while it plays.
class ISoundFontPlayer {
public:
    struct Loading {
        enum class State { kIdle, kLoading, kLoaded, kFailed };
        State state = State::kIdle;
        /// The SoundFont being loaded, loaded or refused.
        std::string path;
        /// Of the file read, 0 to 100, while loading.
        int percent = 0;
        /// Why it was refused, in Japanese.
        std::string reason;
    };

    virtual ~ISoundFontPlayer() = default;
    /// The SoundFont that sounds.
    virtual const std::string& GetSoundFont() const = 0;
    /// Starts loading `path` on a thread of its own; the SoundFont in use sounds until the new
    /// one is there and then gives way to it. False while another one loads.
    virtual bool StartLoading(const std::string& path) = 0;
    /// How the loading stands. kLoaded and kFailed are told once, kIdle afterwards; a loaded
    /// SoundFont sounds from the call that tells it, with the channels' programs chosen anew
    /// by the caller.
    virtual Loading PollLoading() = 0;
    /// What went otherwise than chosen when the synthesizer opened (a SoundFont that did not
    /// load, an output that did not start), in Japanese; empty when all went as chosen.
    virtual const std::string& GetOpeningNotice() const = 0;
};
