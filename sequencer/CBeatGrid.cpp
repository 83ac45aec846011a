/*
 * Converts beat indexes to clock counters and back, all relative to the anchor, frequency and
 * tempo that Start sets.
 */
#include "sequencer/CBeatGrid.h"

#include "sequencer/MulDiv.h"

#include <limits>

void CBeatGrid::Start(int64_t now, int64_t frequency, int tempo) {
    m_liBeatRef = now;
    m_liFrequency = frequency;
    m_nTempo = tempo;
    m_nIndex = 0;
}

void CBeatGrid::SetTempo(int tempo) {
    if (tempo == m_nTempo) {
        return;
    }
    // Needs the old tempo, so it comes before the assignment below.
    m_liBeatRef = BeatCounter(m_nIndex);
    m_nTempo = tempo;
    m_nIndex = 0;
}

int64_t CBeatGrid::BeatCounter(uint64_t index) const {
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    // The period is 60 / tempo seconds; rounding each beat up on its own keeps the grid exact.
    const int64_t elapsed = MulDivCeil(static_cast<int64_t>(index), 60 * m_liFrequency, m_nTempo);
    return elapsed > kNever - m_liBeatRef ? kNever : m_liBeatRef + elapsed;
}

uint64_t CBeatGrid::CatchUp(int64_t now) {
    if (now < NextDue()) {
        return 0;
    }
    // With frequency 1000 and tempo 120, 2000 counts past the anchor make beat 4; from index 1
    // that returns 3.
    const auto last =
        static_cast<uint64_t>(MulDiv(now - m_liBeatRef, m_nTempo, 60 * m_liFrequency));
    const uint64_t passed = last - m_nIndex;
    m_nIndex = last;
    return passed;
}
