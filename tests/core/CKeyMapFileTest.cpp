/*
 * Tests how key map files are read and written, and how the library lists and loads them from a
 * folder. Text goes through CKeyMapFile into a CKeyMap, and Describe turns that map back into
 * plain lines that are compared whole. The refused inputs form a table; each goes through a real
 * file into a map that already holds a binding, so a half-done read would show.
 */
#include "display/CKeyMapFile.h"
#include "display/CKeyMapLibrary.h"
#include "display/XkbKeyNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Empties the folder first, so files left by an earlier run cannot reach a listing. Names must
// differ between tests, or one test would delete the files of another.
fs::path FreshFolder(const std::string& name) {
    const fs::path folder = fs::current_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Binary mode keeps the bytes as given, since the 64 KB cases depend on the exact size. The
// temporary stream closes at the end of the statement, so the file is complete on return.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Key name, layer and notes of every binding, in the map's order.
std::vector<std::string> Describe(const CKeyMap& map) {
    std::vector<std::string> lines;
    for (const CKeyMap::Binding& binding : map.Bindings()) {
        std::string line = binding.shift ? "Shift+" : "";
        line += XkbKeyNames::NameOf(binding.keycode);
        for (const int note : binding.notes) {
            line += ' ';
            line += std::to_string(note);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(CKeyMapFile, ReadsKeysLayersChordsCommentsAndBlankLines) {
    // The input mixes a byte order mark, CRLF and LF ends, a tab, outer spaces and a last line
    // without a line end. AB01 is bound first to 36 and last to 35: the new note takes the old
    // binding's place, so AB01 still comes first.
    CKeyMap map;
    const CKeyMapFile::Result result = CKeyMapFile::Parse("\xEF\xBB\xBF# ドラム用\r\n"
                                                          "AB01 36\r\n"
                                                          "\r\n"
                                                          "  Shift+AB01\t38  \n"
                                                          "AC12 60 67 64\n"
                                                          "   # 右手\n"
                                                          "AB02 36\n"
                                                          "AB01 35\n"
                                                          "AE13 0 127 1 2",
                                                          "ドラム", map);
    ASSERT_TRUE(result) << result.line << ": " << result.reason;
    EXPECT_FALSE(map.IsStandard());
    EXPECT_EQ(map.Name(), "ドラム");
    // AC12 is the alias of BKSL; a later line of a key and layer replaces the earlier one.
    EXPECT_EQ(Describe(map), (std::vector<std::string>{"AB01 35", "Shift+AB01 38", "BKSL 60 64 67",
                                                       "AB02 36", "AE13 0 1 2 127"}));
}

TEST(CKeyMapFile, WhatFormatWritesReadsBackToTheSameMap) {
    CKeyMap map = CKeyMap::Named("x");
    ASSERT_TRUE(map.Bind(*XkbKeyNames::KeycodeOf("TLDE"), false, {0}));
    ASSERT_TRUE(map.Bind(*XkbKeyNames::KeycodeOf("AB11"), true, {127, 60, 61, 62}));
    ASSERT_TRUE(map.Bind(*XkbKeyNames::KeycodeOf("LSGT"), false, {64}));
    CKeyMap read;
    ASSERT_TRUE(CKeyMapFile::Parse(CKeyMapFile::Format(map), "x", read));
    EXPECT_EQ(Describe(read), Describe(map));
    // Comparing the two maps alone would also pass if both were empty, so the expected lines are
    // spelled out; the chord comes back in ascending order.
    EXPECT_EQ(Describe(read),
              (std::vector<std::string>{"TLDE 0", "Shift+AB11 60 61 62 127", "LSGT 64"}));
}

struct BadFile {
    const char* name;
    std::string text;
    // Counted from 1, comment lines included; 0 means the file was refused as a whole.
    int line;
    const char* reason;
};

std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line + "\n";
    }
    return text;
}

// The 501 lines take 501 × 8 = 4008 bytes, far below 64 KB, so the line limit is what refuses
// them. They bind one key over and over, so the limit counts lines and not distinct keys.
const BadFile kBadFiles[] = {
    {"unknown key name", "# x\nAB01 60\nAB12 61\n", 3, "キー名「AB12」は割り当てられません。"},
    {"key name in lower case", "ab01 60\n", 1, "キー名「ab01」は割り当てられません。"},
    {"the space bar cannot be bound", "SPCE 60\n", 1, "キー名「SPCE」は割り当てられません。"},
    {"a lone Shift", "Shift+ 60\n", 1, "キー名「」は割り当てられません。"},
    {"no notes", "AB01 60\nShift+AB01\n", 2, "音番号がありません。"},
    {"note above 127", "AB01 128\n", 1, "音番号 128 は 0 から 127 の範囲にありません。"},
    {"negative note", "AB01 60 -1\n", 1, "音番号 -1 は 0 から 127 の範囲にありません。"},
    {"note beyond int", "AB01 99999999999999999999\n", 1,
     "音番号 99999999999999999999 は 0 から 127 の範囲にありません。"},
    {"note not a number", "AB01 C4\n", 1, "「C4」は音番号ではありません。"},
    {"note with a tail", "AB01 60x\n", 1, "「60x」は音番号ではありません。"},
    {"chord of five notes", "AB01 60 62 64 65 67\n", 1, "和音は 4 音までです。"},
    {"501 binding lines", Lines(501, "AB01 60"), 501, "割り当ては 500 行までです。"},
    {"over 64 KB", std::string(64 * 1024 + 1, '#'), 0, "ファイルが大きすぎます（64 KB まで）。"},
};

// Test names take only letters, digits and underscores: "a lone Shift" becomes "a_lone_Shift". Two
// names that differ only in punctuation would collide.
std::string CaseName(const ::testing::TestParamInfo<BadFile>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

class BadKeyMapFiles : public ::testing::TestWithParam<BadFile> {};

// Read from a real file, as the menu reads it, into a map that must stay as it was.
TEST_P(BadKeyMapFiles, AreRefusedWithTheirLineAndReason) {
    const fs::path folder = FreshFolder("bad_" + CaseName({GetParam(), 0}));
    WriteFile(folder / "bad.keymap", GetParam().text);
    CKeyMap map = CKeyMap::Named("in use");
    // Note 48 and the name "in use" differ from what the files hold. "no notes", for example, has
    // a valid first line AB01 60 that must not get through.
    ASSERT_TRUE(map.Bind(*XkbKeyNames::KeycodeOf("AB01"), false, {48}));
    const CKeyMapFile::Result result =
        CKeyMapFile::ReadFile((folder / "bad.keymap").string(), "bad", map);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.line, GetParam().line);
    EXPECT_EQ(result.reason, GetParam().reason);
    EXPECT_EQ(map.Name(), "in use");
    EXPECT_EQ(Describe(map), std::vector<std::string>{"AB01 48"});
}

INSTANTIATE_TEST_SUITE_P(Files, BadKeyMapFiles, ::testing::ValuesIn(kBadFiles), CaseName);

TEST(CKeyMapFile, TheLimitsThemselvesAreRead) {
    const fs::path folder = FreshFolder("limits");
    const std::string bindings = Lines(500, "AB01 60");
    std::string text = bindings + std::string(64 * 1024 - bindings.size(), '#');
    ASSERT_EQ(text.size(), 64U * 1024U);
    // The comment that fills the file to its limit is a line of its own.
    text[bindings.size()] = '#';
    WriteFile(folder / "full.keymap", text);
    CKeyMap map;
    const CKeyMapFile::Result result =
        CKeyMapFile::ReadFile((folder / "full.keymap").string(), "full", map);
    EXPECT_TRUE(result) << result.line << ": " << result.reason;
    EXPECT_EQ(Describe(map), std::vector<std::string>{"AB01 60"});
}

TEST(CKeyMapFile, AMissingFileIsRefusedAsUnreadable) {
    CKeyMap map;
    const CKeyMapFile::Result result =
        CKeyMapFile::ReadFile((fs::current_path() / "none" / "x.keymap").string(), "x", map);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.line, 0);
    EXPECT_EQ(result.reason, "ファイルを読み込めません。");
    EXPECT_TRUE(map.IsStandard());
}

TEST(CKeyMapLibrary, ListsTheBuiltInMapsThenTheUsersFilesByName) {
    const fs::path folder = FreshFolder("library");
    const fs::path maps = folder / "keymaps";
    // Four entries must stay out of the list: a directory with the right extension, a file with
    // another extension, and two files named after the id and the display name of a built-in map.
    fs::create_directories(maps / "folder.keymap");
    WriteFile(maps / "ドラム.keymap", "AB01 36\n");
    WriteFile(maps / "bass.keymap", "AB01 28\n");
    WriteFile(maps / "notes.txt", "AB01 60\n");
    WriteFile(maps / "tracker.keymap", "AB01 60\n");
    WriteFile(maps / "トラッカー.keymap", "AB01 60\n");
    const CKeyMapLibrary library((folder / "dulcora.ini").string());
    std::vector<std::string> listed;
    for (const CKeyMapLibrary::Entry& entry : library.List()) {
        listed.push_back(entry.id + "=" + entry.name + (entry.builtIn ? " (built-in)" : ""));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "=標準 (2段鍵盤) (built-in)", "tracker=トラッカー (built-in)",
                          "vp61=バーチャルピアノ 61鍵 (built-in)", "bass=bass", "ドラム=ドラム"}));

    CKeyMap map;
    ASSERT_TRUE(library.Load("ドラム", map));
    EXPECT_EQ(map.Name(), "ドラム");
    EXPECT_EQ(Describe(map), std::vector<std::string>{"AB01 36"});
    ASSERT_TRUE(library.Load("tracker", map));
    EXPECT_EQ(map.Name(), "トラッカー");
    ASSERT_TRUE(library.Load("", map));
    EXPECT_TRUE(map.IsStandard());
    // The standard map was loaded just before, so a failed load that changed the map would show
    // below. A built-in map's display name is not an id, even with a file of that name in the
    // folder.
    for (const char* id : {"missing", "トラッカー", "../dulcora", "."}) {
        EXPECT_FALSE(library.Load(id, map)) << id;
    }
    EXPECT_TRUE(map.IsStandard());
}

TEST(CKeyMapLibrary, WithoutAFolderListsTheBuiltInMapsAlone) {
    const fs::path folder = FreshFolder("no_library");
    EXPECT_EQ(CKeyMapLibrary((folder / "dulcora.ini").string()).List().size(), 3U);
}

} // namespace
