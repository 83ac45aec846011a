#pragma once

#include "midi/CRtMidiPort.h"
#include "midi/IMidiSystem.h"

#include <string>
#include <vector>

/// The machine's real MIDI outputs: the built-in synthesizer and the system's ports, the ALSA
/// sequencer's before those of a running JACK server. The ports are listed once, at construction.
class CSystemMidi : public IMidiSystem {
public:
    CSystemMidi();

    int GetPortCount() override;
    std::string GetPortName(int index) override;
    std::unique_ptr<IMidiPort> Open(int identifier) override;

private:
    struct Port {
        CRtMidiPort::System system;
        std::string name;
    };

    std::vector<Port> m_ports;
};
