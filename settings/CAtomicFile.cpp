#include "settings/CAtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;
// Leaves room for the dot, the separator and the random part in a name of at most 255 bytes.
constexpr std::size_t kMaxNameStem = 200;
constexpr std::size_t kRandomLength = 12;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = 07777;
constexpr const char* kOldContentsLost =
    ". The file was being rewritten in place: its earlier contents are lost.";

SaveResult FailureOf(int error) {
    return SaveResult::Failure(std::strerror(error));
}

// The file that `path` names once every link at its end is followed (the system follows the
// folders on the way). A link to a file that does not exist yet names that file.
int ResolveLinks(const std::string& path, std::string& resolved) {
    fs::path current = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 && errno != ENOENT) {
            return errno;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = current.string();
            return 0;
        }
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            return error.value();
        }
        // An absolute target replaces the whole path; a relative one counts from the link's folder.
        current = current.parent_path() / target;
    }
    return ELOOP;
}

std::string RandomPart() {
    constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string part(kRandomLength, ' ');
    for (char& letter : part) {
        letter = kLetters[pick(device)];
    }
    return part;
}

// A new file beside `target` under a name nobody can foresee. Exclusive creation makes sure it
// is our own: nothing that stands under that name, a link least of all, is opened or followed.
int CreateTemporary(const fs::path& target, mode_t mode, std::string& name) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Appended piece by piece: GCC 12 takes "." + std::string for an overlapping copy at -O3.
    std::string stem(1, '.');
    stem.append(target.filename().string(), 0, kMaxNameStem).push_back('.');
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = (folder / (stem + RandomPart())).string();
        const int file = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        if (file >= 0 || errno != EEXIST) {
            return file;
        }
    }
    return -1;
}

int WriteAll(int file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int WriteAndClose(int file, std::string_view bytes) {
    int error = WriteAll(file, bytes);
    // The data must be on the disk before the rename makes it the file.
    if (error == 0 && ::fsync(file) != 0) {
        error = errno;
    }
    if (::close(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Errors that forbid a new file in the folder, or its taking the old one's name, while the old
// file itself may still be written.
bool RefusesReplacement(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}

// The last resort where no new file can take the old one's place.
SaveResult WriteInPlace(int file, std::string_view bytes) {
    if (::ftruncate(file, 0) != 0) {
        return FailureOf(errno);
    }
    int error = WriteAll(file, bytes);
    if (error == 0 && ::fsync(file) != 0) {
        error = errno;
    }
    if (error != 0) {
        return SaveResult::Failure(std::strerror(error) + std::string(kOldContentsLost));
    }
    return SaveResult::Success();
}

void SyncFolder(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        // Makes the new name last too; a folder that cannot be synced still holds it.
        ::fsync(handle);
        ::close(handle);
    }
}

// `old` and `original` describe the file being replaced; nullptr and -1 for a new one.
SaveResult WriteThroughTemporary(const std::string& target, const struct stat* old, int original,
                                 std::string_view bytes) {
    std::string temporary;
    // A new file gets the mode any new file gets; a replacement starts private until it has
    // the old one's owner and mode.
    const int file = CreateTemporary(target, old != nullptr ? S_IRUSR | S_IWUSR : 0666, temporary);
    if (file < 0) {
        const int error = errno;
        return original >= 0 && RefusesReplacement(error) ? WriteInPlace(original, bytes)
                                                          : FailureOf(error);
    }
    if (old != nullptr) {
        // The owner first: changing it may clear the set-user-ID and set-group-ID bits. A
        // file whose owner we cannot give away keeps it by being written in place.
        if (::fchown(file, old->st_uid, old->st_gid) != 0) {
            ::close(file);
            ::unlink(temporary.c_str());
            return WriteInPlace(original, bytes);
        }
        if (::fchmod(file, old->st_mode & kPermissionBits) != 0) {
            const int error = errno;
            ::close(file);
            ::unlink(temporary.c_str());
            return FailureOf(error);
        }
    }
    if (const int error = WriteAndClose(file, bytes)) {
        ::unlink(temporary.c_str());
        return FailureOf(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return original >= 0 && RefusesReplacement(error) ? WriteInPlace(original, bytes)
                                                          : FailureOf(error);
    }
    SyncFolder(target);
    return SaveResult::Success();
}

} // namespace

SaveResult CAtomicFile::Write(const std::string& path, std::string_view bytes) {
    std::string target;
    if (const int error = ResolveLinks(path, target)) {
        return FailureOf(error);
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        return errno == ENOENT ? WriteThroughTemporary(target, nullptr, -1, bytes)
                               : FailureOf(errno);
    }
    // A mode without a write bit is the user's wish, which root's power to write anyway does
    // not override.
    if ((old.st_mode & kWriteBits) == 0) {
        return FailureOf(EACCES);
    }
    // Opening it tells whether the system lets us write it at all (a read-only mount, a file
    // of someone else's); what it does not let us write is not replaced either. Non-blocking,
    // so that a pipe standing there cannot hang the save.
    const int original = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (original < 0) {
        return FailureOf(errno);
    }
    const SaveResult result = WriteThroughTemporary(target, &old, original, bytes);
    ::close(original);
    return result;
}
