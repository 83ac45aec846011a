#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// The SoundFonts installed on the system: the `.sf2` and `.sf3` files of the folders where
/// Debian's packages and the user put them.
class CSoundFontList {
public:
    struct Entry {
        std::string path;
        /// The file's name without its folder.
        std::string name;
        std::uintmax_t size = 0;
    };

    /// More are not listed: a folder of thousands of files would fill the list unreadably.
    static constexpr std::size_t kMaxEntries = 200;

    /// The system's folders, then the user's own (`~/.local/share/soundfonts`, from `home`).
    static std::vector<std::filesystem::path> DefaultFolders(const char* home);
    /// The SoundFonts directly in `folders`, by name; a file reached twice (a link such as
    /// default-GM.sf2) is listed under its first name only.
    static std::vector<Entry> Find(const std::vector<std::filesystem::path>& folders);
    /// Whether `path` names a SoundFont by its extension, in any case.
    static bool HasSoundFontExtension(const std::filesystem::path& path);
};
