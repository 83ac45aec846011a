#pragma once

#include "settings/SaveResult.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// An initialisation file in memory: "[section]" lines and "key=value" lines, read and updated
/// the way the Windows private-profile functions do, with every line it does not write kept.
/// Names compare without regard to case; blanks around names and values do not count.
class CProfileFile {
public:
    CProfileFile() = default;
    /// Takes UTF-8 text with LF or CRLF line endings.
    explicit CProfileFile(std::string_view text);

    /// Reads the file at `path`. A missing file gives an empty profile; a file that exists but
    /// cannot be read gives nothing, so that nobody writes over what could not be seen.
    static std::optional<CProfileFile> FromFile(const std::string& path);

    /// The trimmed value of the key, or nothing when the section or the key is missing.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    /// The decimal number at the start of the value; `defaultValue` for a missing key or an empty
    /// value, 0 for a value that does not start with a number. Values beyond 32 bits saturate.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    /// Replaces the key's value in place, or appends the key at the end of its section, or the
    /// section at the end of the file. A section, key or value holding a line break, a carriage
    /// return or NUL would break the file's lines: it is refused with false, and nothing changes.
    bool SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInt(std::string_view section, std::string_view key, int value);

    /// The whole file as it would be written.
    std::string Text() const;
    /// Saves the file at `path` through CAtomicFile: in one step, never over a read-only file,
    /// through a link to the file it names.
    SaveResult WriteTo(const std::string& path) const;

private:
    struct Line {
        std::string text;
        std::string ending;
    };

    std::optional<std::size_t> FindSection(std::string_view section) const;
    std::size_t SectionEnd(std::size_t header) const;
    std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const;
    void InsertLine(std::size_t index, std::string text);

    std::vector<Line> m_vecLines;
    /// The ending of the file's first line, used for every line added; LF for a new file.
    std::string m_strNewLine = "\n";
    bool m_bByteOrderMark = false;
};
