#include "display/CKeyboardModel.h"

#include "display/ILegendRasterizer.h"
#include "display/INoteSink.h"
#include "display/KeyPictures.h"
#include "display/PcKeyLegends.h"
#include "display/VirtualKeys.h"
#include "display/XkbKeyNames.h"

#include <algorithm>
#include <optional>
#include <span>

namespace {

constexpr int kLower = 0;
constexpr int kUpper = 1;

// The four rows of the JIS keyboard in offset order: the lower manual on the bottom two letter
// rows, the upper one on the top letter row and the number row.
constexpr unsigned kLowerWhiteRow[] = {'Z', 'X',          'C',           'V',      'B',       'N',
                                       'M', VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2, VK_OEM_102};
constexpr unsigned kLowerBlackRow[] = {'A', 'S', 'D', 'F',         'G',      'H',
                                       'J', 'K', 'L', VK_OEM_PLUS, VK_OEM_1, VK_OEM_6};
constexpr unsigned kUpperWhiteRow[] = {'Q', 'W', 'E', 'R', 'T',      'Y',
                                       'U', 'I', 'O', 'P', VK_OEM_3, VK_OEM_4};
constexpr unsigned kUpperBlackRow[] = {'1', '2', '3', '4',          '5',      '6',     '7',
                                       '8', '9', '0', VK_OEM_MINUS, VK_OEM_7, VK_OEM_5};

struct PcRow {
    int manual;
    int kind;
    std::span<const unsigned> keys;
};

constexpr PcRow kPcRows[] = {
    {kLower, CKeyboardModel::kWhite, kLowerWhiteRow},
    {kLower, CKeyboardModel::kBlack, kLowerBlackRow},
    {kUpper, CKeyboardModel::kWhite, kUpperWhiteRow},
    {kUpper, CKeyboardModel::kBlack, kUpperBlackRow},
};

struct PcKey {
    int manual;
    int kind;
    int offset;
};

std::optional<PcKey> FindPcKey(unsigned vk) {
    for (const PcRow& row : kPcRows) {
        const auto key = std::find(row.keys.begin(), row.keys.end(), vk);
        if (key != row.keys.end()) {
            return PcKey{row.manual, row.kind, static_cast<int>(key - row.keys.begin())};
        }
    }
    return std::nullopt;
}

// The mark of a Shift key below its legend: an arrow pointing up.
constexpr const char* kShiftMark[] = {"..#..", ".###."};
constexpr int kShiftMarkWidth = 5;

// The tallest legend drawn with a font, so that it ends above the mark of a white key down.
constexpr int kMaxFontLegendHeight = 9;

bool HoldsBlackKey(int slot) {
    const int r = slot % 7;
    return r == 1 || r == 2 || r == 4 || r == 5 || r == 6;
}

struct Slot {
    long long index;
    int kind;
};

// The slot of a note: a white one by its place in the octave, a black one by the white key just
// above it, as NoteFromKey numbers them. Notes below the keyboard's first C give none.
std::optional<Slot> SlotOfNote(int note) {
    if (note < 24) {
        return std::nullopt;
    }
    // The white key at or above each step of the octave, and whether the step is a black key.
    static constexpr int kWhiteAbove[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    static constexpr bool kBlack[12] = {false, true,  false, true,  false, false,
                                        true,  false, true,  false, true,  false};
    const int octave = (note - 24) / 12;
    const int step = (note - 24) % 12;
    return Slot{7LL * octave + kWhiteAbove[step],
                kBlack[step] ? CKeyboardModel::kBlack : CKeyboardModel::kWhite};
}

// An octave shift of a map without bindings moves nothing, but stays within a keyboard's reach.
constexpr long long kMaxEmptyMapShift = 10;

} // namespace

CKeyboardModel::CKeyboardModel() : m_keySprite(MakeKeyboardBitmap()) {
    SetOctaves(3);
}

void CKeyboardModel::SetOctaves(int n) {
    if (n < 1 || n > 6) {
        return;
    }
    m_nOctaves = n;
    m_pWhiteKeys.assign(static_cast<std::size_t>(7 * n), 0);
    m_pBlackKeys.assign(static_cast<std::size_t>(7 * n + 1), kNoKey);
    for (int i = 0; i < 7 * n; ++i) {
        if (HoldsBlackKey(i)) {
            m_pBlackKeys[static_cast<std::size_t>(i)] = 0;
        }
    }
}

void CKeyboardModel::SetLeftKey(int row, int index) {
    if (row == 0 || row == 1) {
        m_nLeftKey[static_cast<std::size_t>(row)] = index;
    }
}

bool CKeyboardModel::ShiftOctave(int octaves) {
    if (!ShiftFits(static_cast<long long>(m_nOctaveShift) + octaves)) {
        return false;
    }
    m_nOctaveShift += octaves;
    return octaves != 0;
}

bool CKeyboardModel::ShiftFits(long long shift) const {
    if (m_keyMap.IsStandard()) {
        const long long lastWhite = 7LL * m_nOctaves - 1;
        return std::all_of(m_nLeftKey.begin(), m_nLeftKey.end(), [&](int base) {
            const long long first = base + 7LL * shift;
            return first >= 0 && first <= lastWhite;
        });
    }
    const std::optional<std::pair<int, int>> range = m_keyMap.NoteRange();
    if (!range) {
        return shift >= -kMaxEmptyMapShift && shift <= kMaxEmptyMapShift;
    }
    return range->first + 12 * shift >= 0 && range->second + 12 * shift <= 127;
}

void CKeyboardModel::SetKeyMap(CKeyMap map) {
    m_keyMap = std::move(map);
    if (!ShiftFits(m_nOctaveShift)) {
        m_nOctaveShift = 0;
    }
}

int CKeyboardModel::NoteFromKey(int index, int kind) const {
    static constexpr int kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
    // Floor division, so that the formula holds on both sides of slot 0.
    const int octave = index >= 0 ? index / 7 : (index - 6) / 7;
    const int white = 24 + 12 * octave + kSteps[index - 7 * octave];
    return kind == kBlack ? white - 1 : white;
}

void CKeyboardModel::OnPcKey(unsigned message, unsigned nVirtKey) {
    if (message == WM_KEYUP) {
        // The bases or the shift may have moved since the key went down: the key-up ends the
        // note its key-down started.
        const auto held = m_pcKeysDown.find(nVirtKey);
        if (held != m_pcKeysDown.end()) {
            const HeldKey key = held->second;
            m_pcKeysDown.erase(held);
            Release(key);
            return;
        }
    }
    const std::optional<PcKey> key = FindPcKey(nVirtKey);
    if (!key) {
        return;
    }
    const long long slot = FirstSlot(key->manual) + key->offset;
    int* state = State(slot, key->kind);
    if (state == nullptr || *state == kNoKey) {
        return;
    }
    const int index = static_cast<int>(slot);
    if (message == WM_KEYDOWN) {
        *state = 1;
        m_pcKeysDown[nVirtKey] = {index, key->kind};
        SendNote(true, index, key->kind);
    } else if (message == WM_KEYUP) {
        *state = 0;
        m_pcKeysDown.erase(nVirtKey);
        SendNote(false, index, key->kind);
    }
}

CKeyMap CKeyboardModel::ManualsAsMap(const std::string& name) const {
    CKeyMap map = CKeyMap::Named(name);
    for (const PcRow& row : kPcRows) {
        for (std::size_t offset = 0; offset < row.keys.size(); ++offset) {
            const long long slot =
                m_nLeftKey[static_cast<std::size_t>(row.manual)] + static_cast<long long>(offset);
            if (HoldsKey(slot, row.kind)) {
                map.Bind(XkbKeyNames::KeycodeOfJisVirtualKey(row.keys[offset]), false,
                         {NoteFromKey(static_cast<int>(slot), row.kind)});
            }
        }
    }
    return map;
}

void CKeyboardModel::OnPhysicalKey(unsigned message, unsigned nVirtKey, unsigned keycode,
                                   bool shift) {
    if (message == WM_KEYUP) {
        // The key may have gone down under another map than the one in use now.
        if (m_mappedKeysDown.contains(keycode)) {
            ReleaseMappedKey(keycode);
            return;
        }
        if (!m_keyMap.IsStandard()) {
            if (m_pcKeysDown.contains(nVirtKey)) {
                OnPcKey(message, nVirtKey);
            }
            return;
        }
    }
    if (m_keyMap.IsStandard()) {
        OnPcKey(message, nVirtKey);
    } else {
        OnMappedKey(message, keycode, shift);
    }
}

void CKeyboardModel::OnMappedKey(unsigned message, unsigned keycode, bool shift) {
    if (message != WM_KEYDOWN) {
        return;
    }
    const CKeyMap::Binding* binding = m_keyMap.Find(keycode, shift);
    if (binding == nullptr) {
        return;
    }
    // A key whose release was lost ends what it played before it plays again.
    ReleaseMappedKey(keycode);
    std::vector<int>& notes = m_mappedKeysDown[keycode];
    for (const int bound : binding->notes) {
        const int note = bound + 12 * m_nOctaveShift;
        if (note < 0 || note >= static_cast<int>(m_mappedNotes.size())) {
            continue;
        }
        notes.push_back(note);
        ++m_mappedNotes[static_cast<std::size_t>(note)];
        if (m_pView != nullptr) {
            m_pView->OnNoteOn(note, std::nullopt);
        }
    }
}

void CKeyboardModel::ReleaseMappedKey(unsigned keycode) {
    const auto held = m_mappedKeysDown.find(keycode);
    if (held == m_mappedKeysDown.end()) {
        return;
    }
    const std::vector<int> notes = std::move(held->second);
    m_mappedKeysDown.erase(held);
    for (const int note : notes) {
        int& count = m_mappedNotes[static_cast<std::size_t>(note)];
        count = std::max(0, count - 1);
        if (m_pView != nullptr) {
            m_pView->OnNoteOff(note);
        }
    }
}

void CKeyboardModel::OnLButtonDown(int x, int y) {
    if (m_nMouseKind != kNone) {
        OnLButtonUp();
    }
    const int slots = 7 * m_nOctaves;
    if (1 <= y && y <= m_nBlackHeight) {
        for (int i = 0; i < slots; ++i) {
            const int left = m_nBlackLeft - m_nWhiteWidth + 1 + i * (m_nWhiteWidth - 1);
            if (left <= x && x <= left + m_nBlackWidth &&
                m_pBlackKeys[static_cast<std::size_t>(i)] != kNoKey) {
                m_nMouseKey = i;
                m_nMouseKind = kBlack;
                break;
            }
        }
    }
    if (m_nMouseKind == kNone) {
        // Neighbouring ranges share two columns; the lower key wins them.
        for (int i = 0; i < slots; ++i) {
            const int left = i * (m_nWhiteWidth - 1);
            if (left <= x && x <= left + m_nWhiteWidth) {
                m_nMouseKey = i;
                m_nMouseKind = kWhite;
                break;
            }
        }
    }
    if (m_nMouseKind != kNone) {
        *State(m_nMouseKey, m_nMouseKind) = 1;
        SendNote(true, m_nMouseKey, m_nMouseKind, TouchVelocity(y, m_nMouseKind));
    }
}

void CKeyboardModel::OnLButtonUp() {
    if (m_nMouseKind != kNone) {
        Release({m_nMouseKey, m_nMouseKind});
    }
    m_nMouseKey = 0;
    m_nMouseKind = kNone;
}

void CKeyboardModel::ReleaseAllKeys() {
    for (const auto& [vk, key] : m_pcKeysDown) {
        Release(key);
    }
    m_pcKeysDown.clear();
    while (!m_mappedKeysDown.empty()) {
        ReleaseMappedKey(m_mappedKeysDown.begin()->first);
    }
    OnLButtonUp();
    if (m_pView != nullptr) {
        m_pView->OnAllKeysReleased();
    }
}

void CKeyboardModel::ClearMarks() {
    std::fill(m_pWhiteKeys.begin(), m_pWhiteKeys.end(), 0);
    for (int& state : m_pBlackKeys) {
        if (state != kNoKey) {
            state = 0;
        }
    }
    m_pcKeysDown.clear();
    m_mappedKeysDown.clear();
    m_mappedNotes.fill(0);
    m_nMouseKey = 0;
    m_nMouseKind = kNone;
    m_playedNotes.reset();
    m_inputNotes.reset();
}

int CKeyboardModel::TouchVelocity(int y, int kind) const {
    // The rows a click can take: a black key from row 1 (as the hit test has it), a white key
    // over the whole picture.
    const int top = kind == kBlack ? 1 : 0;
    const int bottom = kind == kBlack ? m_nBlackHeight : m_nWhiteHeight - 1;
    const int row = std::clamp(y, top, bottom);
    constexpr int kSoftest = 20;
    constexpr int kLoudest = 127;
    const int span = bottom - top;
    return kSoftest + ((kLoudest - kSoftest) * (row - top) + span / 2) / span;
}

void CKeyboardModel::MarkPlayedNote(int note, bool sounding) {
    if (note >= 0 && note < static_cast<int>(m_playedNotes.size())) {
        m_playedNotes[static_cast<std::size_t>(note)] = sounding;
    }
}

bool CKeyboardModel::IsPlayedNoteMarked(int note) const {
    return note >= 0 && note < static_cast<int>(m_playedNotes.size()) &&
           m_playedNotes[static_cast<std::size_t>(note)];
}

void CKeyboardModel::MarkNote(int note, bool down) {
    if (note >= 0 && note < static_cast<int>(m_inputNotes.size())) {
        m_inputNotes[static_cast<std::size_t>(note)] = down;
    }
}

bool CKeyboardModel::IsNoteLit(int note) const {
    if (IsPlayedNoteMarked(note)) {
        return true;
    }
    const auto index = static_cast<std::size_t>(note);
    return note >= 0 && note < static_cast<int>(m_inputNotes.size()) &&
           (m_inputNotes[index] || m_mappedNotes[index] > 0);
}

CSurface CKeyboardModel::Compose() {
    CSurface buffer(ImageWidth(), ImageHeight());
    m_keySprite.BeginBlt(&buffer);
    const int slots = 7 * m_nOctaves;
    for (int i = 0; i < slots; ++i) {
        const bool held = m_pWhiteKeys[static_cast<std::size_t>(i)] != 0;
        const int down = held || IsNoteLit(NoteFromKey(i, kWhite)) ? 1 : 0;
        m_keySprite.Blt((m_nWhiteWidth - 1) * i, 0, m_nWhiteWidth, m_nWhiteHeight,
                        m_nWhiteWidth * down, 0, SRCCOPY);
    }
    for (int i = 0; i < slots; ++i) {
        int state = m_pBlackKeys[static_cast<std::size_t>(i)];
        if (state != kNoKey) {
            if (IsNoteLit(NoteFromKey(i, kBlack))) {
                state = 1;
            }
            m_keySprite.Blt((m_nWhiteWidth - 1) * (i - 1) + m_nBlackLeft, 0, m_nBlackWidth,
                            m_nBlackHeight, 2 * m_nWhiteWidth + m_nBlackWidth * state, 0, SRCCOPY);
        }
    }
    m_keySprite.EndBlt();
    DrawSplitMark(buffer);
    DrawNoteNames(buffer);
    if (m_bShowPcKeys) {
        DrawPcKeyLegends(buffer);
    }
    return buffer;
}

void CKeyboardModel::DrawPcKeyLegends(CSurface& buffer) const {
    // One legend a key, of the PC key that plays it.
    std::vector<SlotKey> white(m_pWhiteKeys.size());
    std::vector<SlotKey> black(m_pBlackKeys.size());
    const auto place = [&](long long slot, int kind, SlotKey key) {
        if (HoldsKey(slot, kind)) {
            (kind == kBlack ? black : white)[static_cast<std::size_t>(slot)] = key;
        }
    };
    if (m_keyMap.IsStandard()) {
        // The upper manual's rows come last, so a slot that both manuals play shows the upper
        // one's key.
        for (const PcRow& row : kPcRows) {
            for (std::size_t offset = 0; offset < row.keys.size(); ++offset) {
                place(FirstSlot(row.manual) + static_cast<long long>(offset), row.kind,
                      {row.keys[offset], false});
            }
        }
    } else {
        // A chord on its lowest note; the plain layer after the Shift one, so that a key both
        // play shows the plain one's key.
        for (const bool shiftLayer : {true, false}) {
            for (const CKeyMap::Binding& binding : m_keyMap.Bindings()) {
                if (binding.shift != shiftLayer) {
                    continue;
                }
                if (const std::optional<Slot> slot =
                        SlotOfNote(binding.notes.front() + 12 * m_nOctaveShift)) {
                    place(slot->index, slot->kind,
                          {XkbKeyNames::JisVirtualKeyOf(binding.keycode), binding.shift});
                }
            }
        }
    }
    DrawSlotLegends(buffer, white, black);
}

void CKeyboardModel::DrawSlotLegends(CSurface& buffer, const std::vector<SlotKey>& white,
                                     const std::vector<SlotKey>& black) const {
    // Low on the white keys, below the black ones; high on the black keys: clear of the marks.
    const auto draw = [&](int left, int keyWidth, int top, const SlotKey& key, uint32_t ink) {
        if (key.vk == 0) {
            return;
        }
        const int rows = DrawLegend(buffer, left, keyWidth, top, m_legends.Legend(key.vk), ink);
        if (key.shift && rows > 0) {
            const int x = left + (keyWidth - kShiftMarkWidth) / 2;
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < kShiftMarkWidth; ++col) {
                    if (kShiftMark[row][col] == '#') {
                        buffer.Fill(x + col, top + rows + 1 + row, 1, 1, ink);
                    }
                }
            }
        }
    };
    for (std::size_t i = 0; i < white.size(); ++i) {
        draw((m_nWhiteWidth - 1) * static_cast<int>(i), m_nWhiteWidth, WhiteLegendTop(), white[i],
             CSurface::kBlack);
    }
    for (std::size_t i = 0; i < black.size(); ++i) {
        draw((m_nWhiteWidth - 1) * (static_cast<int>(i) - 1) + m_nBlackLeft, m_nBlackWidth,
             BlackLegendTop(), black[i], CSurface::kWhite);
    }
}

