/*
 * Edits a separate copy of a key map. ToggleNote gathers notes, BindChosen gives them to a key and
 * empties the choice, and Remove takes a binding out; the last two set the modified flag, which
 * StartFrom and MarkSaved clear. RefusedName checks a name without touching the draft.
 */
#include "display/CKeyMapDraft.h"

#include "display/BuiltInKeyMaps.h"

#include <algorithm>

namespace {

// Characters a file name cannot hold on one of the systems a map is shared with.
constexpr std::string_view kForbidden = "/\\:*?\"<>|";
constexpr std::size_t kMaxNameBytes = 120;

} // namespace

void CKeyMapDraft::StartFrom(const CKeyMap& map) {
    // Copying into a named map matters because a standard map refuses Bind: started from the
    // standard map, the draft is empty but editable.
    m_map = CKeyMap::Named(map.Name());
    for (const CKeyMap::Binding& binding : map.Bindings()) {
        m_map.Bind(binding.keycode, binding.shift, binding.notes);
    }
    m_chosen.clear();
    m_bModified = false;
}

bool CKeyMapDraft::ToggleNote(int note) {
    // Looked up before the limit is tested, so one of four chosen notes can still be taken out.
    const auto chosen = std::find(m_chosen.begin(), m_chosen.end(), note);
    if (chosen != m_chosen.end()) {
        m_chosen.erase(chosen);
        return true;
    }
    if (note < 0 || note > 127 || m_chosen.size() >= CKeyMap::kMaxNotes) {
        return false;
    }
    m_chosen.push_back(note);
    return true;
}

bool CKeyMapDraft::BindChosen(unsigned keycode, bool shift) {
    if (m_chosen.empty() || !m_map.Bind(keycode, shift, m_chosen)) {
        return false;
    }
    m_chosen.clear();
    m_bModified = true;
    return true;
}

bool CKeyMapDraft::Remove(std::size_t index) {
    if (index >= m_map.Bindings().size()) {
        return false;
    }
    const CKeyMap::Binding binding = m_map.Bindings()[index];
    m_map.Unbind(binding.keycode, binding.shift);
    m_bModified = true;
    return true;
}

void CKeyMapDraft::MarkSaved(const std::string& name) {
    m_map.SetName(name);
    m_bModified = false;
}

std::string CKeyMapDraft::RefusedName(const std::string& name) {
    if (name.empty()) {
        return "名前を入力してください。";
    }
    if (BuiltInKeyMaps::IsReserved(name)) {
        return "「" + name + "」は組み込みのキー割り当ての名前です。別の名前を付けてください。";
    }
    // Counted in bytes, not characters: a kana takes three in UTF-8, so 40 of them just fit.
    if (name.size() > kMaxNameBytes) {
        return "名前が長すぎます。";
    }
    // The empty name has returned above, so front() and back() are valid. Without the unsigned
    // cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and Japanese names
    // would be refused as control characters.
    if (name.front() == '.' || name.front() == ' ' || name.back() == ' ' ||
        name.find_first_of(kForbidden) != std::string::npos ||
        std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return "名前に使えない文字があります（先頭の . と空白、/ \\ : * ? \" < > | など）。";
    }
    return {};
}
