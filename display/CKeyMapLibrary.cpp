/*
 * Puts built-in maps and the user's files into one list and loads either kind by its id. List
 * scans the folder anew on each call and uses a file's stem as its id; Load tries the built-in
 * maps first, then has PathOf turn the id back into a path for CKeyMapFile to read.
 */
#include "display/CKeyMapLibrary.h"

#include "display/BuiltInKeyMaps.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

CKeyMapLibrary::CKeyMapLibrary(const std::string& iniPath)
    : m_strFolder((std::filesystem::path(iniPath).parent_path() / "keymaps").string()) {}

std::vector<CKeyMapLibrary::Entry> CKeyMapLibrary::List() const {
    std::vector<Entry> entries;
    for (const BuiltInKeyMaps::Entry& builtIn : BuiltInKeyMaps::All()) {
        entries.push_back({std::string(builtIn.id), std::string(builtIn.name), true});
    }
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overloads a missing folder ends the loop instead of throwing, leaving
    // just the built-in maps.
    for (std::filesystem::directory_iterator it(m_strFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != kExtension || !it->is_regular_file(error)) {
            continue;
        }
        const std::string name = path.stem().string();
        if (!name.empty() && !BuiltInKeyMaps::IsReserved(name)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified, so sorting has to come before the cut: of 130 files, the
    // first 100 by name stay.
    std::sort(names.begin(), names.end());
    names.resize(std::min(names.size(), kMaxUserMaps));
    for (const std::string& name : names) {
        entries.push_back({name, name, false});
    }
    return entries;
}

CKeyMapFile::Result CKeyMapLibrary::Load(const std::string& id, CKeyMap& map) const {
    if (std::optional<CKeyMap> builtIn = BuiltInKeyMaps::Make(id)) {
        map = std::move(*builtIn);
        return {};
    }
    // The id becomes part of a path, so it must be a plain file name; "../x" is refused for its
    // slash.
    if (BuiltInKeyMaps::IsReserved(id) || id.find('/') != std::string::npos || id == "." ||
        id == "..") {
        return {false, 0, "この名前のキー割り当てはありません。"};
    }
    return CKeyMapFile::ReadFile(PathOf(id), id, map);
}

std::string CKeyMapLibrary::PathOf(const std::string& name) const {
    return (std::filesystem::path(m_strFolder) / (name + kExtension)).string();
}
