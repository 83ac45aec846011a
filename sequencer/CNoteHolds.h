#pragma once

#include <array>
#include <cstdint>

/// The notes sounding on each channel, counted per hold: a note held by the mouse and a key, or
/// by keys of both manuals, still sounds after its first release. A channel silenced (all sound
/// off) ends its holds at once; as many later releases of each of those notes belong to the
/// ended holds and end nothing.
///
/// Channels are 0 to 15 and notes 0 to 127; other bits are masked off.
class CNoteHolds {
public:
    enum class Release {
        /// The release ends one hold of its note.
        kEndsHold,
        /// Nothing holds the note: it began before the holds were counted.
        kUnheld,
        /// The release belongs to a hold that a silence of its channel has ended.
        kAlreadyEnded,
    };

    /// One more hold of the note; at most 255 are counted.
    void Press(int channel, int note);
    Release Lift(int channel, int note);
    /// Ends every hold on `channel`, calling `ended(note)` once per hold, from the lowest note.
    template <typename Ended> void Silence(int channel, Ended&& ended) {
        const auto index = static_cast<std::size_t>(channel & 0x0F);
        for (std::size_t note = 0; note < m_holds[index].size(); ++note) {
            uint8_t& holds = m_holds[index][note];
            uint8_t& silenced = m_silenced[index][note];
            for (; holds > 0; --holds) {
                --m_nSounding;
                silenced = static_cast<uint8_t>(silenced < 255 ? silenced + 1 : 255);
                ended(static_cast<int>(note));
            }
        }
    }
    /// Calls `held(channel, note)` once for each hold, channel by channel from the lowest note.
    template <typename Held> void ForEachHold(Held&& held) const {
        for (std::size_t channel = 0; channel < m_holds.size(); ++channel) {
            for (std::size_t note = 0; note < m_holds[channel].size(); ++note) {
                for (int hold = 0; hold < m_holds[channel][note]; ++hold) {
                    held(static_cast<int>(channel), static_cast<int>(note));
                }
            }
        }
    }
    /// Holds of all notes together.
    int Sounding() const { return m_nSounding; }
    void Clear();

private:
    std::array<std::array<uint8_t, 128>, 16> m_holds{};
    std::array<std::array<uint8_t, 128>, 16> m_silenced{};
    int m_nSounding = 0;
};
