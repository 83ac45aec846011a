#pragma once

#include <cstdint>

/// The beats of a recording or playback: whole periods of the tempo from an anchor, so loop
/// latency never shifts later beats. A change of tempo re-anchors the grid at its last beat.
class CBeatGrid {
public:
    /// Beat 0 at counter `now`; the first beat to report is one period later.
    void Start(int64_t now, int64_t frequency, int tempo);
    /// Re-anchors at the last beat if `tempo` (beats per minute, at least 1) differs.
    void SetTempo(int tempo);
    /// Counter of beat `index` counted from the anchor.
    int64_t BeatCounter(uint64_t index) const;
    /// Counter of the next beat.
    int64_t NextDue() const { return BeatCounter(m_nIndex + 1); }
    /// Index of the last beat reported, counted from the anchor.
    uint64_t GetIndex() const { return m_nIndex; }
    /// Moves past every beat whose time has come by `now` and returns how many there were.
    uint64_t CatchUp(int64_t now);

private:
    int64_t m_liBeatRef = 0;
    int64_t m_liFrequency = 1;
    int m_nTempo = 1;
    uint64_t m_nIndex = 0;
};
