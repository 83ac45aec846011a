/*
 * Keeps a set of bits for each channel, one bit per source, and reports only the changes between
 * no holder and some holder. A channel outside 1 to 16 changes nothing and gives false.
 */
#include "sequencer/CSustainPedals.h"

namespace {

bool IsChannel(int channel) {
    return channel >= 1 && channel <= 16;
}

std::size_t Index(int channel) {
    return static_cast<std::size_t>(channel - 1);
}

std::size_t Bit(CSustainPedals::Source source) {
    return static_cast<std::size_t>(source);
}

} // namespace

bool CSustainPedals::Press(int channel, Source source) {
    if (!IsChannel(channel)) {
        return false;
    }
    std::bitset<kSources>& holders = m_holders[Index(channel)];
    const bool wasUp = holders.none();
    holders.set(Bit(source));
    return wasUp;
}

bool CSustainPedals::Release(int channel, Source source) {
    // A release by a source that does not hold the pedal changes nothing, so it gives false even
    // when the pedal is already up.
    if (!Holds(channel, source)) {
        return false;
    }
    std::bitset<kSources>& holders = m_holders[Index(channel)];
    holders.reset(Bit(source));
    return holders.none();
}

bool CSustainPedals::Holds(int channel, Source source) const {
    return IsChannel(channel) && m_holders[Index(channel)].test(Bit(source));
}

std::bitset<16> CSustainPedals::Down() const {
    std::bitset<16> down;
    for (std::size_t i = 0; i < m_holders.size(); ++i) {
        down[i] = m_holders[i].any();
    }
    return down;
}