int CKeyboardModel::DrawLegend(CSurface& buffer, int left, int keyWidth, int top,
                               std::string_view text, uint32_t ink) const {
    if (text.empty()) {
        return 0;
    }
    if (const LegendRows* glyph = LegendGlyph(text)) {
        DrawLegendGlyph(buffer, left + (keyWidth - kLegendWidth) / 2, top, *glyph, ink);
        return kLegendHeight;
    }
    if (m_pRasterizer == nullptr) {
        return 0;
    }
    const LegendInk legend = m_pRasterizer->Rasterize(text);
    // Inside the key's frame on a white key, across the whole of a black one; cut, not scaled,
    // so that every pixel stays the font's.
    const int frame = keyWidth == m_nWhiteWidth ? 1 : 0;
    const int width = std::min(legend.width, keyWidth - 2 * frame);
    const int height = std::min(legend.height, kMaxFontLegendHeight);
    const int x = left + (keyWidth - width) / 2;
    for (int y = 0; y < height; ++y) {
        for (int col = 0; col < width; ++col) {
            if (legend.At(col, y)) {
                buffer.Fill(x + col, top + y, 1, 1, ink);
            }
        }
    }
    return height;
}

void CKeyboardModel::DrawNoteNames(CSurface& buffer) const {
    if (m_noteNames == NoteNameStyle::kNone) {
        return;
    }
    const auto draw = [&](int left, int keyWidth, int top, int note, uint32_t ink) {
        const std::string name = NoteName(note, m_noteNames);
        const int width = NoteNameWidth(name);
        // A name wider than the key is left out rather than run into its neighbours.
        const int room = keyWidth == m_nWhiteWidth ? keyWidth - 2 : keyWidth;
        if (width > 0 && width <= room) {
            DrawNoteName(buffer, left + (keyWidth - width) / 2, top, name, ink);
        }
    };
    for (std::size_t i = 0; i < m_pWhiteKeys.size(); ++i) {
        const int slot = static_cast<int>(i);
        draw((m_nWhiteWidth - 1) * slot, m_nWhiteWidth, m_nBlackHeight + 1,
             NoteFromKey(slot, kWhite), CSurface::kBlack);
    }
    if (!NamesBlackKeys(m_noteNames)) {
        return;
    }
    for (std::size_t i = 0; i < m_pBlackKeys.size(); ++i) {
        const int slot = static_cast<int>(i);
        if (m_pBlackKeys[i] != kNoKey) {
            draw((m_nWhiteWidth - 1) * (slot - 1) + m_nBlackLeft, m_nBlackWidth, 2,
                 NoteFromKey(slot, kBlack), CSurface::kWhite);
        }
    }
}

