/*
 * A set insertion that adds nothing marks the press as a repeat.
 */
#include "display/CKeysDown.h"

bool CKeysDown::Press(std::uint32_t key) {
    return m_keys.insert(key).second;
}

void CKeysDown::Release(std::uint32_t key) {
    m_keys.erase(key);
}

void CKeysDown::Clear() {
    m_keys.clear();
}
