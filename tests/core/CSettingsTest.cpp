/*
 * Pins down how CSettings stores itself in dulcora.ini, by comparing the exact bytes on disk and
 * the fields read back. A typical test clears a folder of its own, writes a file there by hand or
 * leaves it empty, constructs CSettings on that folder, changes fields, calls Save and then reads
 * the file or constructs a second object. The constructor already reads the file, so a second
 * object on the same folder stands for a restart of the program. The helpers work on raw bytes,
 * because line endings and the order of keys are part of what is checked. The last group of tests
 * makes Save fail and checks that a reason comes back and that what was on disk is unchanged.
 */
#include "settings/CSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#if defined(__unix__) || defined(__APPLE__)
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;

// The complete file that Save writes from default values, byte for byte: 2 section lines and 28
// keys, 30 lines in all. The order of the keys matters, since tests compare the whole text. A new
// setting needs its line here, in Persisted and in the other expected texts below.
const std::string kDefaultFile = "[General]\n"
                                 "DispColor=33023\n"
                                 "Device=0\n"
                                 "LeftKey0=7\n"
                                 "LeftKey1=18\n"
                                 "Path=\n"
                                 "MouseVelocity=0\n"
                                 "ShowPcKeys=0\n"
                                 "InputDevice=\n"
                                 "KeyMap=\n"
                                 "NoteNames=0\n"
                                 "Zoom=100\n"
                                 "SplitMode=0\n"
                                 "SplitKey=60\n"
                                 "SplitChannel=2\n"
                                 "SoundFont=\n"
                                 "AudioDriver=\n"
                                 "[Record]\n"
                                 "Temp=120\n"
                                 "Beat=4\n"
                                 "DoubleRec=0\n"
                                 "MetroOff=0\n"
                                 "Velocity=60\n"
                                 "Tone=31\n"
                                 "MetroAttack=1\n"
                                 "AttackVel=100\n"
                                 "AttackTone=31\n"
                                 "Base=120\n"
                                 "MetroCh=10\n"
                                 "MetroProg=1\n";

// Deletes whatever an earlier run left under the working directory and creates the folder empty.
// Two tests that shared a name would wipe each other's files, so each name must stay unique.
fs::path FreshFolder(const std::string& name) {
    const fs::path folder = fs::current_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Binary mode keeps "\r\n" and "\n" as given on platforms that translate line ends. The temporary
// stream closes at the end of the statement, so the text is on disk before the caller goes on.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns an empty string when the file cannot be opened, so a file that was not written shows up
// as a failed comparison with the expected text.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the direct entries of the folder, subfolders included. Tests use it to notice a temporary
// file that Save left beside dulcora.ini.
std::ptrdiff_t FileCount(const fs::path& folder) {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
}

// Copies the 28 saved fields into one tuple, so that two objects compare in one step and the
// result outlives a temporary CSettings passed in. A saved field left out here would go unchecked
// by the tests that rely on it.
auto Persisted(const CSettings& s) {
    return std::tuple(s.DispColor, s.Device, s.LeftKey0, s.LeftKey1, s.Path, s.MouseVelocity,
                      s.ShowPcKeys, s.InputDevice, s.KeyMap, s.NoteNames, s.Zoom, s.SplitMode,
                      s.SplitKey, s.SplitChannel, s.SoundFont, s.AudioDriver, s.Temp, s.Beat,
                      s.DoubleRec, s.MetroOff, s.Velocity, s.Tone, s.MetroAttack, s.AttackVel,
                      s.AttackTone, s.Base, s.MetroCh, s.MetroProg);
}

// The channels and curChannel are not stored in the file, so a freshly constructed object must
// show these values whatever was set before the last Save. Pitch bend rests at 8192, the middle of
// its 14-bit range, and pan at 64.
void ExpectDefaultChannels(const CSettings& s) {
    EXPECT_EQ(s.curChannel, 0);
    for (const ChannelParams& channel : s.channels) {
        EXPECT_EQ(std::tuple(channel.program, channel.bankMsb, channel.bankLsb, channel.velocity,
                             channel.volume, channel.reverb, channel.chorus, channel.pan,
                             channel.pitchBend, channel.keyShift),
                  std::tuple(1, 0, 0, 100, 100, 0, 0, 64, 8192, 0));
    }
}

} // namespace

