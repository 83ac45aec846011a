#pragma once

#include <cstdint>

/// An open MIDI output. Every message is handed on at once, without buffering.
class IMidiPort {
public:
    virtual ~IMidiPort() = default;
    /// A short message: status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
    virtual void SendShortMsg(uint32_t word) = 0;
    /// Silences everything that sounds: all notes off and all sound off on every channel.
    virtual void Reset() = 0;
};
