#pragma once

#include "midi/CAlsaPortWatch.h"
#include "midi/CJackPortWatch.h"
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
    /// An eventfd shared by every port opened here, and by the JACK watch.
    int WakeDescriptor() const override { return m_wakeDescriptor; }
    /// The JACK watch wakes at once; the ALSA watch's announcements are read when asked. A
    /// JACK server that is not there (or gone) is asked for again at each TakePortsChanged,
    /// which makes no client on any server.
    void Watch(bool watching) override;
    bool TakePortsChanged() override;

    /// True for a port of a client of Dulcora's ("Dulcora", "Dulcora In", "Dulcora Synth", and
    /// the numbered names JACK gives a second instance).
    static bool IsOwnPort(const std::string& name);

private:
    std::vector<std::string> AlsaPorts();
    std::vector<std::string> JackPorts();

    int m_wakeDescriptor;
    bool m_bWatching = false;
    // Set when a watch begins or a server (again) answers: the ports there are to be looked at.
    bool m_bLookAgain = false;
    std::unique_ptr<CAlsaPortWatch> m_pAlsaWatch;
    std::unique_ptr<CJackPortWatch> m_pJackWatch;
};
