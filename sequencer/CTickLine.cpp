/*
 * Converts clock counters to ticks and back along a line held as an anchor counter, the ticks
 * reached there and a rate. Start has to run first, since it alone sets the frequency; SetRate
 * then moves the anchor with the help of Position.
 */
#include "sequencer/CTickLine.h"

#include "sequencer/MulDiv.h"

#include <limits>

void CTickLine::Start(int64_t now, int64_t frequency, int ticksPerSecond, bool halved) {
    m_liRef = now;
    m_liFrequency = frequency;
    m_nOffset = 0;
    m_nTicksPerSecond = ticksPerSecond;
    m_bHalved = halved;
}

void CTickLine::SetRate(int64_t now, int ticksPerSecond, bool halved) {
    if (ticksPerSecond == m_nTicksPerSecond && halved == m_bHalved) {
        return;
    }
    // Read with the old anchor and rate, so it must come before the assignments below.
    m_nOffset = Position(now);
    m_liRef = now > m_liRef ? now : m_liRef;
    m_nTicksPerSecond = ticksPerSecond;
    m_bHalved = halved;
}

uint64_t CTickLine::Position(int64_t now) const {
    const int64_t elapsed = now > m_liRef ? now - m_liRef : 0;
    const auto ticks = static_cast<uint64_t>(MulDiv(elapsed, m_nTicksPerSecond, m_liFrequency));
    return m_nOffset + (m_bHalved ? ticks >> 1 : ticks);
}

int64_t CTickLine::DueCounter(uint64_t tick) const {
    if (tick <= m_nOffset) {
        return m_liRef;
    }
    constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    // Positions beyond 2^61 ticks lie centuries ahead at any rate.
    const uint64_t ahead = tick - m_nOffset;
    if (m_nTicksPerSecond <= 0 || ahead > (uint64_t{1} << 61)) {
        return kNever;
    }
    const auto ticks = static_cast<int64_t>(m_bHalved ? ahead << 1 : ahead);
    // Rounded up because Position rounds down: at 1000 counts and 480 ticks per second, tick 1 is
    // due 3 counts after the anchor, where 2 would still read 0.
    const int64_t elapsed = MulDivCeil(ticks, m_liFrequency, m_nTicksPerSecond);
    return elapsed > kNever - m_liRef ? kNever : m_liRef + elapsed;
}
