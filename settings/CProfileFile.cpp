/*
 * Splits an INI text into lines, each kept with its own ending, and answers every lookup by
 * scanning those lines again, so there is no index to keep in step. FindSection gives a header's
 * line number, SectionEnd and FindKey work from that number, and SetString either rewrites one
 * line or adds lines through InsertLine. Text joins the lines again, so a profile that was not
 * changed gives back the bytes it was made from. Line numbers found before an insertion may be
 * stale after it.
 */
#include "settings/CProfileFile.h"

#include "settings/CAtomicFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    // CR counts as a blank so that a last line ending in a lone CR still reads cleanly.
    constexpr std::string_view kBlanks = " \t\r";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Folds only the ASCII letters; other bytes, such as those of UTF-8 characters, must match
// exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The name runs to the last bracket and whatever follows is ignored: "[ Record ] x" gives
// "Record". A line that opens a bracket without closing one is no header. The result is a view
// into `line` and lives no longer than its text.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view text = Trim(line);
    const std::size_t close = text.rfind(']');
    if (!text.starts_with('[') || close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(text.substr(1, close - 1));
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// The first equals sign divides the line, so "a = b = c" has the key "a" and the value "b = c".
// Comments, lines starting with a bracket and lines with nothing before the sign give no entry.
// Both views point into `line`.
std::optional<KeyValue> SplitKeyValue(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.starts_with(';') || text.starts_with('[')) {
        return std::nullopt;
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || Trim(text.substr(0, equals)).empty()) {
        return std::nullopt;
    }
    return KeyValue{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Like the Windows integer reader: the number at the start counts, anything else reads as 0.
int LeadingNumber(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus but no plus, so a plus is skipped, though only before a digit: "+5"
    // reads as 5 and "+-5" as 0.
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') {
        ++first;
    }
    int number = 0;
    const std::errc error = std::from_chars(first, last, number).ec;
    if (error == std::errc::result_out_of_range) {
        // On overflow from_chars leaves `number` unchanged, so the sign in the text picks the
        // limit.
        return *first == '-' ? INT_MIN : INT_MAX;
    }
    return error == std::errc{} ? number : 0;
}

bool BreaksLine(std::string_view text) {
    // The explicit length keeps the NUL in the set; without it the literal would end before the
    // NUL.
    return text.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

} // namespace

CProfileFile::CProfileFile(std::string_view text) {
    // Remembered so that Text can put the mark back. Left in the text, it would hide a section
    // header on the first line.
    if (text.starts_with(kByteOrderMark)) {
        m_bByteOrderMark = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    bool newLineKnown = false;
    while (!text.empty()) {
        const std::size_t lineFeed = text.find('\n');
        std::string_view body = text.substr(0, lineFeed);
        std::string_view ending;
        if (lineFeed != std::string_view::npos) {
            ending = "\n";
            if (body.ends_with('\r')) {
                body.remove_suffix(1);
                ending = "\r\n";
            }
        }
        // The first ending found serves for added lines, while existing lines keep theirs even in
        // a file that mixes both kinds.
        if (!newLineKnown && !ending.empty()) {
            m_strNewLine = std::string(ending);
            newLineKnown = true;
        }
        m_vecLines.push_back({std::string(body), std::string(ending)});
        text.remove_prefix(lineFeed == std::string_view::npos ? text.size() : lineFeed + 1);
    }
}

std::optional<CProfileFile> CProfileFile::FromFile(const std::string& path) {
    std::error_code error;
    // Only a file known to be absent counts as empty. Any other trouble with the status goes on to
    // the open below, whose failure returns nothing.
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) {
        return CProfileFile{};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    // A short last block makes the read fail although bytes came in, so the count decides whether
    // there is something to append.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return CProfileFile(text);
}

std::optional<std::string> CProfileFile::GetString(std::string_view section,
                                                   std::string_view key) const {
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        return std::nullopt;
    }
    const std::optional<std::size_t> index = FindKey(*header, key);
    if (!index) {
        return std::nullopt;
    }
    // The dereference relies on FindKey, which returns only lines that SplitKeyValue accepts.
    return std::string(SplitKeyValue(m_vecLines[*index].text)->value);
}

int CProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::optional<std::string> value = GetString(section, key);
    if (!value || value->empty()) {
        return defaultValue;
    }
    return LeadingNumber(*value);
}

bool CProfileFile::SetString(std::string_view section, std::string_view key,
                             std::string_view value) {
    // Checked before the first change, so a refusal leaves the lines as they were.
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) {
        return false;
    }
    std::string newLine(key);
    newLine.append("=").append(value);
    const std::optional<std::size_t> header = FindSection(section);
    if (!header) {
        std::string sectionLine("[");
        sectionLine.append(section).append("]");
        InsertLine(m_vecLines.size(), std::move(sectionLine));
        InsertLine(m_vecLines.size(), newLine);
        return true;
    }
    // Only the first matching line is rewritten, the same one GetString reads. Blanks around the
    // equals sign go: "Tone = 5" set to 7 becomes "Tone=7".
    if (const std::optional<std::size_t> index = FindKey(*header, key)) {
        std::string& text = m_vecLines[*index].text;
        // The key keeps the spelling the file gave it.
        text = std::string(SplitKeyValue(text)->key) + "=" + std::string(value);
        return true;
    }
    // Blank lines at the end of a section separate it from the next one; the key goes before.
    // The header line is never blank, so the search stops there at the latest.
    std::size_t end = SectionEnd(*header);
    while (Trim(m_vecLines[end - 1].text).empty()) {
        --end;
    }
    InsertLine(end, newLine);
    return true;
}

// The digits cannot break a line, but a refused section or key is not reported here, so callers
// must pass names without line breaks or NUL.
void CProfileFile::SetInt(std::string_view section, std::string_view key, int value) {
    SetString(section, key, std::to_string(value));
}

std::string CProfileFile::Text() const {
    std::string text;
    if (m_bByteOrderMark) {
        text += kByteOrderMark;
    }
    for (const Line& line : m_vecLines) {
        text += line.text;
        text += line.ending;
    }
    return text;
}

SaveResult CProfileFile::WriteTo(const std::string& path) const {
    return CAtomicFile::Write(path, Text());
}

// When a section appears twice, the first one is used and keys under the second are not found.
std::optional<std::size_t> CProfileFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_vecLines.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(m_vecLines[i].text);
        if (name && EqualNoCase(*name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

// One past the section's last line: the next header or the number of lines. For a section without
// lines it is `header + 1`.
std::size_t CProfileFile::SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    while (end < m_vecLines.size() && !SectionName(m_vecLines[end].text)) {
        ++end;
    }
    return end;
}

std::optional<std::size_t> CProfileFile::FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const std::optional<KeyValue> entry = SplitKeyValue(m_vecLines[i].text);
        if (entry && EqualNoCase(entry->key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

// `index` is the place the new line takes; the number of lines appends. Appending "b=2" to a lone
// "a=1" without an ending gives "a=1\nb=2\n".
void CProfileFile::InsertLine(std::size_t index, std::string text) {
    // Only the file's last line can lack an ending; a line placed after it needs one between.
    if (index > 0 && m_vecLines[index - 1].ending.empty()) {
        m_vecLines[index - 1].ending = m_strNewLine;
    }
    m_vecLines.insert(m_vecLines.begin() + static_cast<std::ptrdiff_t>(index),
                      Line{std::move(text), m_strNewLine});
}