void CKeyboardModel::DrawSplitMark(CSurface& buffer) const {
    const std::optional<Slot> slot = m_splitKey ? SlotOfNote(*m_splitKey) : std::nullopt;
    if (!slot || !HoldsKey(slot->index, slot->kind)) {
        return;
    }
    // Two rows inside the key's outline, below the mark of a key down, so both show at once.
    constexpr int kRows = 2;
    const int index = static_cast<int>(slot->index);
    if (slot->kind == kWhite) {
        buffer.Fill((m_nWhiteWidth - 1) * index + 1, m_nWhiteHeight - 1 - kRows, m_nWhiteWidth - 2,
                    kRows, kSplitMarkBlue);
    } else {
        buffer.Fill((m_nWhiteWidth - 1) * (index - 1) + m_nBlackLeft + 1, m_nBlackHeight - kRows,
                    m_nBlackWidth - 2, kRows, kSplitMarkBlue);
    }
}

int CKeyboardModel::WhiteLegendTop() const {
    // Below the name, one row between them.
    return m_noteNames == NoteNameStyle::kNone ? m_nBlackHeight + 2
                                               : m_nBlackHeight + 1 + kNoteNameHeight + 1;
}

int CKeyboardModel::BlackLegendTop() const {
    return NamesBlackKeys(m_noteNames) ? 2 + kNoteNameHeight + 1 : 3;
}

