/*
 * Checks saving text to a path on a real file system: what lands in the file, which mode, owner
 * and links survive, and which reason comes back when the save is refused. A typical case builds a
 * fresh folder under the working directory, calls CAtomicFile::Write once and then looks at
 * contents, inode number and folder listing. A changed inode number shows that the file was
 * replaced, an equal one that it was rewritten in place. The listing shows whether a temporary was
 * left behind. The fixture adds bind mounts, which refuse even root.
 */
#include "settings/CAtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with non-empty text also
// proves that the file is there and readable.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next step looks at the file. An existing file is truncated and keeps its inode and mode.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Clears what an earlier run left, since the tests compare whole folder listings. The path is
// absolute, which the case of an absolute link relies on. Tests that run at the same time need
// different names, or one would delete the other's folder.
fs::path FreshFolder(const char* name) {
    auto folder = fs::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Hidden files are listed too, so a temporary with a leading dot would show. The directory order
// is unspecified, hence the sort before lists are compared.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// Uses lstat, so a link is described itself and not the file it names. A failure is recorded with
// EXPECT because ASSERT cannot return from a function with a result; the caller then gets zeros.
struct stat StatOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Makes writes beyond `bytes` fail for the lifetime of the object, whoever runs the test.
class FileSizeLimit {
public:
    // SIGXFSZ has to be ignored before the limit drops: by default the signal ends the process,
    // while ignored it lets the write fail with EFBIG.
    explicit FileSizeLimit(rlim_t bytes) : m_previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit and the handler a second time, perhaps while another limit is
    // in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int);
};

} // namespace

TEST(CAtomicFile, WritesAndReplacesWithoutLeavingTemporaries) {
    const auto folder = FreshFolder("atomic_ok");
    const auto target = folder / "take.mid";
    ASSERT_TRUE(CAtomicFile::Write(target.string(), "first").ok);
    ASSERT_TRUE(CAtomicFile::Write(target.string(), "second").ok);
    EXPECT_EQ(ReadAll(target), "second");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"take.mid"});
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

// Root may write anything, so what the program decides from the mode is what counts here.
TEST(CAtomicFile, AModeWithoutWriteBitsIsRefusedForRootToo) {
    // One write bit is enough, whichever class it belongs to: 0020 and 0002 are written although
    // the owner has no write bit, while 0555 is refused.
    const struct {
        mode_t mode;
        bool written;
    } cases[] = {
        {0444, false}, {0400, false}, {0555, false}, {0000, false},
        {0644, true},  {0200, true},  {0020, true},  {0002, true},
    };
    const auto folder = FreshFolder("atomic_mode");
    const auto target = folder / "dulcora.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        // Removing needs write permission on the folder, not on the file, so the read-only file of
        // the previous case goes away and WriteFile starts with a new one.
        fs::remove(target);
        WriteFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);

        const SaveResult result = CAtomicFile::Write(target.string(), "new");
        EXPECT_EQ(result.ok, c.written);
        EXPECT_EQ(result.reason, c.written ? "" : std::strerror(EACCES));
        EXPECT_EQ(ReadAll(target), c.written ? "new" : "old");
        // The mode must be the same after a refusal and after a replacement, where the new file
        // has to be given it.
        EXPECT_EQ(StatOf(target).st_mode & 07777, c.mode);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"dulcora.ini"});
    }
}

TEST(CAtomicFile, TheNewFileKeepsTheOldPermissionBitsOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    const struct {
        mode_t mode;
        uid_t owner;
        gid_t group;
    } cases[] = {{0640, 4321, 8765}, {0604, 0, 8765}, {02664, 4321, 0}, {0600, 0, 0}};
    const auto folder = FreshFolder("atomic_owner");
    const auto target = folder / "take.mid";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::oct << c.mode << std::dec << " " << c.owner << ":" << c.group);
        fs::remove(target);
        WriteFile(target, "old");
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
        // The mode is set after the owner because chown may clear set-ID bits, which would spoil
        // the 02664 case.
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        // A replacement is made while the old file still exists, so the two cannot share an inode
        // number.
        const ino_t oldFile = StatOf(target).st_ino;

        ASSERT_TRUE(CAtomicFile::Write(target.string(), "new").ok);
        const struct stat info = StatOf(target);
        EXPECT_EQ(ReadAll(target), "new");
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        // Replaced, not rewritten: the folder was writable.
        EXPECT_NE(info.st_ino, oldFile);
    }
}

TEST(CAtomicFile, ANewFileGetsTheModeOfTheUmask) {
    const auto folder = FreshFolder("atomic_umask");
    // The umask belongs to the whole process. It is put back before the first ASSERT, which could
    // otherwise return early and leave it changed for later tests.
    const mode_t previous = ::umask(027);
    const SaveResult result = CAtomicFile::Write((folder / "take.mid").string(), "new");
    ::umask(previous);
    ASSERT_TRUE(result.ok);
    // A request for 0666 under umask 027 leaves 0640: the group loses write, others lose
    // everything.
    EXPECT_EQ(StatOf(folder / "take.mid").st_mode & 07777, 0640u);
}

