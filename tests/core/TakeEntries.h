#pragma once

#include "display/INoteMarks.h"
#include "midi/IMidiInput.h"
#include "sequencer/CMidiSequencer.h"

#include <cstdint>
#include <ostream>
#include <vector>

/// Where the MIDI input's key marks go when a test does not look at them.
class CNoMarks : public INoteMarks {
public:
    void MarkNote(int, bool) override {}
};

/// One entry of a take, at its tick counted from the end of the channels' set-up block.
struct Stored {
    uint64_t tick;
    int status;
    int data1;
    int data2;
    bool operator==(const Stored&) const = default;
};

inline void PrintTo(const Stored& s, std::ostream* os) {
    *os << "{" << s.tick << ", " << std::hex << s.status << " " << s.data1 << " " << s.data2
        << std::dec << "}";
}

/// Entries of the set-up block at the start of every take: eight for each of the sixteen
/// channels.
constexpr uint32_t kSetUpLength = 128;

/// The take's entries after its set-up block, with their ticks from the block.
inline std::vector<Stored> AfterSetUp(const CMidiSequencer& sequencer) {
    std::vector<Stored> stored;
    uint64_t tick = 0;
    for (uint32_t i = 0; i < sequencer.GetTakeLength(); ++i) {
        const SeqEvent& e = sequencer.GetEvents()[i];
        tick += e.time;
        if (i >= kSetUpLength) {
            stored.push_back({tick, e.status, e.data1, e.data2});
        }
    }
    return stored;
}

/// A three-byte message as the MIDI input receives it at `counter`.
inline MidiInputMessage Message(uint8_t status, uint8_t data1, uint8_t data2, int64_t counter) {
    MidiInputMessage message;
    message.counter = counter;
    message.bytes = {status, data1, data2};
    message.size = 3;
    return message;
}
