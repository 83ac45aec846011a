#pragma once

#include <cstdint>

/// When an audio or MIDI cycle began on the steady clock, told from when its callback ran. A
/// callback now and then runs late, as the scheduler pleases, while the cycles keep their pace:
/// the start stays on the grid of periods and moves only an eighth of the way towards a late
/// callback. A callback that comes before the grid, or a period or more after it, sets the
/// grid anew, so the start is never later than the callback nor a period before it.
class CCycleClock {
public:
    /// The start of the cycle whose callback runs at `now`, `periodNs` after the last one began.
    int64_t Start(int64_t now, int64_t periodNs);

private:
    int64_t m_nStart = 0;
    bool m_bStarted = false;
};
