#pragma once

#include "midi/IMidiSystem.h"

/// The machine's real MIDI outputs: the built-in synthesizer and the system's ports.
class CSystemMidi : public IMidiSystem {
public:
    int GetPortCount() override;
    std::string GetPortName(int index) override;
    std::unique_ptr<IMidiPort> Open(int identifier) override;
};
