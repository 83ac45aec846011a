/*
 * Turns the bytes of a MIDI file into the take's event list in two passes. ParseFile checks the
 * header and walks the chunks, and a CTrackParser for each track appends to one shared vector,
 * with ticks counted from the start of its track. Convert then sorts that vector by tick, applies
 * tempo changes as it meets them and appends entries with delta times in the take's ticks. It runs
 * only after a parse without failure, since it divides by a value from the header. Errors travel
 * up as a Failure, which Report turns into the message.
 */
#include "sequencer/CSmfReader.h"

#include "sequencer/MulDiv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

using Error = CSmfReader::Error;

// A quarter note lasts half a second until the first tempo event.
constexpr uint32_t kDefaultTempo = 500000;
constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

// One message of a track, or a tempo change (status 0), at its tick counted from the start.
struct FileEvent {
    uint64_t tick;
    // Microseconds per quarter note; read only when status is 0, which no channel message can have
    // since theirs start at 0x80.
    uint32_t tempo;
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

// A failure and where in the file it lies; offset npos when no place is worth naming.
struct Failure {
    Error error = Error::kNone;
    std::size_t offset = std::string_view::npos;
    unsigned value = 0;
};

bool HasOneDataByte(uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0;
}

// The caller must have checked that `count` bytes, at most 4, exist from `at`. The cast to
// unsigned keeps a byte of 0x80 or more from being sign-extended over the others. The tempo bytes
// 07 A1 20 give 500000.
uint32_t BigEndian(std::string_view bytes, std::size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The bytes of one track chunk with the place of the chunk in the file.
class CTrackParser {
public:
    CTrackParser(std::string_view track, std::size_t fileOffset)
        : m_track(track), m_fileOffset(fileOffset) {}

    // Appends the track's messages and tempo changes; `eventCount` counts every event read.
    Failure Parse(std::vector<FileEvent>& out, uint32_t& eventCount) {
        uint64_t tick = 0;
        // No status carries over from the track before.
        int running = -1;
        while (m_pos < m_track.size()) {
            uint32_t delta = 0;
            if (!ReadVarLen(delta)) {
                return Fail(Error::kUnterminatedNumber);
            }
            if (++eventCount > CSmfReader::kMaxEvents) {
                return Fail(Error::kTooManyEvents);
            }
            // The event limit also keeps this sum from overflowing: a million deltas of 28 bits
            // stay far below 64 bits.
            tick += delta;
            if (m_pos >= m_track.size()) {
                return Fail(Error::kEventPastEnd);
            }
            const auto first = static_cast<uint8_t>(m_track[m_pos]);
            if (first == 0xFF) {
                const std::size_t start = m_pos++;
                if (m_pos >= m_track.size()) {
                    return FailAt(Error::kEventPastEnd, start);
                }
                const auto type = static_cast<uint8_t>(m_track[m_pos++]);
                uint32_t length = 0;
                if (!ReadVarLen(length)) {
                    return Fail(Error::kUnterminatedNumber);
                }
                // m_pos never passes the end, so the subtraction cannot wrap. The check covers the
                // tempo bytes read below as well as the skip.
                if (length > m_track.size() - m_pos) {
                    return FailAt(Error::kEventPastEnd, start);
                }
                if (type == 0x2F) {
                    // End of track: whatever follows in the chunk is not part of it.
                    return {};
                }
                // A tempo event of another length is skipped like the other meta events.
                if (type == 0x51 && length == 3) {
                    out.push_back({tick, BigEndian(m_track, m_pos, 3), 0, 0, 0});
                }
                m_pos += length;
                // A data byte at the start of the next event then fails with kNoRunningStatus
                // instead of reusing an older status.
                running = -1;
            } else if (first == 0xF0 || first == 0xF7) {
                const std::size_t start = m_pos++;
                uint32_t length = 0;
                if (!ReadVarLen(length)) {
                    return Fail(Error::kUnterminatedNumber);
                }
                if (length > m_track.size() - m_pos) {
                    return FailAt(Error::kEventPastEnd, start);
                }
                m_pos += length;
                running = -1;
            } else if (first > 0xF0) {
                Failure failure = Fail(Error::kUnknownStatus);
                failure.value = first;
                return failure;
            } else {
                const std::size_t start = m_pos;
                // A status byte is consumed here; a data byte stays in place, to be read below as
                // the first data byte of a message that repeats the running status.
                if (first & 0x80) {
                    running = first;
                    ++m_pos;
                } else if (running < 0) {
                    return Fail(Error::kNoRunningStatus);
                }
                // A copy, so that turning a release into a note-on below leaves `running` as the
                // file has it: after 83 3C 40, a later 3E 40 is still a release and becomes 93 3E
                // 00.
                auto status = static_cast<uint8_t>(running);
                const std::size_t dataBytes = HasOneDataByte(status) ? 1 : 2;
                if (m_track.size() - m_pos < dataBytes) {
                    return FailAt(Error::kEventPastEnd, start);
                }
                uint8_t data[2] = {0, 0};
                for (std::size_t i = 0; i < dataBytes; ++i) {
                    data[i] = static_cast<uint8_t>(m_track[m_pos]);
                    // m_pos still points at the bad byte here, so the failure names its place.
                    if (data[i] & 0x80) {
                        return Fail(Error::kBadDataByte);
                    }
                    ++m_pos;
                }
                // The take stores a release as a note-on with velocity 0.
                if ((status & 0xF0) == 0x80) {
                    status = static_cast<uint8_t>(0x90 | (status & 0x0F));
                    data[1] = 0;
                }
                out.push_back({tick, 0, status, data[0], data[1]});
            }
        }
        // A track that runs out of bytes between events is accepted without an end-of-track event.
        return {};
    }

private:
    // Four bytes at most; false when the last of them, or the track, still asks for more.
    bool ReadVarLen(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (m_pos >= m_track.size()) {
                return false;
            }
            const auto byte = static_cast<uint8_t>(m_track[m_pos++]);
            // Each byte adds seven bits, the highest group first: 83 60 gives 3 * 128 + 96 = 480.
            value = value << 7 | (byte & 0x7Fu);
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }

    Failure Fail(Error error) const { return FailAt(error, m_pos); }
    Failure FailAt(Error error, std::size_t at) const {
        return {error, m_fileOffset + std::min(at, m_track.size()), 0};
    }

    std::string_view m_track;
    std::size_t m_fileOffset;
    std::size_t m_pos = 0;
};

Failure ParseFile(std::string_view bytes, std::vector<FileEvent>& out, uint32_t& division) {
    constexpr std::size_t kChunkHeader = 8;
    if (bytes.size() < 4 || bytes.substr(0, 4) != "MThd") {
        return {Error::kNotSmf};
    }
    if (bytes.size() < kChunkHeader) {
        return {Error::kTruncated};
    }
    const uint32_t headerLength = BigEndian(bytes, 4, 4);
    if (headerLength < 6) {
        return {Error::kNotSmf};
    }
    // With a length of at least 6 that fits, the three fields read below lie inside the buffer. A
    // longer header is allowed and its extra bytes are skipped.
    if (headerLength > bytes.size() - kChunkHeader) {
        return {Error::kTruncated};
    }
    const uint32_t format = BigEndian(bytes, 8, 2);
    const uint32_t tracks = BigEndian(bytes, 10, 2);
    division = BigEndian(bytes, 12, 2);
    if (format == 2) {
        return {Error::kFormat2};
    }
    if (format > 2) {
        return {Error::kUnknownFormat, std::string_view::npos, format};
    }
    // The high bit marks time counted in SMPTE frames, for which the tempo arithmetic in Convert
    // does not hold.
    if (division & 0x8000) {
        return {Error::kSmpteDivision};
    }
    if (division == 0) {
        return {Error::kZeroDivision};
    }

    uint32_t eventCount = 0;
    std::size_t pos = kChunkHeader + headerLength;
    // Only MTrk chunks count towards `tracks`, but each pass moves on by at least the eight header
    // bytes, so the loop ends. With fewer tracks than the header states, the bytes run out and the
    // read fails.
    for (uint32_t read = 0; read < tracks;) {
        if (bytes.size() - pos < kChunkHeader) {
            return {Error::kTruncated, bytes.size()};
        }
        const std::string_view id = bytes.substr(pos, 4);
        const uint32_t length = BigEndian(bytes, pos + 4, 4);
        if (length > bytes.size() - pos - kChunkHeader) {
            return {Error::kLengthPastEnd, pos};
        }
        pos += kChunkHeader;
        // Chunks of other kinds are skipped, as the format asks of every reader.
        if (id == "MTrk") {
            const Failure failure =
                CTrackParser(bytes.substr(pos, length), pos).Parse(out, eventCount);
            if (failure.error != Error::kNone) {
                return failure;
            }
            ++read;
        }
        // Moves by the stated length, even when the parser stopped earlier at an end-of-track
        // event.
        pos += length;
    }
    return {};
}

// The product saturates: only a file spanning millennia reaches the limit.
int64_t AddSpan(int64_t base, uint64_t ticks, uint32_t tempo) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // `base` is never negative here. Dividing first tells whether the product would overflow
    // without computing it; a tempo of 0 is kept out of the division and adds no time.
    if (tempo != 0 && ticks > static_cast<uint64_t>((kMax - base) / tempo)) {
        return kMax;
    }
    return base + static_cast<int64_t>(ticks * tempo);
}

Failure Convert(std::vector<FileEvent>& fileEvents, uint32_t division, int ticksPerSecond,
                CEventList& events) {
    // Ties keep the order they were appended in: the order of the tracks, then of the file.
    std::stable_sort(fileEvents.begin(), fileEvents.end(),
                     [](const FileEvent& a, const FileEvent& b) { return a.tick < b.tick; });
    if (!events.Reset()) {
        return {Error::kOutOfMemory};
    }
    // Times count in microseconds times the division, so that they stay exact integers.
    const int64_t unitsPerSecond = static_cast<int64_t>(division) * kMicrosecondsPerSecond;
    const int64_t rate = std::max(ticksPerSecond, 1);
    uint32_t tempo = kDefaultTempo;
    // The anchor is where the current tempo began, as file tick and as time. With a division of
    // 480, a change to 250000 at tick 480 sets the anchor time to 240,000,000. An event at tick
    // 960 is then at 360,000,000, with 480,000,000 units a second: 0.75 s, or take tick 75 at a
    // rate of 100.
    uint64_t anchorTick = 0;
    int64_t anchorTime = 0;
    int64_t lastTakeTick = 0;
    for (const FileEvent& event : fileEvents) {
        const int64_t time = AddSpan(anchorTime, event.tick - anchorTick, tempo);
        if (event.status == 0) {
            // `time` was worked out with the old tempo, which held up to this tick; only later
            // events use the new one.
            anchorTime = time;
            anchorTick = event.tick;
            tempo = event.tempo;
            continue;
        }
        // Rounded to the nearest tick: twice the rate, then halved upwards.
        const int64_t doubled = MulDiv(time, 2 * rate, unitsPerSecond);
        // 151 becomes 76 and 150 becomes 75; adding 1 before halving could overflow for a value at
        // the limit.
        const int64_t takeTick = doubled / 2 + doubled % 2;
        // Deltas are differences of rounded absolute times, so rounding errors do not add up:
        // events at 0.4, 0.8 and 1.2 ticks get the deltas 0, 1 and 0.
        const int64_t delta = takeTick - lastTakeTick;
        lastTakeTick = takeTick;
        // A wait beyond 32 bits is cut to the largest one, while lastTakeTick keeps the full time
        // for the entries after it.
        const SeqEvent entry{
            static_cast<uint32_t>(std::min<int64_t>(delta, std::numeric_limits<uint32_t>::max())),
            event.status, event.data1, event.data2};
        if (!events.Append(entry)) {
            return {Error::kOutOfMemory};
        }
    }
    return {};
}

std::string Describe(const Failure& failure) {
    std::string reason;
    switch (failure.error) {
    case Error::kNone:
        return {};
    case Error::kCannotRead:
        reason = "ファイルを読み込めません。";
        break;
    case Error::kOutOfMemory:
        reason = "メモリが足りません。";
        break;
    case Error::kTooLarge:
        reason = "ファイルが大きすぎます（64 MB まで）。";
        break;
    case Error::kNotSmf:
        reason = "スタンダードMIDIファイルではありません。";
        break;
    case Error::kTruncated:
        reason = "ファイルが途中で切れています。";
        break;
    case Error::kLengthPastEnd:
        reason = "チャンクの長さがファイルの終わりを越えています。";
        break;
    case Error::kEventPastEnd:
        reason = "イベントがトラックの終わりを越えています。";
        break;
    case Error::kUnterminatedNumber:
        reason = "可変長の数値が終わっていません。";
        break;
    case Error::kTooManyEvents:
        reason = "イベントが多すぎます（1,000,000 個まで）。";
        break;
    case Error::kSmpteDivision:
        reason = "SMPTE 形式の時間単位のファイルには対応していません。";
        break;
    case Error::kFormat2:
        reason = "フォーマット 2 のファイルには対応していません。";
        break;
    case Error::kUnknownFormat:
        reason = "未知のフォーマット（" + std::to_string(failure.value) + "）のファイルです。";
        break;
    case Error::kZeroDivision:
        reason = "四分音符あたりのティック数が 0 です。";
        break;
    case Error::kNoRunningStatus:
        reason = "ステータスバイトのないデータバイトがあります。";
        break;
    case Error::kBadDataByte:
        reason = "データバイトの値が 127 を越えています。";
        break;
    case Error::kUnknownStatus: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", failure.value & 0xFF);
        reason = std::string("不明なステータスバイト（") + hex + "）があります。";
        break;
    }
    }
    if (failure.offset != std::string_view::npos) {
        reason += "（先頭から " + std::to_string(failure.offset + 1) + " バイト目）";
    }
    return reason;
}

