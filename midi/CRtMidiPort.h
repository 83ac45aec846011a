#pragma once

#include "midi/IMidiPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

/// An output port of the ALSA sequencer or of a JACK server, reached through RtMidi.
class CRtMidiPort : public IMidiPort {
public:
    enum class System { kAlsa, kJack };

    /// Full names of the system's writable MIDI ports; none where the system is missing.
    static std::vector<std::string> ListPorts(System system);
    /// Opens the port of that name; nullptr when it is gone or does not open.
    static std::unique_ptr<CRtMidiPort> Open(System system, const std::string& name);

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
