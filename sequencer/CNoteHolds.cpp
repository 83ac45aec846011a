/*
 * Keeps two counts for each channel and note, the live holds and those a silence has ended; a
 * release uses up a live hold first.
 */
#include "sequencer/CNoteHolds.h"

void CNoteHolds::Press(int channel, int note) {
    uint8_t& holds =
        m_holds[static_cast<std::size_t>(channel & 0x0F)][static_cast<std::size_t>(note & 0x7F)];
    if (holds < 255) {
        ++holds;
        // Rises only with a counted hold, so the total stays the sum of the table.
        ++m_nSounding;
    }
}

CNoteHolds::Release CNoteHolds::Lift(int channel, int note) {
    const auto c = static_cast<std::size_t>(channel & 0x0F);
    const auto n = static_cast<std::size_t>(note & 0x7F);
    if (m_holds[c][n] > 0) {
        --m_holds[c][n];
        --m_nSounding;
        return Release::kEndsHold;
    }
    if (m_silenced[c][n] > 0) {
        --m_silenced[c][n];
        return Release::kAlreadyEnded;
    }
    return Release::kUnheld;
}

void CNoteHolds::Clear() {
    m_holds = {};
    m_silenced = {};
    m_nSounding = 0;
}
