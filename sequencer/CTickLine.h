#pragma once

#include <cstdint>

/// The time line of a recording or playback in ticks, counted from its start at a rate of the
/// settings. A change of rate re-anchors the line where it stands, so positions stay continuous
/// and truncation never accumulates.
class CTickLine {
public:
    /// Position 0 at counter `now`.
    void Start(int64_t now, int64_t frequency, int ticksPerSecond, bool halved);
    /// Re-anchors at `now` if the rate differs from the current one. `halved` halves the ticks
    /// (double-speed recording).
    void SetRate(int64_t now, int ticksPerSecond, bool halved);
    /// Whole ticks at counter `now`; a counter before the anchor gives the anchor's position.
    uint64_t Position(int64_t now) const;
    /// The first counter at which the position reaches `tick`; the largest counter when the
    /// line stands still.
    int64_t DueCounter(uint64_t tick) const;

private:
    int64_t m_liRef = 0;
    int64_t m_liFrequency = 1;
    uint64_t m_nOffset = 0;
    int m_nTicksPerSecond = 0;
    bool m_bHalved = false;
};