TEST(CSettings, WithoutAFileEveryFieldIsDefaultAndSaveCreatesEveryKey) {
    const fs::path folder = FreshFolder("no_file");
    CSettings settings(folder.string());
    EXPECT_EQ(Persisted(settings),
              std::tuple(33023, 0, 7, 18, std::string(), 0, 0, std::string(), std::string(), 0, 100,
                         0, 60, 2, std::string(), std::string(), 120, int8_t{4}, 0, 0, 60,
                         int8_t{31}, 1, int8_t{100}, int8_t{31}, 120, int8_t{10}, 1));
    ExpectDefaultChannels(settings);
    EXPECT_EQ(settings.seqState, SEQ_IDLE);
    EXPECT_EQ(settings.curBeat, 0);
    EXPECT_EQ(settings.curBar, 0);

    // Loading without a file must neither fail nor create one; only Save below may bring
    // dulcora.ini into being.
    settings.Load();
    EXPECT_EQ(FileCount(folder), 0);

    const SaveResult result = settings.Save();
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(ReadAll(folder / "dulcora.ini"), kDefaultFile);
    // One entry means that Save left nothing but the settings file itself.
    EXPECT_EQ(FileCount(folder), 1);
}

TEST(CSettings, SettingsFileLivesInTheGivenDirectoryWithoutASeparatorCheck) {
    // "/dulcora.ini" is appended without looking at the end of the directory: "/" gives
    // "//dulcora.ini", and a trailing slash ends up doubled. POSIX systems treat repeated slashes
    // inside a path as one, so the file found is the same.
    const struct {
        const char* directory;
        const char* iniPath;
    } cases[] = {
        {"/", "//dulcora.ini"},
        {"/home/user/Music", "/home/user/Music/dulcora.ini"},
        {"/home/user/Music/", "/home/user/Music//dulcora.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSettings(c.directory).iniPath, c.iniPath);
    }
    // Without an argument the directory is the process's working directory at that moment.
    EXPECT_EQ(CSettings().iniPath, fs::current_path().string() + "/dulcora.ini");
}

TEST(CSettings, EveryValueComesBackAfterARestartButTheChannelsDoNot) {
    const fs::path folder = FreshFolder("round_trip");
    CSettings before(folder.string());
    // Each of the 28 values set here differs from its default. A key that Save leaves out or Load
    // ignores would come back as the default and break the comparison below.
    before.DispColor = 0x123456;
    before.Device = 2;
    before.LeftKey0 = 3;
    before.LeftKey1 = 14;
    // Text outside ASCII must come back byte for byte, as must the blank in the sound font's name
    // further down.
    before.Path = "/home/user/Musik/Übungen";
    before.ShowPcKeys = 1;
    before.MouseVelocity = 1;
    before.InputDevice = "USB Keyboard:USB Keyboard MIDI 1";
    before.KeyMap = "ドラム用";
    before.NoteNames = 3;
    before.Zoom = 250;
    before.SplitMode = 2;
    before.SplitKey = 53;
    before.SplitChannel = 16;
    before.SoundFont = "/home/user/Klänge/Grand Piano.sf3";
    before.AudioDriver = "jack";
    before.Temp = 96;
    before.Beat = 3;
    before.DoubleRec = 1;
    before.MetroOff = 1;
    before.Velocity = 45;
    before.Tone = 37;
    before.MetroAttack = 0;
    before.AttackVel = 110;
    before.AttackTone = 33;
    before.Base = 480;
    before.MetroCh = 9;
    before.MetroProg = 115;
    // These three changes are expected to be lost: the object constructed afterwards has to show
    // channel 0 and default parameters throughout.
    before.curChannel = 5;
    before.channels[5].program = 41;
    before.channels[0].keyShift = -12;
    ASSERT_TRUE(before.Save().ok);

    const CSettings after(folder.string());
    EXPECT_EQ(Persisted(after), Persisted(before));
    ExpectDefaultChannels(after);
}

TEST(CSettings, EightBitFieldsKeepTheLowByteSigned) {
    // The stored number is reduced modulo 256 and read as a signed byte: 300 - 256 = 44, 200 - 256
    // = -56, -129 + 256 = 127. It is not clamped to the range of the field, unlike the int field
    // Velocity, which stops at INT_MAX in a later test.
    const struct {
        const char* key;
        int8_t CSettings::*field;
        const char* stored;
        int8_t expected;
    } cases[] = {
        {"Beat", &CSettings::Beat, "300", 44},
        {"Beat", &CSettings::Beat, "200", -56},
        {"Tone", &CSettings::Tone, "-129", 127},
        {"AttackVel", &CSettings::AttackVel, "256", 0},
        {"AttackTone", &CSettings::AttackTone, "-1", -1},
        {"MetroCh", &CSettings::MetroCh, "266", 10},
    };
    const fs::path folder = FreshFolder("eight_bit");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // Written anew for each case, because the Save at the end of the previous round filled the
        // file with all keys.
        WriteFile(folder / "dulcora.ini",
                  "[Record]\n" + std::string(c.key) + "=" + c.stored + "\n");
        const CSettings settings(folder.string());
        EXPECT_EQ(settings.*c.field, c.expected);
        ASSERT_TRUE(settings.Save().ok);
        // std::to_string promotes the int8_t to int and so writes digits; streaming the value
        // would write a character instead.
        const std::string saved = std::string(c.key) + "=" + std::to_string(c.expected) + "\n";
        // The leading line feed ties the match to the start of a line. Without it, "Tone=127"
        // would also be found inside "AttackTone=127".
        EXPECT_NE(ReadAll(folder / "dulcora.ini").find("\n" + saved), std::string::npos);
    }
}