CSmfReader::Result Report(const Failure& failure) {
    return {failure.error, Describe(failure)};
}

CSmfReader::Result CannotRead(int error) {
    CSmfReader::Result result = Report({Error::kCannotRead});
    result.reason += std::string("（") + std::strerror(error) + "）";
    return result;
}

} // namespace

CSmfReader::Result CSmfReader::Read(std::string_view bytes, int ticksPerSecond,
                                    CEventList& events) {
    // Running out of memory while the vector grows is reported like other failures instead of
    // reaching the caller as an exception.
    try {
        std::vector<FileEvent> fileEvents;
        uint32_t division = 0;
        Failure failure = ParseFile(bytes, fileEvents, division);
        if (failure.error == Error::kNone) {
            failure = Convert(fileEvents, division, ticksPerSecond, events);
        }
        return Report(failure);
    } catch (const std::bad_alloc&) {
        return Report({Error::kOutOfMemory});
    }
}

CSmfReader::Result CSmfReader::ReadFile(const std::string& path, int ticksPerSecond,
                                        CEventList& events) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return CannotRead(errno);
    }
    std::string bytes;
    char block[65536];
    std::size_t got = 0;
    bool tooLarge = false;
    try {
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            // Tested before appending, so the string never grows beyond the limit; a file of
            // exactly that size still passes.
            if (bytes.size() + got > kMaxFileSize) {
                tooLarge = true;
                break;
            }
            bytes.append(block, got);
        }
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return Report({Error::kOutOfMemory});
    }
    // fread returns 0 both at the end and on an error, and ferror tells them apart. It needs the
    // open file, and errno must be saved before fclose, which may change it.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (tooLarge) {
        return Report({Error::kTooLarge});
    }
    if (failed) {
        return CannotRead(error);
    }
    return Read(bytes, ticksPerSecond, events);
}
