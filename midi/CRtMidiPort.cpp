#include "midi/CRtMidiPort.h"

#include "midi/ShortMessage.h"

#include <rtmidi/RtMidi.h>

namespace {

constexpr const char* kClientName = "Dulcora";
constexpr const char* kPortName = "MIDI Out";
constexpr uint8_t kControllerAllSoundOff = 120;
constexpr uint8_t kControllerAllNotesOff = 123;

// With a callback RtMidi reports failures of sending and opening here instead of throwing
// them out of a key handler; the caller sees a port that did not open.
void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

// RtMidi's ALSA client throws where there is no sequencer; that becomes "no client".
std::unique_ptr<RtMidiOut> MakeClient() {
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        // RtMidi falls back to another system when this one is not compiled in.
        if (out->getCurrentApi() != RtMidi::LINUX_ALSA) {
            return nullptr;
        }
        out->setErrorCallback(IgnoreError);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

} // namespace

std::vector<std::string> CRtMidiPort::ListAlsaPorts() {
    std::vector<std::string> names;
    if (auto out = MakeClient()) {
        const unsigned int count = out->getPortCount();
        for (unsigned int i = 0; i < count; ++i) {
            names.push_back(out->getPortName(i));
        }
    }
    return names;
}

std::unique_ptr<CRtMidiPort> CRtMidiPort::OpenAlsa(const std::string& name) {
    auto out = MakeClient();
    if (!out) {
        return nullptr;
    }
    // Ports are numbered anew by every client, so the listed name is looked up again.
    const unsigned int count = out->getPortCount();
    for (unsigned int i = 0; i < count; ++i) {
        if (out->getPortName(i) == name) {
            out->openPort(i, kPortName);
            if (!out->isPortOpen()) {
                return nullptr;
            }
            return std::unique_ptr<CRtMidiPort>(new CRtMidiPort(std::move(out)));
        }
    }
    return nullptr;
}

CRtMidiPort::CRtMidiPort(std::unique_ptr<RtMidiOut> out) : m_pOut(std::move(out)) {}

CRtMidiPort::~CRtMidiPort() {
    m_pOut->closePort();
}

void CRtMidiPort::SendShortMsg(uint32_t word) {
    const ShortMessage message = ShortMessage::FromWord(word);
    if (message.size > 0) {
        m_pOut->sendMessage(message.bytes.data(), message.size);
    }
}

void CRtMidiPort::Reset() {
    for (uint8_t channel = 0; channel < 16; ++channel) {
        const auto status = static_cast<uint8_t>(0xB0 + channel);
        const uint8_t notesOff[] = {status, kControllerAllNotesOff, 0};
        const uint8_t soundOff[] = {status, kControllerAllSoundOff, 0};
        m_pOut->sendMessage(notesOff, sizeof notesOff);
        m_pOut->sendMessage(soundOff, sizeof soundOff);
    }
}
