#pragma once

#include "midi/IMidiPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiOut;

/// The ALSA sequencer's ports as RtMidi lists them, and an output to one of them (JACK's have
/// CJackMidiPort, which sends at a message's own frame).
class CRtMidiPort : public IMidiPort {
public:
    /// Full names of the sequencer's writable ports; none without a sequencer.
    static std::vector<std::string> ListAlsaPorts();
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
