#pragma once

#include <array>
#include <cstdint>

/// One channel message as it arrived at an input port, with the sequencer clock's counter at
/// the moment it arrived there.
struct MidiInputMessage {
    int64_t counter = 0;
    std::array<uint8_t, 3> bytes{};
    /// 1 to 3.
    uint8_t size = 0;
};

/// An open MIDI input. Messages are stamped and queued where they are received, on a thread of
/// the port's own; the user-interface thread takes them from the queue.
class IMidiInput {
public:
    virtual ~IMidiInput() = default;
    /// Takes the oldest message waiting; false when none waits.
    virtual bool Read(MidiInputMessage& message) = 0;
    /// True once the port that was opened has gone (unplugged, its program or server closed).
    virtual bool IsLost() = 0;
    /// True when messages were lost since the last call, since the queue was full.
    virtual bool TakeDropped() = 0;
};
