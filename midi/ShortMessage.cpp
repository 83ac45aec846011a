#include "midi/ShortMessage.h"

#include "midi/MidiNumbers.h"

ShortMessage ShortMessage::FromWord(uint32_t word) {
    ShortMessage message;
    const auto status = static_cast<uint8_t>(word & 0xFF);
    // Only channel messages are framed by a short word; a data byte at the status place (no
    // running status here) or a system message would leave the receiver out of step.
    if (status < 0x80 || status >= 0xF0) {
        return message;
    }
    const std::size_t kind = status & 0xF0;
    const std::size_t size = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
    message.bytes[0] = status;
    for (std::size_t i = 1; i < size; ++i) {
        message.bytes[i] = static_cast<uint8_t>((word >> (8 * i)) & 0xFF);
        // A byte of 0x80 or more would be read as a new status byte on the wire.
        if (message.bytes[i] >= 0x80) {
            return {};
        }
    }
    message.size = size;
    return message;
}

bool IsRelease(uint32_t word) {
    using namespace MidiNumbers;
    const int kind = static_cast<int>(word & 0xF0);
    const int data1 = static_cast<int>(word >> 8 & 0x7F);
    const int data2 = static_cast<int>(word >> 16 & 0x7F);
    if (kind == kNoteOff || (kind == kNoteOn && data2 == 0)) {
        return true;
    }
    return kind == kControlChange &&
           ((data1 == kSustain && data2 < 64) || data1 == kAllSoundOff || data1 == kAllNotesOff);
}
