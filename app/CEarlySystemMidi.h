#pragma once

#include "midi/CSystemMidi.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

/// The machine's MIDI outputs, listed and the chosen one opened on a thread of their own, so that
/// listing the ports, loading the SoundFont and starting the audio driver run while Qt starts and
/// the main window is built and shown.
class CEarlySystemMidi : public CSystemMidi {
public:
    /// Starts listing the ports and then opening `identifier` (an identifier of IMidiSystem, none
    /// when empty). The future holds the system as soon as the ports are listed.
    static std::future<std::unique_ptr<CEarlySystemMidi>>
    Start(std::optional<int> identifier, const std::string& soundFont = {},
          const std::string& audioDriver = {});

    /// Waits for the opening thread to be done with the system. The port, handed over while it
    /// opens or not, must not outlive its system.
    ~CEarlySystemMidi() override;
    CEarlySystemMidi(const CEarlySystemMidi&) = delete;
    CEarlySystemMidi& operator=(const CEarlySystemMidi&) = delete;

    /// The port opening early, while it opens, when it is the one asked for; else opened now,
    /// the built-in synthesizer on a thread of its own.
    std::unique_ptr<IMidiPort> Open(int identifier) override;

private:
    CEarlySystemMidi() = default;

    std::optional<int> m_earlyIdentifier;
    std::future<std::unique_ptr<IMidiPort>> m_early;
    // Ready once the opening thread touches the system no more.
    std::future<void> m_finished;
};
