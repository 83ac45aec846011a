/*
 * Checks how a played note is spread over channels. Each table row sets the mode, split key and
 * second channel, and the parameterised test compares the destinations that the routing resolves,
 * as channel, key and velocity, with the row's list. A separate test watches the set of channels
 * while the settings change under one routing object. Mode 0 plays the current channel alone, 1
 * splits at a key and 2 layers both channels.
 */
#include "sequencer/CNoteRouting.h"
#include "settings/CSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Sent = std::tuple<int, int, int>; // channel, key, velocity

struct RouteCase {
    const char* name;
    int mode;
    int splitKey;
    // Counts from 1; 0 and 17 lie outside 1 to 16 and are expected to act as channel 2.
    int secondChannel;
    int note;
    std::optional<int> played;
    std::vector<Sent> sent;
};

// The current channel is 1 (velocity 100, shift 0); channel 2 plays at 70 an octave down,
// channel 5 at 40 a fifth up.
const RouteCase kRouteCases[] = {
    {"NoneIgnoresTheSplitKey", 0, 60, 2, 40, std::nullopt, {{1, 40, 100}}},
    {"SplitKeyMinusOneGoesToTheSecondChannel", 1, 60, 2, 59, std::nullopt, {{2, 47, 70}}},
    {"SplitKeyItselfStaysOnTheCurrentChannel", 1, 60, 2, 60, std::nullopt, {{1, 60, 100}}},
    {"SplitComparesTheNoteBeforeTheKeyShift", 1, 60, 5, 58, std::nullopt, {{5, 65, 40}}},
    {"LayerPlaysBothWithTheirOwnShiftAndVelocity",
     2,
     60,
     2,
     64,
     std::nullopt,
     {{1, 64, 100}, {2, 52, 70}}},
    {"LayerOnTheCurrentChannelPlaysOnce", 2, 60, 1, 64, std::nullopt, {{1, 64, 100}}},
    {"SplitOnTheCurrentChannelPlaysEverythingThere", 1, 60, 1, 30, std::nullopt, {{1, 30, 100}}},
    {"PlayedVelocityReplacesBothChannels", 2, 60, 2, 64, 33, {{1, 64, 33}, {2, 52, 33}}},
    {"ModeOutOfRangeIsNone", 3, 60, 2, 40, std::nullopt, {{1, 40, 100}}},
    {"SplitKeyOutOfRangeIsC4", 1, 200, 2, 59, std::nullopt, {{2, 47, 70}}},
    {"SplitKeyOutOfRangeIsC4Above", 1, -1, 2, 60, std::nullopt, {{1, 60, 100}}},
    {"SecondChannelOutOfRangeIsTwo", 2, 60, 17, 64, std::nullopt, {{1, 64, 100}, {2, 52, 70}}},
    {"SecondChannelZeroIsTwo", 1, 60, 0, 50, std::nullopt, {{2, 38, 70}}},
};

class NoteRoutingTest : public ::testing::TestWithParam<RouteCase> {
protected:
    // The channels array counts from 0, so index 1 is channel 2 and index 4 is channel 5. Note 58
    // split to channel 5 thus comes out as key 65 (58 + 7) at velocity 40.
    NoteRoutingTest() : settings(std::filesystem::current_path().string() + "/no-such-folder") {
        settings.channels[1].velocity = 70;
        settings.channels[1].keyShift = -12;
        settings.channels[4].velocity = 40;
        settings.channels[4].keyShift = 7;
    }

    CSettings settings;
};

TEST_P(NoteRoutingTest, SendsEachNoteWhereTheModeSaysWithItsChannelsShiftAndVelocity) {
    const RouteCase& c = GetParam();
    settings.SplitMode = c.mode;
    settings.SplitKey = c.splitKey;
    settings.SplitChannel = c.secondChannel;
    std::vector<Sent> sent;
    for (const CNoteRouting::Destination& d : CNoteRouting(settings).Resolve(c.note, c.played)) {
        sent.emplace_back(d.channel, d.key, d.velocity);
    }
    // Order counts: in a layer the current channel's note comes before the second channel's.
    EXPECT_EQ(sent, c.sent);
}

std::string CaseName(const ::testing::TestParamInfo<RouteCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteRoutingTest, ::testing::ValuesIn(kRouteCases), CaseName);

TEST(NoteRoutingChannelsTest, AreTheCurrentOneAndTheSecondOneOnlyWhileSplitOrLayered) {
    CSettings settings(std::filesystem::current_path().string() + "/no-such-folder");
    settings.curChannel = 9;
    settings.SplitChannel = 3;
    // Built before the mode changes, so the later checks pass only if Channels follows the
    // settings as they are when it is called.
    const CNoteRouting routing(settings);
    EXPECT_EQ(routing.Channels(), std::bitset<16>(1u << 9));
    settings.SplitMode = 1;
    // curChannel counts from 0 and SplitChannel from 1, so 9 gives bit 9 while 3 gives bit 2.
    EXPECT_EQ(routing.Channels(), std::bitset<16>(1u << 9 | 1u << 2));
    settings.SplitMode = 2;
    // An index past the end is expected to be held to 15, the last channel.
    settings.curChannel = 40;
    EXPECT_EQ(routing.Channels(), std::bitset<16>(1u << 15 | 1u << 2));
}

} // namespace