TEST(CSettings, AFileWithOnlyTheRecordTempLeavesEverythingElseDefault) {
    const fs::path folder = FreshFolder("only_temp");
    WriteFile(folder / "dulcora.ini", "[Record]\nTemp=90\n");
    // An object on an empty folder supplies the defaults, so the test need not repeat them.
    CSettings expected(FreshFolder("only_temp_defaults").string());
    expected.Temp = 90;
    EXPECT_EQ(Persisted(CSettings(folder.string())), Persisted(expected));
}

TEST(CSettings, HandEditedValuesAreReadAsWrittenWithEitherLineEnding) {
    // The same text is tried with both line endings, since Save has to keep the one it finds.
    for (const std::string ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(ending.size() == 1 ? "LF" : "CRLF");
        const fs::path folder = FreshFolder("hand_edited");
        std::string text;
        // Each line bends one rule: section and key names in another case, blanks around the name
        // and the value, no number at all, no value, a negative number, text after the number, and
        // a number too large for an int.
        for (const char* line : {"[general]", " dispcolor = junk", "LEFTKEY0=99", "leftkey1=",
                                 "path =  /home/user/Music  ", "[RECORD]", "temp=0", "Base=-5",
                                 "metroch=0", "Beat=3 beats", "Velocity=2147483648000"}) {
            text += line + ending;
        }
        WriteFile(folder / "dulcora.ini", text);

        const CSettings settings(folder.string());
        // A value without leading digits reads as 0 rather than as the default 33023. A key with
        // nothing after the equals sign, as leftkey1 below, does keep its default of 18.
        EXPECT_EQ(settings.DispColor, 0);
        EXPECT_EQ(settings.LeftKey0, 99);
        EXPECT_EQ(settings.LeftKey1, 18);
        EXPECT_EQ(settings.Path, "/home/user/Music");
        EXPECT_EQ(settings.Temp, 0);
        EXPECT_EQ(settings.Base, -5);
        EXPECT_EQ(settings.MetroCh, 0);
        EXPECT_EQ(settings.Beat, 3);
        // 2147483648000 does not fit into an int and is held at the largest one instead of
        // wrapping round.
        EXPECT_EQ(settings.Velocity, INT_MAX);

        ASSERT_TRUE(settings.Save().ok);
        const std::string saved = ReadAll(folder / "dulcora.ini");
        // The lines found in the file are reused: the section and the key keep their spelling,
        // while the blanks around the key go and the value is normalised from "junk" to 0.
        EXPECT_NE(saved.find("[general]" + ending + "dispcolor=0" + ending), std::string::npos);
        const auto lineFeeds = std::count(saved.begin(), saved.end(), '\n');
        const auto returns = std::count(saved.begin(), saved.end(), '\r');
        // The 11 lines written above hold 2 sections and 9 keys; Save adds the other 19 keys,
        // which makes 30. A larger number would mean that a key in another case was taken for a
        // new one and written twice.
        EXPECT_EQ(lineFeeds, 30);
        // With "\r\n" as many returns as line feeds are expected, so the lines Save adds must use
        // the file's own ending too.
        EXPECT_EQ(returns, ending.size() == 2 ? lineFeeds : 0);
    }
}

