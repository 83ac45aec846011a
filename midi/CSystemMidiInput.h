#pragma once

#include "midi/IMidiInputSystem.h"

#include <memory>
#include <string>
#include <vector>

/// The machine's readable MIDI ports: the ALSA sequencer's, then the outputs of other programs
/// on a running JACK server. Dulcora's own ports are left out, so it never plays into itself.
class CSystemMidiInput : public IMidiInputSystem {
public:
    CSystemMidiInput();
    ~CSystemMidiInput() override;
    CSystemMidiInput(const CSystemMidiInput&) = delete;
    CSystemMidiInput& operator=(const CSystemMidiInput&) = delete;

    std::vector<std::string> ListPorts() override;
    std::unique_ptr<IMidiInput> Open(const std::string& name) override;
    /// An eventfd shared by every port opened here.
    int WakeDescriptor() const override { return m_wakeDescriptor; }

    /// True for a port of a client of Dulcora's ("Dulcora", "Dulcora In", "Dulcora Synth", and
    /// the numbered names JACK gives a second instance).
    static bool IsOwnPort(const std::string& name);

private:
    int m_wakeDescriptor;
};
