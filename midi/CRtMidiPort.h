#pragma once

#include "midi/IMidiPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

/// The ports of the ALSA sequencer and of a JACK server as RtMidi lists them, and an output to
/// an ALSA sequencer port (JACK's have CJackMidiPort, which sends at a message's own frame).
class CRtMidiPort : public IMidiPort {
public:
    enum class System { kAlsa, kJack };

    /// Full names of the system's writable MIDI ports; none where the system is missing.
    static std::vector<std::string> ListPorts(System system);
    /// Opens the ALSA sequencer port of that name; nullptr when it is gone or does not open.
    static std::unique_ptr<CRtMidiPort> OpenAlsa(const std::string& name);

    ~CRtMidiPort() override;
    CRtMidiPort(const CRtMidiPort&) = delete;
    CRtMidiPort& operator=(const CRtMidiPort&) = delete;

    void SendShortMsg(uint32_t word) override;
    /// All notes off and all sound off on every channel.
    void Reset() override;

private:
    explicit CRtMidiPort(std::unique_ptr<RtMidiOut> out);

    std::unique_ptr<RtMidiOut> m_pOut;
};
