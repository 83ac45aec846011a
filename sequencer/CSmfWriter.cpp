/*
 * Builds the file in one string from front to back: a fixed header, the track's opening meta
 * events, then each entry as its delta time and message. The track length is not known until the
 * end, so Write puts four zero bytes in its place and overwrites them last.
 */
#include "sequencer/CSmfWriter.h"

#include <algorithm>

namespace {

// The 14 bytes of the header chunk and the 4 of the track chunk's name come before it.
constexpr std::size_t kTrackLengthOffset = 18;

void PutByte(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
}

void PutBigEndian(std::string& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        PutByte(out, value >> shift);
    }
}

// Program change and channel pressure carry one data byte, every other channel message two.
bool HasOneDataByte(uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0;
}

} // namespace

int CSmfWriter::EncodeVarLen(uint32_t value, std::string& out) {
    if (value > 0x0FFFFFFF) {
        PutByte(out, 0);
        return 1;
    }
    int length = 1;
    // 480 needs two groups of seven bits, since 480 >> 7 is 3 and 480 >> 14 is 0, and comes out as
    // 83 60.
    while (length < 4 && (value >> (7 * length)) != 0) {
        ++length;
    }
    for (int group = length - 1; group > 0; --group) {
        PutByte(out, 0x80 | ((value >> (7 * group)) & 0x7F));
    }
    PutByte(out, value & 0x7F);
    return length;
}

void CSmfWriter::Write(const CEventList& events, uint32_t count, const CRecordSettings& settings,
                       std::string& out) {
    out.clear();
    out += "MThd";
    PutBigEndian(out, 6, 4);
    PutBigEndian(out, 0, 2);
    PutBigEndian(out, 1, 2);
    PutBigEndian(out, static_cast<uint32_t>(settings.Base), 2);
    out += "MTrk";
    PutBigEndian(out, 0, 4);

    const std::size_t trackStart = out.size();
    // The explicit length is needed because the text holds zero bytes, the first of which would
    // otherwise end it.
    out += std::string("\x00\xFF\x58\x04", 4);
    PutByte(out, static_cast<unsigned>(settings.Beat));
    out += std::string("\x02\x18\x08", 3);
    out += std::string("\x00\xFF\x59\x02\x00\x00", 6);
    out += std::string("\x00\xFF\x51\x03", 4);
    // Tempos below 4 beats per minute need more than the 24 bits of the event; the slowest
    // tempo the file can hold is the nearest.
    PutBigEndian(out, std::min(60000000u / static_cast<uint32_t>(settings.Temp), kMaxTempo), 3);

    const uint32_t end = std::min(count, events.Size());
    int runningStatus = -1;
    for (uint32_t i = 0; i < end; ++i) {
        const SeqEvent& event = events[i];
        EncodeVarLen(event.time, out);
        // The status byte is left out when it repeats, but the delta time before it is written for
        // each entry.
        if (event.status != runningStatus) {
            PutByte(out, event.status);
            runningStatus = event.status;
        }
        PutByte(out, event.data1);
        if (!HasOneDataByte(event.status)) {
            PutByte(out, event.data2);
        }
    }
    out += std::string("\x00\xFF\x2F\x00", 4);

    std::string length;
    PutBigEndian(length, static_cast<uint32_t>(out.size() - trackStart), 4);
    // Four bytes replace four, so nothing after them moves.
    out.replace(kTrackLengthOffset, 4, length);
}
