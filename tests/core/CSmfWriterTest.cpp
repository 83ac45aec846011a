/*
 * Checks the MIDI file writer byte by byte: number encoding, header and meta events, running
 * status, whole takes, and saving to disk. Narrow cases call CSmfWriter directly with hand-made
 * events, while the others record a take on a CSequencerRig and write it through the sequencer.
 * There the steps are scheduled with At before Record or Play, and the take is read once that call
 * has returned. The fixed offsets rest on one layout: 22 bytes up to and including the track
 * length, 21 of meta events, the take's events, then 4 of end-of-track.
 */
#include "CSequencerTestRig.h"

#include "sequencer/CSmfWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

std::string Hex(const std::string& bytes) {
    std::string text;
    char cell[4];
    for (const char byte : bytes) {
        // Without the cast a byte of 0x80 or more would be negative where char is signed, and
        // would print as more digits than the cell holds.
        std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned char>(byte));
        text += cell;
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Reverse of Hex. Reading stops at the first token that is not hexadecimal, so a typo in an
// expected string shortens the result without an error.
std::string FromHex(const std::string& text) {
    std::istringstream in(text);
    std::string bytes;
    unsigned value = 0;
    while (in >> std::hex >> value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// A file that cannot be opened reads as an empty string, so callers compare against content that
// is not empty.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Wipes what an earlier run left, so that a test can count the files in it. Each test needs a name
// of its own, or one would delete another's files.
std::filesystem::path FreshFolder(const char* name) {
    const auto folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Format 0, one track, 0x78 = 120 ticks per quarter note. It stops just before the track length,
// which the tests add themselves.
constexpr const char* kDefaultHeader = "4D 54 68 64 00 00 00 06 00 00 00 01 00 78 4D 54 72 6B";
// Time signature 4/4 (the 02 is a power of two), key of C, and 0x07A120 = 500,000 microseconds per
// quarter note, which is tempo 120. The three events take 8 + 6 + 7 = 21 bytes.
constexpr const char* kDefaultMeta =
    "00 FF 58 04 04 02 18 08 00 FF 59 02 00 00 00 FF 51 03 07 A1 20";
constexpr const char* kEndOfTrack = "00 FF 2F 00";

// The example take: the default set-up block, then middle C pressed half a second after the
// downbeat and released half a second later.
void RecordExample(CSequencerRig& rig) {
    // The downbeat falls at 2.5 s, so this is one beat or 120 ticks into the take, and the release
    // follows 120 ticks later.
    rig.At(Milliseconds(3000), [&] { rig.sequencer->RecordNote(1, 60, 100); });
    rig.At(Milliseconds(3500), [&] { rig.sequencer->RecordNote(1, 60, 0); });
    rig.At(Milliseconds(3600), [&] { rig.sequencer->Stop(); });
    rig.Record();
}

} // namespace

TEST(CSmfWriter, VariableLengthQuantities) {
    struct Case {
        uint32_t value;
        const char* bytes;
    };
    // Each byte carries seven bits, high group first, with the top bit set on all but the last:
    // 0x80 splits into 1 and 0 and becomes 81 00. A value past 0x0FFFFFFF is written as a single
    // 00.
    const Case cases[] = {
        {0, "00"},
        {0x7F, "7F"},
        {0x80, "81 00"},
        {0x3FFF, "FF 7F"},
        {0x4000, "81 80 00"},
        {0x1FFFFF, "FF FF 7F"},
        {0x200000, "81 80 80 00"},
        {0x0FFFFFFF, "FF FF FF 7F"},
        // Too large for four bytes.
        {0x10000000, "00"},
        {0xFFFFFFFF, "00"},
    };
    for (const Case& c : cases) {
        // The leading byte shows that the encoder appends to the string; its return value counts
        // only the bytes it added.
        std::string out = "x";
        const int length = CSmfWriter::EncodeVarLen(c.value, out);
        EXPECT_EQ(Hex(out.substr(1)), c.bytes) << std::hex << c.value;
        EXPECT_EQ(static_cast<std::size_t>(length), out.size() - 1) << std::hex << c.value;
    }
}

// Stopped before the downbeat, the take holds nothing, not even the set-up block. The track length
// 0x19 = 25 counts the meta events and the end-of-track.
TEST(CSmfWriter, TakeWithoutEntriesIsTheFortySevenByteFile) {
    CSequencerRig rig;
    rig.At(Milliseconds(1000), [&] { rig.sequencer->Stop(); });
    rig.Record();
    std::string file;
    rig.sequencer->WriteSmf(file);
    EXPECT_EQ(Hex(file),
              std::string(kDefaultHeader) + " 00 00 00 19 " + kDefaultMeta + " " + kEndOfTrack);
}

TEST(CSmfWriter, HeaderAndMetaEventsFollowTheSettings) {
    struct Case {
        const char* name;
        std::function<void(CSettings&)> set;
        const char* division;
        int numerator;
        const char* tempo;
    };
    // The tempo is 60,000,000 / Temp, rounded down: 97 gives 618,556 = 0x09703C. Temp is first
    // held to 1..480. Three bytes hold at most 16,777,215, so 4 still fits with 15,000,000, while
    // 3 would need 20,000,000 and is written as FF FF FF.
    const Case cases[] = {
        {"defaults", [](CSettings&) {}, "00 78", 4, "07 A1 20"},
        {"Base 480", [](CSettings& s) { s.Base = 480; }, "01 E0", 4, "07 A1 20"},
        {"Temp 100", [](CSettings& s) { s.Temp = 100; }, "00 78", 4, "09 27 C0"},
        {"Temp 97, truncated", [](CSettings& s) { s.Temp = 97; }, "00 78", 4, "09 70 3C"},
        {"Beat 3", [](CSettings& s) { s.Beat = 3; }, "00 78", 3, "07 A1 20"},
        {"Temp 4, the slowest that fits", [](CSettings& s) { s.Temp = 4; }, "00 78", 4, "E4 E1 C0"},
        {"Temp 3 too slow for 24 bits", [](CSettings& s) { s.Temp = 3; }, "00 78", 4, "FF FF FF"},
        {"Temp 1", [](CSettings& s) { s.Temp = 1; }, "00 78", 4, "FF FF FF"},
        {"Temp 0 counts as 1", [](CSettings& s) { s.Temp = 0; }, "00 78", 4, "FF FF FF"},
        {"Temp 481 counts as 480", [](CSettings& s) { s.Temp = 481; }, "00 78", 4, "01 E8 48"},
        {"Base 0 counts as 1", [](CSettings& s) { s.Base = 0; }, "00 01", 4, "07 A1 20"},
        {"Beat 0 counts as 1", [](CSettings& s) { s.Beat = 0; }, "00 78", 1, "07 A1 20"},
        {"Beat 100 counts as 16", [](CSettings& s) { s.Beat = 100; }, "00 78", 16, "07 A1 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettings settings((std::filesystem::current_path() / "no-settings-here").string());
        c.set(settings);
        std::string file;
        CSmfWriter::Write(CEventList{}, 0, CRecordSettings::From(settings), file);
        // Stops on a wrong size, because the fixed offsets below would then read other bytes or
        // run past the end.
        ASSERT_EQ(file.size(), 47u);
        EXPECT_EQ(Hex(file.substr(12, 2)), c.division);
        EXPECT_EQ(static_cast<unsigned char>(file[26]), c.numerator);
        // The tempo event starts at 22 + 8 + 6 = 36, and its value follows the four bytes 00 FF 51
        // 03.
        EXPECT_EQ(Hex(file.substr(40, 3)), c.tempo);
    }
}

TEST(CSmfWriter, RunningStatusLeavesOutRepeatedStatusBytes) {
    struct Case {
        const char* name;
        std::vector<SeqEvent> entries;
        const char* bytes;
    };
    // A status byte is written only where it differs from the one before, channel included.
    // Program change and channel pressure have one data byte, so the 9 in their second must not
    // reach the file.
    const Case cases[] = {
        {"the first entry carries its status", {{5, 0x93, 60, 1}}, "05 93 3C 01"},
        {"two notes in a row on one channel",
         {{0, 0x90, 60, 100}, {120, 0x90, 60, 0}},
         "00 90 3C 64 78 3C 00"},
        {"a note after a program change repeats its status",
         {{0, 0xC0, 5, 0}, {0, 0x90, 60, 100}},
         "00 C0 05 00 90 3C 64"},
        {"program changes and channel pressure carry one data byte",
         {{0, 0xC1, 5, 9}, {0, 0xC1, 6, 9}, {0, 0xD1, 64, 9}},
         "00 C1 05 00 06 00 D1 40"},
        {"the same message on another channel",
         {{0, 0x90, 60, 100}, {0, 0x91, 60, 100}, {0, 0x90, 62, 100}},
         "00 90 3C 64 00 91 3C 64 00 90 3E 64"},
        {"controllers and pitch bend",
         {{0, 0xB0, 7, 100}, {0, 0xB0, 10, 64}, {0x4000, 0xE0, 0, 64}},
         "00 B0 07 64 00 0A 40 81 80 00 E0 00 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEventList events;
        for (const SeqEvent& entry : c.entries) {
            events.Append(entry);
        }
        std::string file;
        CSmfWriter::Write(events, events.Size(), CRecordSettings{}, file);
        ASSERT_GT(file.size(), 47u);
        // Cuts out the take's own events, which start at 22 + 21 = 43 and end four bytes before
        // the end of the file.
        EXPECT_EQ(Hex(file.substr(43, file.size() - 47)), c.bytes);
        EXPECT_EQ(Hex(file.substr(file.size() - 4)), kEndOfTrack);
    }
}

// The track length 0x1C0 = 448 is 21 bytes of meta events, 16 channels of 26 bytes, 7 for the two
// note entries and 4 for the end-of-track.
TEST(CSmfWriter, RecordedExampleIsByteForByteTheDocumentedFile) {
    CSequencerRig rig;
    RecordExample(rig);
    std::string expected = std::string(kDefaultHeader) + " 00 00 01 C0 " + kDefaultMeta;
    const char* digits = "0123456789ABCDEF";
    for (int n = 0; n < 16; ++n) {
        const char c = digits[n];
        // One channel's part of the set-up block is eight messages. Its six controllers share one
        // status byte; the program change and the pitch bend carry their own.
        expected += std::string(" 00 C") + c + " 00 00 B" + c +
                    " 00 00 00 20 00 00 07 64 00 0A 40 00 5B 00 00 5D 00 00 E" + c + " 00 40";
    }
    expected += std::string(" 78 90 3C 64 78 3C 00 ") + kEndOfTrack;
    std::string file;
    rig.sequencer->WriteSmf(file);
    EXPECT_EQ(file.size(), 22u + 448u);
    EXPECT_EQ(Hex(file), Hex(FromHex(expected)));
}

TEST(CSmfWriter, PlaybackStoppedEarlyStillSavesTheWholeTake) {
    CSequencerRig rig;
    RecordExample(rig);
    std::string before;
    rig.sequencer->WriteSmf(before);
    rig.At(rig.clock.now + Milliseconds(200), [&] { rig.sequencer->Stop(); });
    rig.Play();
    // The 128 set-up entries lie at tick 0, but the note comes 500 ms in, so playback ends after
    // 128 of 130 entries. Writing by this count instead of the take's length would lose the note.
    ASSERT_EQ(rig.sequencer->GetCount(), 128u);
    std::string after;
    rig.sequencer->WriteSmf(after);
    EXPECT_EQ(Hex(after), Hex(before));
}

TEST(CSmfWriter, TakeOfAHundredThousandNotesIsKeptAndWrittenWhole) {
    CSequencerRig rig;
    constexpr uint32_t kNotes = 100'000;
    const int64_t downbeat = Milliseconds(2500);
    rig.At(downbeat + 1, [&] {
        // One tick apart at 240 ticks per second, alternately pressed and released.
        for (uint32_t k = 1; k <= kNotes; ++k) {
            // Adding 239 before the division rounds up, so the clock never stands just short of
            // tick k: for k = 1 it gives 4,166,667 ns, not 4,166,666.
            rig.clock.now =
                downbeat + (static_cast<int64_t>(k) * kNanosecondsPerSecond + 239) / 240;
            rig.sequencer->RecordNote(1, 60, k % 2 == 1 ? 100 : 0);
        }
        rig.sequencer->Stop();
    });
    rig.Record();
    ASSERT_EQ(rig.sequencer->GetTakeLength(), 128u + kNotes);
    EXPECT_EQ(rig.sequencer->GetEvents()[128u + kNotes - 1].time, 1u);

    std::string file;
    rig.sequencer->WriteSmf(file);
    // The block, the first note with its status, then every entry in three bytes.
    const uint32_t length = 21 + 416 + 4 + 3 * (kNotes - 1) + 4;
    // The sum is 300,442 = 0x0004959A, so this take also exercises the upper half of the four-byte
    // track length.
    ASSERT_EQ(file.size(), 22u + length);
    EXPECT_EQ(Hex(file.substr(18, 4)),
              Hex(std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                              static_cast<char>(length >> 8), static_cast<char>(length)}));
    EXPECT_EQ(Hex(file.substr(file.size() - 10)), "01 3C 64 01 3C 00 00 FF 2F 00");
}

TEST(CSmfWriter, AnIndependentReaderSeesTheSameMessagesAndTimes) {
    if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "/usr/bin/python3 with mido is not installed";
    }
    CSequencerRig rig;
    rig.settings.Base = 96;
    rig.settings.Temp = 97;
    rig.settings.Beat = 3;
    rig.settings.channels[4] = {128, 127, 3, 100, 0, 127, 1, 0, 16383, 0};
    rig.settings.channels[15].pitchBend = 0;
    // With three beats to the bar the downbeat comes after four beats; with the default four it
    // comes after five, at 2.5 s.
    const int64_t downbeat = BeatTime(4, 97);
    rig.At(Milliseconds(1000), [&] { rig.sequencer->RecordNote(1, 48, 30); });
    rig.At(downbeat + Milliseconds(10), [&] {
        rig.sequencer->RecordNote(16, 127, 127);
        rig.sequencer->RecordNote(16, 0, 1);
    });
    rig.At(downbeat + Milliseconds(900), [&] { rig.sequencer->RecordNote(1, 48, 0); });
    // Long gaps give deltas of two and three bytes.
    rig.At(downbeat + Milliseconds(2000), [&] { rig.sequencer->RecordNote(16, 127, 0); });
    // Base 96 at tempo 97 makes 155.2 ticks a second. The 1.1 s before the previous note is about
    // 170 ticks, over 127 and so two bytes; the 198 s before this one is about 30,730, over 16,383
    // and so three.
    rig.At(downbeat + Milliseconds(200'000), [&] { rig.sequencer->RecordNote(5, 64, 80); });
    rig.At(downbeat + Milliseconds(200'500), [&] { rig.sequencer->Stop(); });
    rig.Record();

    const auto folder = FreshFolder("smf_readback");
    const auto path = folder / "take.mid";
    ASSERT_TRUE(rig.sequencer->SaveSmf(path.string()).ok);
    std::string written;
    rig.sequencer->WriteSmf(written);
    ASSERT_EQ(ReadAll(path), written);

    const auto script = folder / "dump.py";
    std::ofstream(script) << R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print("type", f.type, "tracks", len(f.tracks), "division", f.ticks_per_beat)
t = 0
for m in f.tracks[0]:
    t += m.time
    if m.type == "time_signature":
        print(t, "time_signature", m.numerator, m.denominator, m.clocks_per_click,
              m.notated_32nd_notes_per_beat)
    elif m.type == "key_signature":
        print(t, "key_signature", m.key)
    elif m.type == "set_tempo":
        print(t, "tempo", m.tempo)
    elif m.is_meta:
        print(t, m.type)
    else:
        print(t, " ".join("%02X" % b for b in m.bytes()))
)";
    const std::string command = "/usr/bin/python3 " + script.string() + " " + path.string();
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ASSERT_EQ(pclose(pipe), 0) << output;

    std::string expected = "type 0 tracks 1 division 96\n0 time_signature 3 4 24 8\n"
                           "0 key_signature C\n0 tempo 618556\n";
    uint64_t tick = 0;
    for (uint32_t i = 0; i < rig.sequencer->GetTakeLength(); ++i) {
        const SeqEvent& e = rig.sequencer->GetEvents()[i];
        // Entries hold the ticks since the one before, while the script prints running totals.
        tick += e.time;
        std::string message = Hex(std::string{
            static_cast<char>(e.status), static_cast<char>(e.data1), static_cast<char>(e.data2)});
        // A program change is two bytes long, so only the first five characters, such as "C0 05",
        // are kept.
        if ((e.status & 0xF0) == 0xC0) {
            message.resize(5);
        }
        expected += std::to_string(tick) + " " + message + "\n";
    }
    expected += std::to_string(tick) + " end_of_track\n";
    EXPECT_EQ(output, expected);
    EXPECT_GT(tick, 0x4000u);
}

TEST(CSmfWriter, SavingWhereTheFolderCannotBeMadeFailsWithAReason) {
    CSequencerRig rig;
    RecordExample(rig);
    // Root ignores permissions; a regular file in place of the folder stops it.
    const auto folder = FreshFolder("smf_no_folder");
    const auto blocker = folder / "not-a-folder";
    std::ofstream(blocker) << "x";
    const SaveResult result = rig.sequencer->SaveSmf((blocker / "take.mid").string());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(ReadAll(blocker), "x");
}

TEST(CSmfWriter, AFailedWriteLeavesTheOldFileByteIdentical) {
    CSequencerRig rig;
    RecordExample(rig);
    const auto folder = FreshFolder("smf_write_fails");
    const auto target = folder / "take.mid";
    const std::string old = "an earlier take that must survive";
    std::ofstream(target, std::ios::binary) << old;

    // A file size limit makes the write itself fail, whoever runs the test.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // The take's file is 470 bytes, so it cannot be written whole. Only the soft limit is lowered,
    // which lets the process raise it again without privileges.
    limit.rlim_cur = 100;
    // SIGXFSZ ends the process by default; ignored, it lets the write return an error that SaveSmf
    // can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const SaveResult result = rig.sequencer->SaveSmf(target.string());
    // Restored before the checks, because the limit holds for the whole process, including any
    // test output that goes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(ReadAll(target), old);
    // The old file must be the only one there: a failed save leaves no partly written file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}
