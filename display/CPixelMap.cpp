/*
 * Scales positions between two line lengths, multiplying in long long to avoid overflow.
 */
#include "display/CPixelMap.h"

#include <algorithm>

CPixelMap::CPixelMap(int source, int target)
    : m_nSource(std::max(source, 1)), m_nTarget(std::max(target, 1)) {}

int CPixelMap::Start(int s) const {
    return static_cast<int>(static_cast<long long>(s) * m_nTarget / m_nSource);
}

// For 3 pixels onto 7, Start(1) is 2 and SourceOf(2) is 1.
int CPixelMap::SourceOf(int t) const {
    const int clamped = std::clamp(t, 0, m_nTarget - 1);
    // The largest s whose Start is at most t.
    return static_cast<int>((static_cast<long long>(clamped + 1) * m_nSource - 1) / m_nTarget);
}
