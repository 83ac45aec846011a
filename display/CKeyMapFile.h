#pragma once

#include "display/CKeyMap.h"
#include "settings/SaveResult.h"

#include <string>
#include <string_view>

/// A key map's text file: UTF-8, one binding a line as the key's X name (with "Shift+" before
/// it for the Shift layer) and one to four note numbers, blanks between; "#" begins a comment
/// line. For example "AB01 48", "Shift+AE01 37", "AC01 48 52 55". A later line of the same key
/// and layer replaces what an earlier one bound.
class CKeyMapFile {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    static constexpr int kMaxBindingLines = 500;

    struct Result {
        bool ok = true;
        /// The line that was refused, from 1; 0 for the file as a whole.
        int line = 0;
        /// Why, in Japanese; "" when the file was read.
        std::string reason;
        explicit operator bool() const { return ok; }
    };

    /// Reads the bindings of `text` into `map`, named `name`. A refused text leaves `map`
    /// as it was.
    static Result Parse(std::string_view text, const std::string& name, CKeyMap& map);
    /// Reads the file at `path`; at most kMaxBytes.
    static Result ReadFile(const std::string& path, const std::string& name, CKeyMap& map);
    /// The text of a map's bindings, which Parse reads back to the same map.
    static std::string Format(const CKeyMap& map);
    /// Writes Format's text to `path`, replacing the old file whole or not at all.
    static SaveResult WriteFile(const std::string& path, const CKeyMap& map);
};
