/*
 * Turns a played note into one or two note-ons. The settings are read afresh at each call, so a
 * change of mode, split key or channel applies from the next note. Resolve picks the channels, and
 * On adds the key shift and velocity of each.
 */
#include "sequencer/CNoteRouting.h"

#include "settings/CSettings.h"

#include <algorithm>

namespace {

constexpr int kDefaultSplitKey = 60;
constexpr int kDefaultSecondChannel = 2;

} // namespace

CNoteRouting::Mode CNoteRouting::GetMode() const {
    switch (m_settings.SplitMode) {
    case static_cast<int>(Mode::Split):
        return Mode::Split;
    case static_cast<int>(Mode::Layer):
        return Mode::Layer;
    default:
        return Mode::None;
    }
}

int CNoteRouting::SplitKey() const {
    const int key = m_settings.SplitKey;
    return key >= 0 && key <= 127 ? key : kDefaultSplitKey;
}

int CNoteRouting::SecondChannel() const {
    const int channel = m_settings.SplitChannel;
    return channel >= 1 && channel <= 16 ? channel : kDefaultSecondChannel;
}

int CNoteRouting::CurrentChannel() const {
    // The setting counts channels from 0 and the routing from 1: a stored 0 gives channel 1, and
    // 20 is clamped to 15 and gives 16.
    return std::clamp(static_cast<int>(m_settings.curChannel), 0, 15) + 1;
}

std::optional<int> CNoteRouting::MarkedKey() const {
    return GetMode() == Mode::Split ? std::optional<int>(SplitKey()) : std::nullopt;
}

CNoteRouting::Destination CNoteRouting::On(int channel, int note,
                                           std::optional<int> playedVelocity) const {
    const ChannelParams& params = m_settings.channels[static_cast<std::size_t>(channel - 1)];
    return {channel, note + params.keyShift, playedVelocity.value_or(params.velocity)};
}

CNoteRouting::Route CNoteRouting::Resolve(int note, std::optional<int> playedVelocity) const {
    Route route;
    const int current = CurrentChannel();
    const int second = SecondChannel();
    const Mode mode = GetMode();
    const bool toSecond = mode == Mode::Layer || (mode == Mode::Split && note < SplitKey());
    // When both parts of a split share one channel, the lower notes reach it through the last test
    // here, since the second destination is refused for an equal channel. With split key 60,
    // current channel 1 and second channel 2, note 59 goes to channel 2 alone and note 60 to
    // channel 1 alone.
    const bool toCurrent = mode != Mode::Split || note >= SplitKey() || second == current;
    if (toCurrent) {
        route.destinations[static_cast<std::size_t>(route.count++)] =
            On(current, note, playedVelocity);
    }
    if (toSecond && second != current) {
        route.destinations[static_cast<std::size_t>(route.count++)] =
            On(second, note, playedVelocity);
    }
    return route;
}

std::bitset<16> CNoteRouting::Channels() const {
    std::bitset<16> channels;
    channels.set(static_cast<std::size_t>(CurrentChannel() - 1));
    if (GetMode() != Mode::None) {
        channels.set(static_cast<std::size_t>(SecondChannel() - 1));
    }
    return channels;
}
