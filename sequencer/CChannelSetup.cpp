/*
 * Emits the set-up in two passes over the sixteen channels, settings first and held pedals second,
 * through the caller's callback.
 */
#include "sequencer/CChannelSetup.h"

#include "midi/MidiNumbers.h"

using namespace MidiNumbers;

void CChannelSetup::ForEach(const std::array<ChannelParams, 16>& channels,
                            const std::bitset<16>& pedalsDown,
                            const std::function<void(int, int, int)>& append) {
    for (int n = 0; n < 16; ++n) {
        const ChannelParams& channel = channels[static_cast<std::size_t>(n)];
        // Programs count from 1 in the settings but from 0 on the wire, so 1 goes out as 0.
        append(kProgramChange + n, channel.program - 1, 0);
        append(kControlChange + n, kBankMsb, channel.bankMsb);
        append(kControlChange + n, kBankLsb, channel.bankLsb);
        append(kControlChange + n, kVolume, channel.volume);
        append(kControlChange + n, kPan, channel.pan);
        append(kControlChange + n, kReverb, channel.reverb);
        append(kControlChange + n, kChorus, channel.chorus);
        // Low seven bits first: a bend of 8192 goes out as 0 and 64.
        append(kPitchBend + n, channel.pitchBend & 0x7F, (channel.pitchBend >> 7) & 0x7F);
    }
    for (int n = 0; n < 16; ++n) {
        if (pedalsDown[static_cast<std::size_t>(n)]) {
            append(kControlChange + n, kSustain, 127);
        }
    }
}
