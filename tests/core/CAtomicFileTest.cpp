#include "settings/CAtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path FreshFolder(const char* name) {
    auto folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace

TEST(CAtomicFile, WritesAndReplacesWithoutLeavingTemporaries) {
    const auto folder = FreshFolder("atomic_ok");
    const auto target = folder / "take.mid";
    ASSERT_TRUE(CAtomicFile::Write(target.string(), "first").ok);
    ASSERT_TRUE(CAtomicFile::Write(target.string(), "second").ok);
    EXPECT_EQ(ReadAll(target), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST(CAtomicFile, FailureNamesTheReasonAndKeepsTheOldFile) {
    // Root ignores permissions, so the failure comes from a parent that is a regular file.
    const auto folder = FreshFolder("atomic_fail");
    const auto blocker = folder / "not-a-folder";
    std::ofstream(blocker) << "x";
    const SaveResult result = CAtomicFile::Write((blocker / "take.mid").string(), "bytes");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(ReadAll(blocker), "x");
}
