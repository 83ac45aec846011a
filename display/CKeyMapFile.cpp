/*
 * Converts key maps between text and bindings. ReadFile loads a bounded number of bytes and hands
 * them to Parse, which splits each line into tokens, checks them and fills a map of its own; the
 * caller's map is replaced only after the last line has passed. In the other direction, WriteFile
 * passes Format's text to the atomic writer. A refusal ends the reading at once, so only the first
 * bad line is reported.
 */
#include "display/CKeyMapFile.h"

#include "display/XkbKeyNames.h"
#include "settings/CAtomicFile.h"

#include <charconv>
#include <fstream>
#include <vector>

namespace {

constexpr std::string_view kShiftPrefix = "Shift+";
constexpr std::string_view kBlanks = " \t\r";

// Splits a line at runs of blanks; a blank line gives no tokens. The results are views into the
// caller's text and must not outlive it. Counting '\r' as a blank lets files with CRLF line ends
// read the same.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    while (true) {
        const std::size_t start = line.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) {
            return tokens;
        }
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(kBlanks), line.size());
        tokens.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

CKeyMapFile::Result Refuse(int line, std::string reason) {
    return {false, line, std::move(reason)};
}

} // namespace

CKeyMapFile::Result CKeyMapFile::Parse(std::string_view text, const std::string& name,
                                       CKeyMap& map) {
    if (text.size() > kMaxBytes) {
        return Refuse(0, "ファイルが大きすぎます（64 KB まで）。");
    }
    // Left in place, the mark would stick to the first token, hiding a leading '#' or spoiling the
    // first key name.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    CKeyMap read = CKeyMap::Named(name);
    int lineNumber = 0;
    int bindingLines = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::vector<std::string_view> tokens = Tokens(text.substr(0, end));
        // Steps over the newline too. A last line without one has end equal to the size, and
        // removing end + 1 characters would then go past the view, hence the clamp.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Only a '#' that starts the first token makes a comment: in "AB01 48 # low" it is taken
        // for a note and the line is refused.
        if (tokens.empty() || tokens.front().starts_with('#')) {
            continue;
        }
        std::string_view key = tokens.front();
        const bool shift = key.starts_with(kShiftPrefix);
        if (shift) {
            key.remove_prefix(kShiftPrefix.size());
        }
        const std::optional<unsigned> keycode = XkbKeyNames::KeycodeOf(key);
        if (!keycode) {
            return Refuse(lineNumber, "キー名「" + std::string(key) + "」は割り当てられません。");
        }
        if (tokens.size() == 1) {
            return Refuse(lineNumber, "音番号がありません。");
        }
        if (tokens.size() - 1 > CKeyMap::kMaxNotes) {
            return Refuse(lineNumber, "和音は 4 音までです。");
        }
        std::vector<int> notes;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            int note = 0;
            const auto [rest, error] =
                std::from_chars(tokens[i].data(), tokens[i].data() + tokens[i].size(), note);
            // Two cases count as out of range: a number too big for int, such as 99999999999, and
            // one read whole but outside the limits, such as 128 or -1. Something like "48x"
            // leaves a rest and falls through to the next check.
            if (error == std::errc::result_out_of_range ||
                (error == std::errc() && rest == tokens[i].data() + tokens[i].size() &&
                 (note < 0 || note > 127))) {
                return Refuse(lineNumber, "音番号 " + std::string(tokens[i]) +
                                              " は 0 から 127 の範囲にありません。");
            }
            if (error != std::errc() || rest != tokens[i].data() + tokens[i].size()) {
                return Refuse(lineNumber,
                              "「" + std::string(tokens[i]) + "」は音番号ではありません。");
            }
            notes.push_back(note);
        }
        // Counts lines, not distinct keys, so a line that rebinds an earlier key uses up the limit
        // as well.
        if (++bindingLines > kMaxBindingLines) {
            return Refuse(lineNumber, "割り当ては 500 行までです。");
        }
        read.Bind(*keycode, shift, std::move(notes));
    }
    map = std::move(read);
    return {};
}

CKeyMapFile::Result CKeyMapFile::ReadFile(const std::string& path, const std::string& name,
                                          CKeyMap& map) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return Refuse(0, "ファイルを読み込めません。");
    }
    // One byte past the limit tells a file that is too large without reading all of it.
    std::string text(kMaxBytes + 1, '\0');
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case, so only
    // bad() is treated as an error and gcount() gives the true length. A file of 65536 bytes
    // passes; a larger one fills all 65537 and Parse refuses it.
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        return Refuse(0, "ファイルを読み込めません。");
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return Parse(text, name, map);
}

// The heading starts with '#', so Parse skips it. A map without bindings gives the heading alone.
std::string CKeyMapFile::Format(const CKeyMap& map) {
    std::string text =
        "# Dulcora のキー割り当て: X のキー名 (Shift+ で Shift 付き) と音番号 (60 = C4)\n";
    for (const CKeyMap::Binding& binding : map.Bindings()) {
        if (binding.shift) {
            text += kShiftPrefix;
        }
        text += XkbKeyNames::NameOf(binding.keycode);
        for (const int note : binding.notes) {
            text += ' ';
            text += std::to_string(note);
        }
        text += '\n';
    }
    return text;
}

SaveResult CKeyMapFile::WriteFile(const std::string& path, const CKeyMap& map) {
    return CAtomicFile::Write(path, Format(map));
}
