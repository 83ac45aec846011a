#pragma once

#include "midi/CAlsaPortWatch.h"
#include "midi/CMidiInputQueue.h"
#include "midi/IMidiInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

/// An ALSA sequencer port read through RtMidi. Its messages are stamped on the steady clock in
/// RtMidi's reading thread, which takes each event from the sequencer as it arrives.
class CAlsaMidiInput : public IMidiInput {
public:
    /// Names of the readable ports without the client and port numbers that ALSA appends (they
    /// change when a keyboard is plugged in again); none where there is no sequencer.
    static std::vector<std::string> ListPorts();
    /// Opens the port of that name (numbers left out); nullptr when it is missing or fails.
    static std::unique_ptr<CAlsaMidiInput> Open(const std::string& name, int wakeDescriptor);

    ~CAlsaMidiInput() override;
    CAlsaMidiInput(const CAlsaMidiInput&) = delete;
    CAlsaMidiInput& operator=(const CAlsaMidiInput&) = delete;

    bool Read(MidiInputMessage& message) override;
    bool TakeDropped() override { return m_queue.TakeDropped(); }
    /// The port is no longer listed; asked of the sequencer only when it has announced that a
    /// client or port came or went, or, where it refused the announcements, once a second.
    bool IsLost() override;

private:
    CAlsaMidiInput(std::unique_ptr<RtMidiIn> in, std::unique_ptr<CAlsaPortWatch> watch,
                   std::string name, int wakeDescriptor);

    static void OnMessage(double deltaTime, std::vector<unsigned char>* bytes, void* self);

    std::unique_ptr<RtMidiIn> m_pIn;
    /// nullptr when the sequencer refused its announcements.
    std::unique_ptr<CAlsaPortWatch> m_pWatch;
    std::string m_name;
    CMidiInputQueue m_queue;
    bool m_bLost = false;
    // When the port was last looked for without a watch, on the steady clock.
    int64_t m_nLastLook = 0;
};
