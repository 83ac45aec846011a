#pragma once

#include "display/CKeyMap.h"
#include "display/CKeyMapFile.h"
#include "settings/SaveResult.h"

#include <string>
#include <vector>

/// The maps a player can choose: the built-in ones, then the user's files in the `keymaps`
/// folder beside the settings file, each named by its file name without ".keymap".
class CKeyMapLibrary {
public:
    static constexpr const char* kExtension = ".keymap";
    /// The user's maps listed at most, so that a folder full of files keeps the menu usable.
    static constexpr std::size_t kMaxUserMaps = 100;

    struct Entry {
        /// The value of `KeyMap` in the settings file: "", "tracker", "vp61" or the user's name.
        std::string id;
        std::string name;
        bool builtIn;
    };

    /// The library beside the settings file at `iniPath`.
    explicit CKeyMapLibrary(const std::string& iniPath);

    /// The built-in maps, then the user's in the order of their names. A user file whose name
    /// a built-in map has is left out.
    std::vector<Entry> List() const;
    /// Reads the map of an id into `map`; a map that cannot be read leaves `map` as it was.
    CKeyMapFile::Result Load(const std::string& id, CKeyMap& map) const;
    /// Where the user's map `name` lies.
    std::string PathOf(const std::string& name) const;
    const std::string& Folder() const { return m_strFolder; }

private:
    std::string m_strFolder;
};
