/*
 * Collects the SoundFont files lying directly in the given folders into one list where a file
 * reached under several names stands once. Find gathers candidates by extension, ranks them so
 * that real files come before links, and keeps the first name that leads to each target. The
 * ranking has to come before the cut at kMaxEntries, since it decides which names survive both
 * steps. The last sort, by name, only reorders what was kept.
 */
#include "midi/CSoundFontList.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

std::vector<std::filesystem::path> CSoundFontList::DefaultFolders(const char* home) {
    std::vector<std::filesystem::path> folders = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3",
                                                  "/usr/share/soundfonts"};
    // An empty home would give the relative path .local/share/soundfonts, looked up in whatever
    // folder the program runs in.
    if (home != nullptr && *home != '\0') {
        folders.push_back(std::filesystem::path(home) / ".local/share/soundfonts");
    }
    return folders;
}

bool CSoundFontList::HasSoundFontExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".sf2" || extension == ".sf3";
}

std::vector<CSoundFontList::Entry>
CSoundFontList::Find(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        // A folder that is missing or unreadable sets the error and ends its own loop only: the
        // remaining folders are still searched.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (HasSoundFontExtension(it->path())) {
                files.push_back(it->path());
            }
        }
    }
    // A file's own name wins over the names of links to it, such as default-GM.sf2; Debian
    // links its .sf3 fonts into the folder under their own names.
    const auto rank = [](const std::filesystem::path& file) {
        std::error_code error;
        if (!std::filesystem::is_symlink(file, error)) {
            return 0;
        }
        return std::filesystem::canonical(file, error).filename() == file.filename() ? 1 : 2;
    };
    std::vector<std::pair<int, std::filesystem::path>> ranked;
    for (const std::filesystem::path& file : files) {
        ranked.emplace_back(rank(file), file);
    }
    // Pairs compare by rank, then by path: a real FluidR3_GM.sf2 (0) comes before a link
    // default-GM.sf2 (2) to it, so the link finds its target already seen below.
    std::sort(ranked.begin(), ranked.end());
    std::vector<Entry> entries;
    std::set<std::filesystem::path> seen;
    for (const auto& [fileRank, file] : ranked) {
        if (entries.size() >= kMaxEntries) {
            break;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        const std::filesystem::path target = std::filesystem::canonical(file, error);
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error || !seen.insert(target).second) {
            continue;
        }
        entries.push_back({file.string(), file.filename().string(), size});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.name < b.name || (a.name == b.name && a.path < b.path);
    });
    return entries;
}
