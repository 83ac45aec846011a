#include "settings/CAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::string TemporaryNameFor(const std::string& path) {
    std::random_device seed;
    std::mt19937 generator(seed());
    return path + ".tmp" + std::to_string(generator() % 1000000u);
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace

SaveResult CAtomicFile::Write(const std::string& path, std::string_view bytes) {
    const std::string temporary = TemporaryNameFor(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return SaveResult::Failure(ErrnoText(errno));
    }
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (written && std::fflush(file) != 0) {
        written = false;
        error = errno;
    }
#if defined(__unix__) || defined(__APPLE__)
    // The data must be on the disk before the rename makes it the file.
    if (written && ::fsync(::fileno(file)) != 0) {
        written = false;
        error = errno;
    }
#endif
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        return SaveResult::Failure(ErrnoText(error));
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        std::remove(temporary.c_str());
        return SaveResult::Failure(renameError.message());
    }
    return SaveResult::Success();
}