TEST(CAtomicFile, ALinkIsWrittenThroughAndStaysALink) {
    // Paths below the case's folder; "/ROOT" stands for that folder in a link's target.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // (link, its target)
        const char* file;                                       // what settings/dulcora.ini names
        // False for the dangling link, where the write has to create the file that the link names.
        bool fileExists;
    } cases[] = {
        {"beside", {{"settings/dulcora.ini", "real.ini"}}, "settings/real.ini", true},
        {"in another folder",
         {{"settings/dulcora.ini", "../elsewhere/real.ini"}},
         "elsewhere/real.ini",
         true},
        {"absolute",
         {{"settings/dulcora.ini", "/ROOT/elsewhere/real.ini"}},
         "elsewhere/real.ini",
         true},
        {"chain",
         {{"settings/dulcora.ini", "hop"}, {"settings/hop", "../elsewhere/real.ini"}},
         "elsewhere/real.ini",
         true},
        {"through a linked folder",
         {{"settings/dulcora.ini", "../via/real.ini"}, {"via", "elsewhere"}},
         "elsewhere/real.ini",
         true},
        {"dangling",
         {{"settings/dulcora.ini", "../elsewhere/new.ini"}},
         "elsewhere/new.ini",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = FreshFolder("atomic_link");
        fs::create_directories(folder / "settings");
        fs::create_directories(folder / "elsewhere");
        if (c.fileExists) {
            WriteFile(folder / c.file, "old");
            ASSERT_EQ(::chmod((folder / c.file).c_str(), 0640), 0);
        }
        for (const auto& [link, target] : c.links) {
            // "/ROOT/" has six characters, so "/ROOT/elsewhere/real.ini" becomes folder /
            // "elsewhere/real.ini", an absolute target. Other targets are stored as written and
            // resolve from the folder that holds the link.
            fs::create_symlink(target.starts_with("/ROOT/") ? folder / target.substr(6)
                                                            : fs::path(target),
                               folder / link);
        }
        // Both listings are taken before the write, so a temporary left in the link's folder or in
        // the target's shows as a difference.
        std::vector<std::string> elsewhere = Names(folder / "elsewhere");
        const std::vector<std::string> settings = Names(folder / "settings");

        const SaveResult result =
            CAtomicFile::Write((folder / "settings/dulcora.ini").string(), "new");
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(ReadAll(folder / c.file), "new");
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / link))) << link;
        }
        if (c.fileExists) {
            EXPECT_EQ(StatOf(folder / c.file).st_mode & 07777, 0640u);
        } else {
            // The dangling case starts with "elsewhere" empty, so the appended name leaves the
            // list sorted as Names returns it. A case with other files there would need a sort.
            elsewhere.push_back(fs::path(c.file).filename().string());
        }
        EXPECT_EQ(Names(folder / "settings"), settings);
        EXPECT_EQ(Names(folder / "elsewhere"), elsewhere);
    }
}

TEST(CAtomicFile, ALoopOfLinksFailsAndStays) {
    const auto folder = FreshFolder("atomic_loop");
    fs::create_symlink("b", folder / "a");
    fs::create_symlink("a", folder / "b");
    const SaveResult result = CAtomicFile::Write((folder / "a").string(), "new");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, std::strerror(ELOOP));
    EXPECT_EQ(fs::read_symlink(folder / "a"), "b");
    EXPECT_EQ(fs::read_symlink(folder / "b"), "a");
}

// Real refusals by the system, from mounts in a mount namespace of the test's own, which
// disappear with the test's process: "ro" is to be mounted read-only, "rw" stays writable.
class CAtomicFileOnMounts : public testing::Test {
protected:
    // The conditions run in order: a user other than root never reaches unshare, and "/" is made
    // private only inside the new namespace. Without MS_PRIVATE the later mounts could propagate
    // to the namespace the process came from. After a skip the test body does not run.
    void SetUp() override {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            GTEST_SKIP() << "needs root and a mount namespace of its own: " << std::strerror(errno);
        }
        // A folder of each test's own: ctest runs them side by side.
        const fs::path folder =
            FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        m_readOnly = folder / "ro";
        m_writable = folder / "rw";
        fs::create_directories(m_readOnly);
        fs::create_directories(m_writable);
    }
    void TearDown() override { Unmount(); }

    // Goes from the newest mount to the oldest, since a file may be mounted on top of the
    // read-only folder. Clearing the list lets a test call this between cases and TearDown call it
    // again.
    void Unmount() {
        for (auto mount = m_mounts.rbegin(); mount != m_mounts.rend(); ++mount) {
            ::umount2(mount->c_str(), MNT_DETACH);
        }
        m_mounts.clear();
    }
    // `readOnly` is a mount flag, MS_RDONLY or 0. It takes a second call because the first bind
    // ignores it. The mount is recorded between the two calls, so it is undone even if the remount
    // fails. `onto` must already exist and be of the same kind as `from`.
    void Bind(const fs::path& from, const fs::path& onto, unsigned long readOnly) {
        ASSERT_EQ(::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr), 0)
            << onto << ": " << std::strerror(errno);
        m_mounts.push_back(onto);
        // A bind mount starts with the flags of the mount it comes from.
        ASSERT_EQ(::mount(nullptr, onto.c_str(), nullptr, MS_REMOUNT | MS_BIND | readOnly, nullptr),
                  0)
            << onto << ": " << std::strerror(errno);
    }
    // Binding the folder onto itself makes it read-only through the mount alone, so root is
    // refused with EROFS as well. What the folder must contain has to be created before.
    void MountReadOnly() { Bind(m_readOnly, m_readOnly, MS_RDONLY); }
    // The writable file `name` of "rw" shown as `name` in "ro".
    void ShowWritableFile(const char* name) { Bind(m_writable / name, m_readOnly / name, 0); }

    fs::path m_readOnly;
    fs::path m_writable;
    std::vector<fs::path> m_mounts;
};

