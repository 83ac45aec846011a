#pragma once

#include <array>
#include <bitset>
#include <optional>

class CSettings;

/// Where a played note goes: the current channel, the second channel of a split or a layer, or
/// both, each with its own key shift and velocity. The mouse, the PC keys and the MIDI input
/// all ask here, so the three play alike.
///
/// The split compares the note as played, before any channel's key shift: the split key is a
/// place on the keyboard, and the octave shift of the PC keys moves them across it like a hand.
/// Out-of-range values read from the settings fall back to their defaults.
class CNoteRouting {
public:
    enum class Mode { None = 0, Split = 1, Layer = 2 };

    /// One note-on to send: the channel (1 to 16), the note number after that channel's key
    /// shift, which may fall outside 0 to 127, and the velocity.
    struct Destination {
        int channel;
        int key;
        int velocity;
    };

    /// At most two destinations, never two on the same channel.
    struct Route {
        std::array<Destination, 2> destinations{};
        int count = 0;

        const Destination* begin() const { return destinations.data(); }
        const Destination* end() const { return destinations.data() + count; }
    };

    explicit CNoteRouting(const CSettings& settings) : m_settings(settings) {}

    Mode GetMode() const;
    /// The first note of the split's upper part.
    int SplitKey() const;
    /// The second channel, 1 to 16.
    int SecondChannel() const;
    /// The current channel, 1 to 16.
    int CurrentChannel() const;
    /// The key the keyboard marks: the split key while split, none otherwise.
    std::optional<int> MarkedKey() const;

    /// Where `note` goes. `playedVelocity`, when given (a touch, the MIDI input), replaces the
    /// velocity of every channel it goes to.
    Route Resolve(int note, std::optional<int> playedVelocity) const;
    /// Every channel a note may go to now: the current one, and the second one while split or
    /// layered.
    std::bitset<16> Channels() const;

private:
    Destination On(int channel, int note, std::optional<int> playedVelocity) const;

    const CSettings& m_settings;
};
