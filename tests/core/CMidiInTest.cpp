/*
 * Checks CMidiIn against a scripted input system, which hands over messages on demand and can lose
 * a port or refuse to open one. Opening a port closes the one before it, and the closing handler
 * runs first, so its log shows the order.
 */
#include "midi/CMidiIn.h"
#include "midi/CScriptedMidiInputSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CMidiIn, OpensByNameAndEveryCloseLetsTheHandlerSeeThePortFirst) {
    CScriptedMidiInputSystem system({"keys:out", "pads:out"});
    CMidiIn input(system);
    std::vector<std::string> closing;
    input.SetClosingHandler([&] {
        MidiInputMessage message;
        // Still open: what is queued can still be read.
        closing.push_back(input.GetOpenName() + (input.Read(message) ? " +1" : ""));
    });
    EXPECT_EQ(input.ListDevices(), (std::vector<std::string>{"keys:out", "pads:out"}));

    EXPECT_TRUE(input.Open("keys:out"));
    EXPECT_TRUE(input.IsOpen());
    system.Send({0x90, 60, 100}, 42);
    MidiInputMessage message;
    ASSERT_TRUE(input.Read(message));
    EXPECT_EQ(message.counter, 42);
    EXPECT_EQ(message.size, 3);
    EXPECT_FALSE(input.Read(message));

    system.Send({0x80, 60, 0});
    EXPECT_TRUE(input.Open("pads:out"));
    EXPECT_EQ(system.openPort, "pads:out");
    // The failed open still closes pads:out first, which gives the second log entry; the empty
    // name and Close() then find nothing open and add none.
    EXPECT_FALSE(input.Open("gone:out"));
    EXPECT_FALSE(input.IsOpen());
    EXPECT_EQ(input.GetOpenName(), "");
    EXPECT_TRUE(input.Open(""));
    EXPECT_FALSE(input.IsOpen());
    input.Close();
    EXPECT_EQ(closing, (std::vector<std::string>{"keys:out +1", "pads:out"}));
}

TEST(CMidiIn, ALostPortIsToldOnlyWhileOpenAndAFailedOpenLeavesNoneOpen) {
    CScriptedMidiInputSystem system({"keys:out"});
    CMidiIn input(system);
    system.lost = true;
    EXPECT_FALSE(input.IsLost());
    // A loss flagged before the open does not count against the newly opened port, hence the
    // second setting below.
    ASSERT_TRUE(input.Open("keys:out"));
    EXPECT_FALSE(input.IsLost());
    system.lost = true;
    EXPECT_TRUE(input.IsLost());
    input.Close();
    EXPECT_FALSE(input.IsLost());

    system.failOpen = true;
    EXPECT_FALSE(input.Open("keys:out"));
    EXPECT_FALSE(input.IsOpen());
}
