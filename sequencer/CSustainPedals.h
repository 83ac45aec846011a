#pragma once

#include <array>
#include <bitset>

/// The sustain pedal of each channel as its sources hold it: the space bar and the MIDI input
/// press and lift it each on their own, and a channel's pedal is down while any of them holds
/// it. The device is to get the pedal down when its first source presses it and up when its
/// last lets go.
class CSustainPedals {
public:
    enum class Source { SpaceBar, MidiInput };

    /// True when the channel's (1 to 16) pedal goes down with this press: no source held it.
    bool Press(int channel, Source source);
    /// True when the channel's pedal comes up with this release: it was the last source.
    bool Release(int channel, Source source);
    bool Holds(int channel, Source source) const;
    /// The channels (bit 0 is channel 1) whose pedal is down.
    std::bitset<16> Down() const;
    /// Every pedal up, whoever held it.
    void Clear() { m_holders = {}; }

private:
    static constexpr std::size_t kSources = 2;

    std::array<std::bitset<kSources>, 16> m_holders{};
};