long long CKeyboardModel::FirstSlot(int manual) const {
    // A base from a hand-edited file may be any int: add in a wider type.
    return static_cast<long long>(m_nLeftKey[static_cast<std::size_t>(manual)]) +
           7LL * m_nOctaveShift;
}

int* CKeyboardModel::State(long long slot, int kind) {
    std::vector<int>& states = kind == kBlack ? m_pBlackKeys : m_pWhiteKeys;
    if (slot < 0 || slot >= static_cast<long long>(states.size())) {
        return nullptr;
    }
    return &states[static_cast<std::size_t>(slot)];
}

bool CKeyboardModel::HoldsKey(long long slot, int kind) const {
    const std::vector<int>& states = kind == kBlack ? m_pBlackKeys : m_pWhiteKeys;
    return slot >= 0 && slot < static_cast<long long>(states.size()) &&
           states[static_cast<std::size_t>(slot)] != kNoKey;
}

void CKeyboardModel::Release(const HeldKey& key) {
    // The arrays may have been rebuilt since the key went down; its note still sounds.
    int* state = State(key.slot, key.kind);
    if (state != nullptr && *state != kNoKey) {
        *state = 0;
    }
    SendNote(false, key.slot, key.kind);
}

void CKeyboardModel::SendNote(bool on, int slot, int kind, std::optional<int> touchVelocity) {
    if (m_pView == nullptr) {
        return;
    }
    const int note = NoteFromKey(slot, kind);
    if (on) {
        m_pView->OnNoteOn(note, touchVelocity);
    } else {
        m_pView->OnNoteOff(note);
    }
}