TEST(CSettings, SaveKeepsCommentsForeignKeysAndOtherSections) {
    const fs::path folder = FreshFolder("foreign");
    // Holds what Save does not know: comments, the key Theme, a blank line and the section
    // [Plugins]. Device stands first, out of the usual order, to show that existing keys stay
    // where they are.
    WriteFile(folder / "dulcora.ini", "; written by hand\n"
                                      "[General]\n"
                                      "Device=2\n"
                                      "Theme=dark\n"
                                      "\n"
                                      "[Plugins]\n"
                                      "reverb=on\n"
                                      "[Record]\n"
                                      "; tempo in BPM\n"
                                      "Temp=90\n");
    CSettings settings(folder.string());
    settings.Temp = 100;
    ASSERT_TRUE(settings.Save().ok);
    // Keys that were absent go in after the last key of their section, ahead of the blank line
    // before [Plugins]. Temp changes in place below its comment, and the rest of [Record] follows
    // it.
    EXPECT_EQ(ReadAll(folder / "dulcora.ini"), "; written by hand\n"
                                               "[General]\n"
                                               "Device=2\n"
                                               "Theme=dark\n"
                                               "DispColor=33023\n"
                                               "LeftKey0=7\n"
                                               "LeftKey1=18\n"
                                               "Path=\n"
                                               "MouseVelocity=0\n"
                                               "ShowPcKeys=0\n"
                                               "InputDevice=\n"
                                               "KeyMap=\n"
                                               "NoteNames=0\n"
                                               "Zoom=100\n"
                                               "SplitMode=0\n"
                                               "SplitKey=60\n"
                                               "SplitChannel=2\n"
                                               "SoundFont=\n"
                                               "AudioDriver=\n"
                                               "\n"
                                               "[Plugins]\n"
                                               "reverb=on\n"
                                               "[Record]\n"
                                               "; tempo in BPM\n"
                                               "Temp=100\n"
                                               "Beat=4\n"
                                               "DoubleRec=0\n"
                                               "MetroOff=0\n"
                                               "Velocity=60\n"
                                               "Tone=31\n"
                                               "MetroAttack=1\n"
                                               "AttackVel=100\n"
                                               "AttackTone=31\n"
                                               "Base=120\n"
                                               "MetroCh=10\n"
                                               "MetroProg=1\n");
}

// The limit counts characters, not bytes. The sign used here takes 3 bytes in UTF-8, so 254 of
// them are 762 bytes and must all survive.
TEST(CSettings, PathKeepsAtMost254CharactersAndNeverCutsOneInTwo) {
    const std::string note = "音";
    const auto repeat = [](const std::string& piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += piece;
        }
        return text;
    };
    // The last two cases sit on the boundary: 253 letters and one sign make exactly 254
    // characters, so only the "b" goes; after 254 letters the sign goes as a whole, with no stray
    // byte of it left.
    const struct {
        std::string stored;
        std::string expected;
    } cases[] = {
        {repeat("a", 254), repeat("a", 254)},
        {repeat("a", 300), repeat("a", 254)},
        {repeat(note, 300), repeat(note, 254)},
        {repeat("a", 253) + note + "b", repeat("a", 253) + note},
        {repeat("a", 254) + note, repeat("a", 254)},
    };
    const fs::path folder = FreshFolder("long_path");
    for (const auto& c : cases) {
        WriteFile(folder / "dulcora.ini", "[General]\nPath=" + c.stored + "\n");
        EXPECT_EQ(CSettings(folder.string()).Path, c.expected);
    }
}

