/*
 * Checks how INI text is read, edited in place and loaded from disk. Most tests build a profile
 * from a string, call getters or setters, and compare either the value or the whole of Text(), so
 * that any unintended change to other lines shows up. Lookups and edits run with both LF and CRLF
 * endings. Only the last test touches the file system.
 */
#include "settings/CProfileFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace {

// Ends every line, the last one included; a test that needs an unterminated last line adds it
// after the call.
std::string Join(std::initializer_list<const char*> lines, const std::string& ending) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += ending;
    }
    return text;
}

} // namespace

TEST(CProfileFile, IntegerIsTheNumberAtTheStartOfTheValue) {
    constexpr int kDefault = 77;
    // Three outcomes are kept apart. A value with text but no leading number gives 0, so "0x10"
    // stops at the x and "+-5" has no digits after its sign. A missing key or a blank value gives
    // the default. Numbers beyond the int range clamp to its ends.
    const struct {
        const char* line;
        int expected;
    } cases[] = {
        {"K=42", 42},
        {"K=  -56  ", -56},
        {"K=+7", 7},
        {"K=12abc", 12},
        {"K=1 2", 1},
        {"K=abc", 0},
        {"K=-", 0},
        {"K=+-5", 0},
        {"K=0x10", 0},
        {"K=2147483647", INT_MAX},
        {"K=-2147483648", INT_MIN},
        {"K=99999999999", INT_MAX},
        {"K=-99999999999", INT_MIN},
        {"K=", kDefault},
        {"K=   ", kDefault},
        {"K", kDefault},
        {"Other=5", kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const CProfileFile profile("[S]\n" + std::string(c.line) + "\n");
        EXPECT_EQ(profile.GetInt("S", "K", kDefault), c.expected);
    }
}

TEST(CProfileFile, LooksUpNamesWithoutCaseOrBlanksWithEitherLineEnding) {
    for (const std::string ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(ending.size() == 1 ? "LF" : "CRLF");
        const CProfileFile profile(
            Join({"Top=1", "; Temp=5", "[other]", "Temp=6", "[ rECORD ]", "  ; Temp=7",
                  "  tEMP   =   90  ", "Name =  two words  ", "[Record]", "Temp=8"},
                 ending));
        // The first matching section wins, so 90 is found and not the 8 under the second [Record].
        // Lines starting with a semicolon are skipped even when indented.
        EXPECT_EQ(profile.GetInt("Record", "Temp", 0), 90);
        EXPECT_EQ(profile.GetString("RECORD", "name"), "two words");
        // Top stands before any section header, so it belongs to no section.
        EXPECT_EQ(profile.GetString("Record", "Top"), std::nullopt);
        EXPECT_EQ(profile.GetString("General", "Temp"), std::nullopt);
    }
}

TEST(CProfileFile, WritesInPlaceAppendsTheRestAndKeepsTheFileLineEnding) {
    for (const std::string ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(ending.size() == 1 ? "LF" : "CRLF");
        // The last line has no ending, so appending Beat after it must first supply one in the
        // file's own style.
        std::string input = Join({"; Dulcora settings", "[General]", "Device=3", "Foreign=keep me",
                                  "", "[Other]", "x = 1", "[Record]"},
                                 ending) +
                            "TEMP = 90";
        CProfileFile profile(input);
        // An existing key keeps its spelling but loses the blanks around the equals sign: "TEMP =
        // 90" becomes "TEMP=120". A new key goes after the section's last filled line, ahead of
        // the blank one, and a new section goes at the end of the text.
        profile.SetInt("General", "Device", 5);
        profile.SetInt("General", "LeftKey0", 7);
        profile.SetInt("record", "temp", 120);
        profile.SetInt("Record", "Beat", -56);
        profile.SetString("Keyboard", "Layout", "jis");
        EXPECT_EQ(profile.Text(),
                  Join({"; Dulcora settings", "[General]", "Device=5", "Foreign=keep me",
                        "LeftKey0=7", "", "[Other]", "x = 1", "[Record]", "TEMP=120", "Beat=-56",
                        "[Keyboard]", "Layout=jis"},
                       ending));
    }
}

TEST(CProfileFile, RefusesWhatWouldBreakALine) {
    const std::string before = "[General]\nPath=/old\n";
    // A line break or a null in the section, key or value would split or cut the line; the first
    // row would otherwise smuggle in a [Record] section. The explicit length 4 keeps the null
    // inside the string. The last row also shows that a refused write adds no section.
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"General", "Path", "/a\n[Record]\nTemp=300"},
        {"General", "Path", "/a\rb"},
        {"General", "Path", std::string("/a\0b", 4)},
        {"General", "Pa\nth", "/new"},
        {"Gen\neral", "Path", "/new"},
        {"Other", "Key", "a\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key + "=" + c.value);
        CProfileFile profile(before);
        EXPECT_FALSE(profile.SetString(c.section, c.key, c.value));
        EXPECT_EQ(profile.Text(), before);
    }
    CProfileFile profile(before);
    // A tab is a control character too, but it does not break a line, so it is accepted.
    EXPECT_TRUE(profile.SetString("General", "Path", "/new\tfolder"));
    EXPECT_EQ(profile.Text(), "[General]\nPath=/new\tfolder\n");
}

TEST(CProfileFile, KeepsAByteOrderMarkAndFillsASectionOfBlankLines) {
    // The mark sits directly before the first header, which must still be recognised as [General].
    CProfileFile profile("\xEF\xBB\xBF[General]\n\n[Record]\n");
    EXPECT_EQ(profile.GetString("General", "Device"), std::nullopt);
    profile.SetInt("General", "Device", 1);
    EXPECT_EQ(profile.GetInt("General", "Device", 0), 1);
    EXPECT_EQ(profile.Text(), "\xEF\xBB\xBF[General]\nDevice=1\n\n[Record]\n");
}

TEST(CProfileFile, FromFileTellsAMissingFileFromAnUnreadableOne) {
    const auto folder = std::filesystem::current_path() / "from_file";
    // Clears what an earlier run left behind, so the missing file really is missing.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "a-folder");
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // they are read. Binary mode keeps the CRLF as written on every platform.
    std::ofstream(folder / "dulcora.ini", std::ios::binary) << "[General]\r\nDevice=4\r\n";

    // A missing file is an empty profile, while a path that exists but cannot be read as a file,
    // here a folder, gives no profile.
    const std::optional<CProfileFile> missing = CProfileFile::FromFile((folder / "none").string());
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->Text(), "");

    const std::optional<CProfileFile> present =
        CProfileFile::FromFile((folder / "dulcora.ini").string());
    ASSERT_TRUE(present.has_value());
    EXPECT_EQ(present->GetInt("General", "Device", 0), 4);

    EXPECT_FALSE(CProfileFile::FromFile((folder / "a-folder").string()).has_value());
}
