/*
 * Feeds Standard MIDI Files, most of them built in memory, to CSmfReader and checks the take or
 * the error that results. FromHex, BigEndian, Header and Track assemble the bytes, the reader
 * fills a CEventList at a given rate of ticks a second, and Entries turns that list into absolute
 * ticks for comparison. Two tables drive the parameterised tests, one of files that must read and
 * one of files that must be refused. Separate tests cover the limits on events and file size,
 * reading from disk, the way from a recorded take to a file and back, and the seeds of the fuzzer.
 */
#include "CSequencerTestRig.h"

#include "sequencer/CRecordSettings.h"
#include "sequencer/CSmfReader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Error = CSmfReader::Error;

// The rate of the default settings: Base 120 at Temp 120.
constexpr int kDefaultRate = 240;

// Reads numbers separated by blanks until the text ends or something is not hexadecimal, and keeps
// the low 8 bits of each. "00 90 3C 64" gives 4 bytes; the double blanks in the tables only set
// events apart.
std::string FromHex(const std::string& text) {
    std::istringstream in(text);
    std::string bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Takes the most significant byte first, as chunk lengths and header fields are stored: 480 in two
// bytes is 0x01E0, so a shift of 8 gives 01 and a shift of 0 gives E0. The count may be at most 4,
// since a larger shift would exceed the width of the value.
std::string BigEndian(uint32_t value, int count) {
    std::string bytes;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

// Always 14 bytes: the name, the length 6 and three 16-bit fields. Nothing is checked, so the
// table of bad files can ask for format 3, division 0 or more tracks than follow.
std::string Header(int format, int tracks, int division) {
    return "MThd" + BigEndian(6, 4) + BigEndian(static_cast<uint32_t>(format), 2) +
           BigEndian(static_cast<uint32_t>(tracks), 2) +
           BigEndian(static_cast<uint32_t>(division), 2);
}

// A track chunk of the events given in hexadecimal, its length counted.
std::string Track(const std::string& events) {
    // The length comes from the decoded bytes, so the chunk always ends exactly where its events
    // do. Files whose length is meant to be wrong write "MTrk" and the number by hand.
    const std::string body = FromHex(events);
    return "MTrk" + BigEndian(static_cast<uint32_t>(body.size()), 4) + body;
}

// One entry of a take at its tick counted from the start.
struct Entry {
    // A running total and not the distance from the previous entry, so that one wrong time in a
    // long take is easy to place.
    uint64_t tick;
    int status;
    int data1;
    int data2;

    // Compares all four fields; comparing whole vectors of entries in EXPECT_EQ depends on it.
    bool operator==(const Entry&) const = default;
};

// Lets a failed comparison print readable entries: the tick in decimal, the MIDI bytes in
// hexadecimal as the tables write them. The stream goes back to decimal, or later numbers in the
// same message would come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.tick << ": " << std::hex << e.status << " " << e.data1 << " " << e.data2
               << std::dec << "}";
}

// The list stores each time as the distance from the entry before, so the sum gives the absolute
// tick: 0, 120, 120 becomes 0, 120, 240. The caller passes the count, because a recorder's take
// states its length separately.
std::vector<Entry> Entries(const CEventList& events, uint32_t count) {
    std::vector<Entry> entries;
    uint64_t tick = 0;
    for (uint32_t i = 0; i < count; ++i) {
        tick += events[i].time;
        entries.push_back({tick, events[i].status, events[i].data1, events[i].data2});
    }
    return entries;
}

// GoogleTest accepts only letters, digits and underscores in these names, so everything else
// becomes "_". Two cases whose names differ only in punctuation would collide. The cast matters
// because isalnum is undefined for negative values, which a plain char can have.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// The rate is that of the take to be built and not of the file; the ticks in the expected entries
// count in it.
struct GoodFile {
    const char* name;
    std::string bytes;
    int ticksPerSecond;
    std::vector<Entry> expected;
};

// GoogleTest finds this by argument type and prints the name; otherwise a failure would dump the
// raw bytes of the struct.
void PrintTo(const GoodFile& file, std::ostream* out) {
    *out << file.name;
}

// Times are variable-length numbers with 7 bits to a byte: 83 60 is 3 * 128 + 96 = 480, 87 40 is
// 960, 81 70 is 240. Tempo events give microseconds a quarter note: 07 A1 20 is 500000, 03 D0 90
// is 250000. A note-off is expected back as a note-on of velocity 0, and messages with one data
// byte have 0 as the second. Several tracks have no end-of-track event, which the reader accepts.
const GoodFile kGoodFiles[] = {
    // Without a tempo event a quarter note lasts half a second: 96 file ticks are 120 of ours.
    {"format 0, division 96, no tempo",
     Header(0, 1, 96) + Track("00 C0 05  60 90 3C 64  60 80 3C 40  00 FF 2F 00"),
     kDefaultRate,
     {{0, 0xC0, 5, 0}, {120, 0x90, 0x3C, 0x64}, {240, 0x90, 0x3C, 0}}},
    // 240 beats per minute: 480 ticks are a quarter of a second, 60 of ours.
    {"format 1, division 480, merged by time and then by track",
     Header(1, 3, 480) + Track("00 FF 51 03 03 D0 90  00 FF 2F 00") +
         Track("00 90 40 50  83 60 90 40 00  00 FF 2F 00") +
         Track("00 91 43 50  81 70 91 43 00  81 70 91 45 50  00 FF 2F 00"),
     kDefaultRate,
     {{0, 0x90, 0x40, 0x50},
      {0, 0x91, 0x43, 0x50},
      {30, 0x91, 0x43, 0},
      {60, 0x90, 0x40, 0},
      {60, 0x91, 0x45, 0x50}}},
    // Half a second at 120 beats per minute, then quarters of a second at 240.
    {"division 960, a tempo change in the middle",
     Header(0, 1, 960) + Track("00 FF 51 03 07 A1 20  00 90 3C 64  87 40 80 3C 00"
                               "  00 FF 51 03 03 D0 90  87 40 90 3E 64  87 40 80 3E 00"),
     kDefaultRate,
     {{0, 0x90, 0x3C, 0x64}, {120, 0x90, 0x3C, 0}, {180, 0x90, 0x3E, 0x64}, {240, 0x90, 0x3E, 0}}},
    // The tempo changes in the first track halfway between two notes of the second:
    // 480 ticks at 120 beats per minute (0.25 s) and 480 at 240 (0.125 s).
    {"a tempo change in another track between two notes",
     Header(1, 2, 960) + Track("00 FF 51 03 07 A1 20  83 60 FF 51 03 03 D0 90") +
         Track("00 90 3C 64  87 40 90 3C 00"),
     kDefaultRate,
     {{0, 0x90, 0x3C, 0x64}, {90, 0x90, 0x3C, 0}}},
    {"running status in each track of its own",
     Header(1, 2, 120) + Track("00 90 3C 64  78 3C 00") + Track("00 C1 05  78 06"),
     kDefaultRate,
     {{0, 0x90, 0x3C, 0x64}, {0, 0xC1, 5, 0}, {120, 0x90, 0x3C, 0}, {120, 0xC1, 6, 0}}},
    {"every kind of channel message on every channel",
     Header(0, 1, 120) + Track("00 8F 10 20  00 A3 11 22  00 B4 07 64  00 C5 07  00 D6 33"
                               "  00 E7 00 40  00 9F 10 00  00 90 7F 7F"),
     kDefaultRate,
     {{0, 0x9F, 0x10, 0},
      {0, 0xA3, 0x11, 0x22},
      {0, 0xB4, 0x07, 0x64},
      {0, 0xC5, 0x07, 0},
      {0, 0xD6, 0x33, 0},
      {0, 0xE7, 0x00, 0x40},
      {0, 0x9F, 0x10, 0},
      {0, 0x90, 0x7F, 0x7F}}},
    // The time of what is left out still counts.
    {"meta and system-exclusive events are left out",
     Header(0, 1, 120) + Track("00 90 3C 64  00 F0 03 7E 7F F7  00 90 3E 64  3C FF 01 02 41 42"
                               "  00 F7 01 00  3C 90 3C 00  00 FF 58 04 04 02 18 08"),
     kDefaultRate,
     {{0, 0x90, 0x3C, 0x64}, {0, 0x90, 0x3E, 0x64}, {120, 0x90, 0x3C, 0}}},
    {"nothing after the end of a track",
     Header(0, 1, 120) + Track("00 90 3C 64  00 FF 2F 00  00 90 3E 64"),
     kDefaultRate,
     {{0, 0x90, 0x3C, 0x64}}},
    // Base 96 at Temp 97 counts 155 ticks a second: half a second is 77.5, a whole one 155.
    {"a rate of odd ticks rounds to the nearest",
     Header(0, 1, 96) + Track("60 90 3C 64  60 90 3C 00  00 FF 2F 00"),
     155,
     {{78, 0x90, 0x3C, 0x64}, {155, 0x90, 0x3C, 0}}},
    {"chunks of other kinds and a longer header are passed over",
     "MThd" + BigEndian(8, 4) + FromHex("00 00 00 01 00 78 AB CD") + "XFIH" + BigEndian(2, 4) +
         FromHex("01 02") + Track("00 90 3C 64"),
     kDefaultRate,
     {{0, 0x90, 0x3C, 0x64}}},
    {"a file without tracks is an empty take", Header(1, 0, 120), kDefaultRate, {}},
};

class GoodFiles : public ::testing::TestWithParam<GoodFile> {};

TEST_P(GoodFiles, EveryMessageAtTheTimeTheFileGivesIt) {
    const GoodFile& file = GetParam();
    CEventList events;
    const CSmfReader::Result result = CSmfReader::Read(file.bytes, file.ticksPerSecond, events);
    // Stops at a refusal and shows its reason; comparing the entries after that would only add
    // noise.
    ASSERT_TRUE(result) << result.reason;
    // The whole list is compared, so a meta event that slipped through would fail here as well as
    // a lost or displaced note.
    EXPECT_EQ(Entries(events, events.Size()), file.expected);
}

INSTANTIATE_TEST_SUITE_P(CSmfReader, GoodFiles, ::testing::ValuesIn(kGoodFiles),
                         CaseName<GoodFile>);

// Pairs the broken bytes with both halves of the answer: the code a caller can test and the text a
// user reads.
struct BadFile {
    const char* name;
    std::string bytes;
    Error error;
    // A part of the reason shown to the user.
    const char* reason;
};

void PrintTo(const BadFile& file, std::ostream* out) {
    *out << file.name;
}

// Errors of length come at two levels. A chunk that declares 8 bytes with 5 left reaches past the
// file, kLengthPastEnd; a note cut short inside a correctly counted track is kEventPastEnd. The
// system-exclusive length 8F FF FF 7F is a valid number of four bytes, 33554431, and merely too
// large, while a fifth byte makes a number kUnterminatedNumber. Division 0xE728 has its top bit
// set, which marks SMPTE time.
const BadFile kBadFiles[] = {
    {"empty", "", Error::kNotSmf, "スタンダードMIDIファイルではありません"},
    {"a RIFF file", "RIFF" + BigEndian(4, 4) + "WAVE", Error::kNotSmf,
     "スタンダードMIDIファイルではありません"},
    {"a header of four bytes", "MThd" + BigEndian(4, 4) + FromHex("00 00 00 01"), Error::kNotSmf,
     "スタンダードMIDIファイルではありません"},
    {"cut in the header", "MThd" + BigEndian(6, 4) + FromHex("00 00 00"), Error::kTruncated,
     "途中で切れています"},
    {"cut in the chunk length", "MThd" + FromHex("00 00"), Error::kTruncated, "途中で切れています"},
    {"cut before the second track", Header(1, 2, 120) + Track("00 90 3C 64"), Error::kTruncated,
     "途中で切れています"},
    {"cut in a track", Header(0, 1, 120) + "MTrk" + BigEndian(8, 4) + FromHex("00 90 3C 64 78"),
     Error::kLengthPastEnd, "ファイルの終わりを越えています"},
    {"a track length beyond the file",
     Header(0, 1, 120) + "MTrk" + BigEndian(0xFFFFFFF0, 4) + FromHex("00 90 3C 64"),
     Error::kLengthPastEnd, "ファイルの終わりを越えています"},
    {"a meta length beyond the track", Header(0, 1, 120) + Track("00 FF 01 20 41 42 43"),
     Error::kEventPastEnd, "トラックの終わりを越えています"},
    {"a system-exclusive length beyond the track",
     Header(0, 1, 120) + Track("00 F0 8F FF FF 7F 7E"), Error::kEventPastEnd,
     "トラックの終わりを越えています"},
    {"a note cut by the end of the track", Header(0, 1, 120) + Track("00 90 3C"),
     Error::kEventPastEnd, "トラックの終わりを越えています"},
    {"a delta with no event", Header(0, 1, 120) + Track("00 90 3C 64 78"), Error::kEventPastEnd,
     "トラックの終わりを越えています"},
    {"a meta type cut by the end of the track", Header(0, 1, 120) + Track("00 FF"),
     Error::kEventPastEnd, "トラックの終わりを越えています"},
    {"a delta of five bytes", Header(0, 1, 120) + Track("81 82 83 84 05 90 3C 64"),
     Error::kUnterminatedNumber, "可変長の数値が終わっていません"},
    {"a delta running into the end of the track", Header(0, 1, 120) + Track("00 90 3C 64 81 82"),
     Error::kUnterminatedNumber, "可変長の数値が終わっていません"},
    {"a meta length of five bytes", Header(0, 1, 120) + Track("00 FF 01 FF FF FF FF 01"),
     Error::kUnterminatedNumber, "可変長の数値が終わっていません"},
    {"SMPTE division", Header(0, 1, 0xE728) + Track("00 90 3C 64"), Error::kSmpteDivision, "SMPTE"},
    {"format 2", Header(2, 1, 120) + Track("00 90 3C 64"), Error::kFormat2, "フォーマット 2"},
    {"format 3", Header(3, 1, 120) + Track("00 90 3C 64"), Error::kUnknownFormat,
     "未知のフォーマット（3）"},
    {"division 0", Header(0, 1, 0) + Track("00 90 3C 64"), Error::kZeroDivision, "0 です"},
    {"data bytes first in a track", Header(0, 1, 120) + Track("00 3C 64"), Error::kNoRunningStatus,
     "ステータスバイトのない"},
    {"running status carried into the next track",
     Header(1, 2, 120) + Track("00 90 3C 64") + Track("00 3C 00"), Error::kNoRunningStatus,
     "ステータスバイトのない"},
    {"running status after a meta event",
     Header(0, 1, 120) + Track("00 90 3C 64 00 FF 01 00 00 3C 00"), Error::kNoRunningStatus,
     "ステータスバイトのない"},
    {"running status after a system-exclusive message",
     Header(0, 1, 120) + Track("00 90 3C 64 00 F0 01 F7 00 3C 00"), Error::kNoRunningStatus,
     "ステータスバイトのない"},
    {"a status where a data byte belongs", Header(0, 1, 120) + Track("00 90 3C 90"),
     Error::kBadDataByte, "データバイト"},
    {"a system common message", Header(0, 1, 120) + Track("00 F2 00 00"), Error::kUnknownStatus,
     "（F2）"},
    {"a real-time message", Header(0, 1, 120) + Track("00 F8"), Error::kUnknownStatus, "（F8）"},
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, AreRefusedWithTheirReason) {
    const BadFile& file = GetParam();
    CEventList events;
    const CSmfReader::Result result = CSmfReader::Read(file.bytes, kDefaultRate, events);
    EXPECT_EQ(result.error, file.error) << result.reason;
    // Only a part is looked for, because the full message may carry more, such as the position of
    // the byte.
    EXPECT_NE(result.reason.find(file.reason), std::string::npos) << result.reason;
}

INSTANTIATE_TEST_SUITE_P(CSmfReader, BadFiles, ::testing::ValuesIn(kBadFiles), CaseName<BadFile>);

// A track of `notes` note-ons in running status and its end: notes + 1 events.
std::string TrackOfNotes(uint32_t notes) {
    // The first note carries the status byte, so it stands outside the loop and there is at least
    // one note. The others reuse the status and take 3 bytes each: 3 notes make 4 + 3 + 3 bytes,
    // and the end of track adds 4, a body of 14.
    std::string body = FromHex("00 90 3C 64");
    for (uint32_t i = 1; i < notes; ++i) {
        body += FromHex("00 3C 64");
    }
    body += FromHex("00 FF 2F 00");
    return "MTrk" + BigEndian(static_cast<uint32_t>(body.size()), 4) + body;
}

TEST(CSmfReader, AMillionEventsAreReadAndOneMoreIsRefused) {
    CEventList events;
    // Two tracks, so that the count is of the whole file.
    const std::string limit =
        Header(1, 2, 120) + TrackOfNotes(1) + TrackOfNotes(CSmfReader::kMaxEvents - 3);
    // The small track counts 2 events with its end and the large one kMaxEvents - 2, so the file
    // sits exactly on the limit.
    const CSmfReader::Result read = CSmfReader::Read(limit, kDefaultRate, events);
    ASSERT_TRUE(read) << read.reason;
    // The two end-of-track events count towards the limit but are not stored, which leaves 1 +
    // (kMaxEvents - 3) notes.
    EXPECT_EQ(events.Size(), CSmfReader::kMaxEvents - 2);

    const std::string over =
        Header(1, 2, 120) + TrackOfNotes(1) + TrackOfNotes(CSmfReader::kMaxEvents - 2);
    // One note more makes kMaxEvents + 1 events. Neither track exceeds the limit alone, so a count
    // kept for each track would let this file through.
    const CSmfReader::Result refused = CSmfReader::Read(over, kDefaultRate, events);
    EXPECT_EQ(refused.error, Error::kTooManyEvents);
    EXPECT_NE(refused.reason.find("1,000,000"), std::string::npos) << refused.reason;
}

TEST(CSmfReader, AFailureNamesWhereInTheFileItLies) {
    CEventList events;
    // The second data byte is the 26th: 14 of the header, 8 of the chunk's, then the fourth.
    const CSmfReader::Result result =
        CSmfReader::Read(Header(0, 1, 120) + Track("00 90 3C 90"), kDefaultRate, events);
    // Positions in messages count from 1: the faulty byte lies at offset 25 and is named as the
    // 26th.
    EXPECT_NE(result.reason.find("26 バイト目"), std::string::npos) << result.reason;
}

// Removes the remains of an earlier run before creating the folder, so that missing.mid below
// cannot exist by accident.
std::filesystem::path FreshFolder(const char* name) {
    const auto folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(CSmfReader, ReadsAFileWholeAndNamesWhyItCannot) {
    const auto folder = FreshFolder("reader-files");
    CEventList events;

    const auto good = folder / "good.mid";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the reader opens it.
    std::ofstream(good, std::ios::binary) << Header(0, 1, 96) + Track("60 90 3C 64");
    const CSmfReader::Result read = CSmfReader::ReadFile(good.string(), kDefaultRate, events);
    ASSERT_TRUE(read) << read.reason;
    // 0x60 is 96 file ticks, one quarter note at division 96 and so half a second without a tempo
    // event: 120 ticks at 240 a second.
    EXPECT_EQ(Entries(events, events.Size()), (std::vector<Entry>{{120, 0x90, 0x3C, 0x64}}));

    const CSmfReader::Result missing =
        CSmfReader::ReadFile((folder / "missing.mid").string(), kDefaultRate, events);
    EXPECT_EQ(missing.error, Error::kCannotRead);
    // The system's own text is fetched at run time, since its wording differs between platforms
    // and languages.
    EXPECT_NE(missing.reason.find(std::strerror(ENOENT)), std::string::npos) << missing.reason;

    // Some systems let a program open a folder for reading and fail only at the first read. Either
    // way the result has to be kCannotRead and not an empty file taken for a bad one.
    const CSmfReader::Result folderRead =
        CSmfReader::ReadFile(folder.string(), kDefaultRate, events);
    EXPECT_EQ(folderRead.error, Error::kCannotRead) << folderRead.reason;

    // A sparse file: large without taking the disk.
    const auto large = folder / "large.mid";
    std::ofstream(large, std::ios::binary) << Header(0, 1, 96);
    // One byte past the limit is the smallest size to be refused. The valid header in front rules
    // out a refusal for a wrong signature.
    std::filesystem::resize_file(large, CSmfReader::kMaxFileSize + 1);
    const CSmfReader::Result tooLarge = CSmfReader::ReadFile(large.string(), kDefaultRate, events);
    EXPECT_EQ(tooLarge.error, Error::kTooLarge) << tooLarge.reason;
}

// Base is the ticks in a beat and Temp the beats in a minute, so a second has base * tempo / 60
// ticks: 480 at 100 gives 800.
struct TimeBase {
    int base;
    int tempo;
};

// Builds names such as Base480Temp100 from digits and letters alone, as GoogleTest requires.
std::string TimeBaseName(const ::testing::TestParamInfo<TimeBase>& param) {
    return "Base" + std::to_string(param.param.base) + "Temp" + std::to_string(param.param.tempo);
}

class DulcoraFiles : public ::testing::TestWithParam<TimeBase> {};

// A take recorded by Dulcora, saved and read back, is the same take and saves the same bytes.
TEST_P(DulcoraFiles, ReadBackIntoTheSameTake) {
    CSequencerRig rig;
    rig.settings.Base = GetParam().base;
    rig.settings.Temp = GetParam().tempo;
    rig.settings.MetroOff = 1;
    // Values other than the defaults 1 and 8192, so that a file which lost them could not pass for
    // the same take.
    rig.settings.channels[3].program = 20;
    rig.settings.channels[3].pitchBend = 0x1234;
    rig.At(Milliseconds(700), [&] { rig.sequencer->RecordNote(1, 48, 90); });
    rig.At(Milliseconds(3000), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    // Taken from the note before it, 0.123 s is 29.52 ticks at 240 a second. The recorder has
    // already settled on a whole tick, and reading the file must arrive at the same one.
    rig.At(Milliseconds(3123), [&] { rig.sequencer->RecordNote(4, 64, 80); });
    rig.At(Milliseconds(3500), [&] { rig.sequencer->RecordNote(1, 60, 0); });
    rig.At(Milliseconds(9876), [&] { rig.sequencer->Stop(); });
    rig.Record();
    // Copied now, because LoadTake further down replaces the sequencer's take.
    const std::vector<Entry> recorded =
        Entries(rig.sequencer->GetEvents(), rig.sequencer->GetTakeLength());
    // Four calls to RecordNote cannot account for more than 130 entries, so this makes sure that
    // the rest of the take goes through the file as well.
    ASSERT_GT(recorded.size(), 130u);
    std::string written;
    rig.sequencer->WriteSmf(written);

    CEventList events;
    // The rate must come from the settings the take was recorded with. At another one the reader
    // would scale the times, and the ticks could not match.
    const CSmfReader::Result result =
        CSmfReader::Read(written, CRecordSettings::From(rig.settings).TicksPerSecond(), events);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(Entries(events, events.Size()), recorded);

    // The list is moved into the sequencer, so it is compared before this line and not used after
    // it.
    ASSERT_TRUE(rig.sequencer->LoadTake(std::move(events)));
    std::string rewritten;
    rig.sequencer->WriteSmf(rewritten);
    // Equal bytes also cover what Entries does not show, such as the header of the file.
    EXPECT_EQ(rewritten, written);
}

// The first and the last pair both come to 240 ticks a second but divide the beat differently, 120
// against 96; the middle one runs at 800. A mix-up of ticks a beat with ticks a second would
// therefore show.
INSTANTIATE_TEST_SUITE_P(CSmfReader, DulcoraFiles,
                         ::testing::Values(TimeBase{120, 120}, TimeBase{480, 100},
                                           TimeBase{96, 150}),
                         TimeBaseName);

// The fuzzer starts from these; each must be a file that reads, or it explores too little.
TEST(CSmfReader, EverySeedOfTheFuzzerIsReadWithItsNotes) {
    // The build has to define DULCORA_SOURCE_DIR as the root of the sources, so that the seeds are
    // found whatever the working directory.
    const std::filesystem::path corpus =
        std::filesystem::path(DULCORA_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
    int files = 0;
    // Every entry of the folder is taken for a seed, so a note or a subfolder put there would fail
    // the test.
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        CEventList events;
        const CSmfReader::Result result =
            CSmfReader::ReadFile(entry.path().string(), kDefaultRate, events);
        // Does not stop at the first bad seed, so one run names all of them.
        EXPECT_TRUE(result) << entry.path() << ": " << result.reason;
        EXPECT_GT(events.Size(), 0u) << entry.path();
        ++files;
    }
    // An empty folder would pass the loop without a single check; the lower bound prevents that
    // and still leaves room for more seeds.
    EXPECT_GE(files, 5);
}

} // namespace