TEST(CSettings, APathThatWouldSplitItsLineIsNotSavedAndTheFileStays) {
    const fs::path folder = FreshFolder("path_line_break");
    // The first path would end its own line and bring in a second [Record] section with Temp=300.
    // The length given with the last one keeps the zero byte, at which the string would otherwise
    // end after "/a".
    for (const std::string& path :
         {std::string("/a\n[Record]\nTemp=300"), std::string("/a\rb"), std::string("/a\0b", 4)}) {
        SCOPED_TRACE(path);
        WriteFile(folder / "dulcora.ini", kDefaultFile);
        CSettings settings(folder.string());
        settings.Path = path;
        // A second, harmless change shows that Save refuses as a whole: had it skipped only Path,
        // Temp=90 would be in the file.
        settings.Temp = 90;

        const SaveResult result = settings.Save();
        EXPECT_FALSE(result.ok);
        // The reason must name the key, so that the user can tell which setting stands in the way.
        EXPECT_NE(result.reason.find("Path"), std::string::npos) << result.reason;
        EXPECT_EQ(ReadAll(folder / "dulcora.ini"), kDefaultFile);
    }
}

TEST(CSettings, SaveBelowARegularFileFailsWithAReason) {
    const fs::path folder = FreshFolder("blocked");
    WriteFile(folder / "not-a-folder", "x");
    // The settings path runs through a regular file, which fails for every user. A folder without
    // write permission would not stop root.
    const CSettings settings((folder / "not-a-folder").string());
    const SaveResult result = settings.Save();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(ReadAll(folder / "not-a-folder"), "x");
}

TEST(CSettings, SaveIntoARemovedFolderFailsWithAReason) {
    const fs::path folder = FreshFolder("removed");
    const CSettings settings(folder.string());
    fs::remove_all(folder);
    const SaveResult result = settings.Save();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    // Save must report the failure and not create the folder again.
    EXPECT_FALSE(fs::exists(folder));
}

#if defined(__unix__) || defined(__APPLE__)
TEST(CSettings, AFailedWriteLeavesTheOldFileAsItWas) {
    // Root writes anywhere, but not past the file-size limit: the new file breaks off mid-way.
    const fs::path folder = FreshFolder("write_fails");
    const std::string old = "[General]\nDevice=3\n; mine\n";
    WriteFile(folder / "dulcora.ini", old);
    // The object is constructed before the limit drops, so only Save has to cope with it.
    CSettings settings(folder.string());
    settings.Device = 4;

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // The old file has 26 bytes and fits into 64; the new one, with all keys added, does not. Only
    // the soft limit is lowered, because a process may raise that again up to the hard limit
    // without privileges.
    small.rlim_cur = 64;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that Save
    // can report, so this has to come before the limit is lowered.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SaveResult result = settings.Save();
    // The limit holds for the whole process, so it is lifted before any check can write output or
    // return early. The signal handler comes back only after that.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    // The old bytes and a single entry in the folder together show that the half-written new file
    // neither replaced the old one nor stayed behind.
    EXPECT_EQ(ReadAll(folder / "dulcora.ini"), old);
    EXPECT_EQ(FileCount(folder), 1);
}
#endif

TEST(CSettings, TheInputDeviceKeepsAPortNameWithColonsAndBlanks) {
    const fs::path folder = FreshFolder("input_device");
    {
        // The block ends this object's life before the file is read, so the name can only come
        // back from disk.
        CSettings settings(folder.string());
        EXPECT_EQ(settings.InputDevice, "");
        settings.InputDevice = "USB Keyboard:USB Keyboard MIDI 1";
        ASSERT_TRUE(settings.Save().ok);
    }
    // The match runs from Path to the [Record] line, so it fixes the position of InputDevice among
    // its neighbours as well as its value.
    EXPECT_NE(
        ReadAll(folder / "dulcora.ini")
            .find("Path=\nMouseVelocity=0\nShowPcKeys=0\nInputDevice=USB Keyboard:USB "
                  "Keyboard MIDI 1\nKeyMap=\nNoteNames=0\nZoom=100\nSplitMode=0\nSplitKey=60\n"
                  "SplitChannel=2\nSoundFont=\nAudioDriver=\n"
                  "[Record]"),
        std::string::npos);
    EXPECT_EQ(CSettings(folder.string()).InputDevice, "USB Keyboard:USB Keyboard MIDI 1");
}
