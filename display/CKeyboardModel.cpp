#include "display/CKeyboardModel.h"

#include "display/INoteSink.h"
#include "display/KeyPictures.h"
#include "display/VirtualKeys.h"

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

bool HoldsBlackKey(int slot) {
    const int r = slot % 7;
    return r == 1 || r == 2 || r == 4 || r == 5 || r == 6;
}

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

int CKeyboardModel::NoteFromKey(int index, int kind) const {
    static constexpr int kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
    // Floor division, so that the formula holds on both sides of slot 0.
    const int octave = index >= 0 ? index / 7 : (index - 6) / 7;
    const int white = 24 + 12 * octave + kSteps[index - 7 * octave];
    return kind == kBlack ? white - 1 : white;
}

void CKeyboardModel::OnPcKey(unsigned message, unsigned nVirtKey) {
    const std::optional<PcKey> key = FindPcKey(nVirtKey);
    if (!key) {
        return;
    }
    // A base from a hand-edited file may be any int: add in a wider type.
    const long long slot =
        static_cast<long long>(m_nLeftKey[static_cast<std::size_t>(key->manual)]) + key->offset;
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
        SendNote(true, m_nMouseKey, m_nMouseKind);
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
    OnLButtonUp();
}

void CKeyboardModel::MarkNote(int note, bool down) {
    static constexpr int kSlotOfStep[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    static constexpr bool kBlackStep[12] = {false, true,  false, true,  false, false,
                                            true,  false, true,  false, true,  false};
    if (note < 24) {
        return;
    }
    const int step = (note - 24) % 12;
    // A black key shares the slot index of the white key to its right.
    const long long slot = 7LL * ((note - 24) / 12) + kSlotOfStep[step];
    int* state = State(slot, kBlackStep[step] ? kBlack : kWhite);
    if (state != nullptr && *state != kNoKey) {
        *state = down ? 1 : 0;
    }
}

CSurface CKeyboardModel::Compose() {
    CSurface buffer(ImageWidth(), ImageHeight());
    m_keySprite.BeginBlt(&buffer);
    const int slots = 7 * m_nOctaves;
    for (int i = 0; i < slots; ++i) {
        const int down = m_pWhiteKeys[static_cast<std::size_t>(i)] != 0 ? 1 : 0;
        m_keySprite.Blt((m_nWhiteWidth - 1) * i, 0, m_nWhiteWidth, m_nWhiteHeight,
                        m_nWhiteWidth * down, 0, SRCCOPY);
    }
    for (int i = 0; i < slots; ++i) {
        const int state = m_pBlackKeys[static_cast<std::size_t>(i)];
        if (state != kNoKey) {
            m_keySprite.Blt((m_nWhiteWidth - 1) * (i - 1) + m_nBlackLeft, 0, m_nBlackWidth,
                            m_nBlackHeight, 2 * m_nWhiteWidth + m_nBlackWidth * state, 0, SRCCOPY);
        }
    }
    m_keySprite.EndBlt();
    return buffer;
}

int* CKeyboardModel::State(long long slot, int kind) {
    std::vector<int>& states = kind == kBlack ? m_pBlackKeys : m_pWhiteKeys;
    if (slot < 0 || slot >= static_cast<long long>(states.size())) {
        return nullptr;
    }
    return &states[static_cast<std::size_t>(slot)];
}

void CKeyboardModel::Release(const HeldKey& key) {
    // The arrays may have been rebuilt since the key went down; its note still sounds.
    int* state = State(key.slot, key.kind);
    if (state != nullptr && *state != kNoKey) {
        *state = 0;
    }
    SendNote(false, key.slot, key.kind);
}

void CKeyboardModel::SendNote(bool on, int slot, int kind) {
    if (m_pView == nullptr) {
        return;
    }
    const int note = NoteFromKey(slot, kind);
    if (on) {
        m_pView->OnNoteOn(note);
    } else {
        m_pView->OnNoteOff(note);
    }
}
