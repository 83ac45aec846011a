#pragma once

#include "midi/IMidiPort.h"

#include <memory>
#include <string>

/// The MIDI outputs of the machine: the built-in synthesizer and the system's ports.
class IMidiSystem {
public:
    /// Identifier of the built-in synthesizer, listed as "MIDI Mapper".
    static constexpr int kMapper = -1;

    virtual ~IMidiSystem() = default;
    /// Number of the system's output ports, the built-in synthesizer not counted.
    virtual int GetPortCount() = 0;
    /// Full name of port 0 ... GetPortCount() - 1.
    virtual std::string GetPortName(int index) = 0;
    /// Opens kMapper or a port index; nullptr when it cannot be opened.
    virtual std::unique_ptr<IMidiPort> Open(int identifier) = 0;
    /// The SoundFont ("" for the system's) and audio output ("" for the first that starts) of
    /// the built-in synthesizer's next opening.
    virtual void SetSynthChoice(const std::string& /*soundFont*/,
                                const std::string& /*audioDriver*/) {}
};
