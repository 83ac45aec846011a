#pragma once

#include "settings/CSettings.h"

#include <array>
#include <bitset>
#include <functional>

/// The set-up block that begins a take, so that it plays alike whatever the device was set to:
/// each channel's program, bank, volume, pan, reverb, chorus and pitch bend, then the sustain
/// pedal down on each channel where it is down.
class CChannelSetup {
public:
    /// Hands each message of the block, in order, to `append` as status, data 1 and data 2.
    static void ForEach(const std::array<ChannelParams, 16>& channels,
                        const std::bitset<16>& pedalsDown,
                        const std::function<void(int status, int data1, int data2)>& append);
};
