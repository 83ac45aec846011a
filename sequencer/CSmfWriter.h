#pragma once

#include "sequencer/CEventList.h"
#include "sequencer/CRecordSettings.h"

#include <cstdint>
#include <string>

/// Writes a take as a Standard MIDI File, format 0 with one track, into memory: time signature,
/// key signature and tempo at its start, then the entries with running status.
class CSmfWriter {
public:
    /// Replaces `out` with the file of the first `count` entries of `events`.
    static void Write(const CEventList& events, uint32_t count, const CRecordSettings& settings,
                      std::string& out);
    /// Appends the variable-length quantity of `value` to `out` and returns its length (1 to 4).
    /// A value above 0x0FFFFFFF has none and is written as the single byte 0.
    static int EncodeVarLen(uint32_t value, std::string& out);

    /// The largest tempo the file can hold, in microseconds per quarter note.
    static constexpr uint32_t kMaxTempo = 0xFFFFFF;
};
