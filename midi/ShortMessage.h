#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// The bytes of one channel message in wire order, decoded from a 32-bit short-message word.
struct ShortMessage {
    std::array<uint8_t, 3> bytes{};
    /// 1 to 3; 0 when the word holds nothing a port may send.
    std::size_t size = 0;

    uint8_t Status() const { return bytes[0]; }
    /// Channel 0 to 15 of the status byte.
    int Channel() const { return bytes[0] & 0x0F; }

    /// Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23; the bits a message does not
    /// carry are ignored.
    static ShortMessage FromWord(uint32_t word);
};

/// True for what ends a sound: a note-off (also as a note-on at velocity 0), the sustain pedal
/// lifted, all sound off or all notes off. Kept when messages waiting for their time are dropped.
bool IsRelease(uint32_t word);
