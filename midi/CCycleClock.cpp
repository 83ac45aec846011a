/*
 * Smooths jittery callback times into a steady grid of cycle starts.
 */
#include "midi/CCycleClock.h"

int64_t CCycleClock::Start(int64_t now, int64_t periodNs) {
    const int64_t predicted = m_nStart + periodNs;
    const int64_t late = now - predicted;
    if (!m_bStarted || late < 0 || late >= periodNs) {
        m_nStart = now;
        m_bStarted = true;
    } else {
        // With period 1000, last start 0 and now 1080, late is 80 and the start 1010.
        m_nStart = predicted + late / 8;
    }
    return m_nStart;
}