TEST_F(CAtomicFileOnMounts, AReadOnlyMountRefusesWithTheReason) {
    const auto target = m_readOnly / "take.mid";
    WriteFile(target, "old");
    MountReadOnly();
    const SaveResult result = CAtomicFile::Write(target.string(), "new");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, std::strerror(EROFS));
    EXPECT_EQ(ReadAll(target), "old");
}

TEST_F(CAtomicFileOnMounts, AWritableFileThatCannotBeReplacedIsRewrittenInPlace) {
    const struct {
        const char* name;
        bool folderReadOnly;
    } cases[] = {
        {"in a read-only folder", true},
        // A mount point cannot be renamed over.
        {"mounted on its own", false},
    };
    const auto target = m_readOnly / "take.mid";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty placeholder for the file mount, made while the folder can still be written. It
        // comes into view again after Unmount, so "ro" lists one file at the end.
        WriteFile(target, "");
        // The old text has 33 characters and "new take" has 8, so a rewrite that did not truncate
        // would leave a tail.
        WriteFile(m_writable / "take.mid", "the old take, longer than the new");
        if (c.folderReadOnly) {
            MountReadOnly();
        }
        // Must follow MountReadOnly: binding the folder afterwards would cover the file mount, and
        // the target would be the placeholder.
        ShowWritableFile("take.mid");
        const ino_t oldFile = StatOf(target).st_ino;

        const SaveResult result = CAtomicFile::Write(target.string(), "new take");
        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(ReadAll(target), "new take");
        EXPECT_EQ(StatOf(target).st_ino, oldFile);
        // With the mounts gone, the checks see the folders themselves: the bytes reached the file
        // in "rw", and neither folder kept a temporary.
        Unmount();
        EXPECT_EQ(ReadAll(m_writable / "take.mid"), "new take");
        EXPECT_EQ(Names(m_writable), std::vector<std::string>{"take.mid"});
        EXPECT_EQ(Names(m_readOnly), std::vector<std::string>{"take.mid"});
    }
}

TEST_F(CAtomicFileOnMounts, ALinkInAReadOnlyFolderIsReplacedBesideTheFileItNames) {
    WriteFile(m_writable / "real.ini", "old");
    // The relative target resolves from "ro" to its sibling "rw". The link is made before the
    // mount, which would refuse a new entry.
    fs::create_symlink("../rw/real.ini", m_readOnly / "dulcora.ini");
    MountReadOnly();
    const ino_t oldFile = StatOf(m_writable / "real.ini").st_ino;

    const SaveResult result = CAtomicFile::Write((m_readOnly / "dulcora.ini").string(), "new");
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(ReadAll(m_writable / "real.ini"), "new");
    // Replaced whole, not rewritten: the new file was made in the writable folder.
    EXPECT_NE(StatOf(m_writable / "real.ini").st_ino, oldFile);
    EXPECT_EQ(Names(m_writable), std::vector<std::string>{"real.ini"});
}

TEST_F(CAtomicFileOnMounts, AFailedWriteInPlaceSaysTheOldContentsAreLost) {
    const auto target = m_readOnly / "take.mid";
    WriteFile(target, "");
    WriteFile(m_writable / "take.mid", "the old take");
    MountReadOnly();
    ShowWritableFile("take.mid");

    SaveResult result;
    {
        // Four bytes of the 28 fit, so the write breaks off after the old take was given up. The
        // block ends the limit before the checks, so that it cannot cut off the test's own output.
        const FileSizeLimit limit(4);
        result = CAtomicFile::Write(target.string(), "a new take that does not fit");
    }
    EXPECT_FALSE(result.ok);
    // The system's text is only the beginning, as the reason goes on to say what became of the old
    // contents.
    EXPECT_TRUE(result.reason.starts_with(std::strerror(EFBIG))) << result.reason;
    EXPECT_NE(result.reason.find("earlier contents are lost"), std::string::npos) << result.reason;
}
