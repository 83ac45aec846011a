#pragma once

#include "sequencer/CEventList.h"

#include <cstdint>
#include <string>
#include <string_view>

/// Reads a Standard MIDI File of format 0 or 1 into a take: the channel messages of all tracks
/// merged in time order (the track order for messages at the same time), each at the time the
/// file's tempo map gives it, in ticks of the take's rate. Releases become note-ons with
/// velocity 0, as the take stores them; meta events other than tempo and system-exclusive
/// messages are left out. Every read is checked against the end of the buffer, so no file can
/// make it read outside it, loop without end or allocate without bound.
class CSmfReader {
public:
    enum class Error {
        kNone,
        kCannotRead,
        kTooLarge,
        kNotSmf,
        kTruncated,
        kLengthPastEnd,
        kEventPastEnd,
        kUnterminatedNumber,
        kTooManyEvents,
        kSmpteDivision,
        kFormat2,
        kUnknownFormat,
        kZeroDivision,
        kNoRunningStatus,
        kBadDataByte,
        kUnknownStatus,
        kOutOfMemory,
    };

    /// Outcome of a read: success, or what is wrong with the file in words the ui can show.
    struct Result {
        Error error = Error::kNone;
        std::string reason;

        explicit operator bool() const { return error == Error::kNone; }
    };

    /// More events than this in all tracks together, meta and system-exclusive ones included,
    /// refuse the file.
    static constexpr uint32_t kMaxEvents = 1'000'000;
    /// Larger files are refused before they are read.
    static constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;

    /// Replaces `events` with the take of the file in `bytes`, at `ticksPerSecond` (at least 1)
    /// ticks of the take per second. On failure `events` is left empty or partly filled.
    static Result Read(std::string_view bytes, int ticksPerSecond, CEventList& events);
    /// Reads the file at `path` whole and then as `Read` does.
    static Result ReadFile(const std::string& path, int ticksPerSecond, CEventList& events);
};
