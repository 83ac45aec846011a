#include "midi/ShortMessage.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ShortMessage, DecodesEachChannelMessageIntoItsWireBytes) {
    struct Case {
        uint32_t word;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0x643C90, {0x90, 0x3C, 0x64}}, // note on
        {0x003C80, {0x80, 0x3C, 0x00}}, // note off
        {0x7F20B0, {0xB0, 0x20, 0x7F}}, // bank select LSB
        {0x0000C0, {0xC0, 0x00}},       // program change: one data byte
        {0x007FCF, {0xCF, 0x7F}},
        {0x0040D3, {0xD3, 0x40}}, // channel pressure: one data byte
        {0x4000E0, {0xE0, 0x00, 0x40}},
        {0x7F7FEF, {0xEF, 0x7F, 0x7F}},
        {0x103CA0, {0xA0, 0x3C, 0x10}},
        // Bits a message does not carry are not looked at.
        {0xFFFF05C0, {0xC0, 0x05}},
        {0xFF643C90, {0x90, 0x3C, 0x64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const ShortMessage message = ShortMessage::FromWord(c.word);
        EXPECT_EQ(std::vector<uint8_t>(message.bytes.begin(), message.bytes.begin() + message.size),
                  c.bytes);
    }
}

TEST(ShortMessage, RefusesWordsThatWouldDesynchroniseThePort) {
    for (const uint32_t word : {0x000000u,  // no status byte
                                0x643C7Fu,  // data byte at the status place
                                0x64BC90u,  // note number with the top bit
                                0x803C90u,  // velocity with the top bit
                                0x0080C0u,  // program with the top bit
                                0x0000F0u,  // start of a system exclusive
                                0x0000F8u,  // system real-time
                                0x0000FFu}) // system reset
    {
        SCOPED_TRACE(word);
        EXPECT_EQ(ShortMessage::FromWord(word).size, 0u);
    }
}

TEST(ShortMessage, NamesTheChannelOfTheStatus) {
    EXPECT_EQ(ShortMessage::FromWord(0x643C90).Channel(), 0);
    EXPECT_EQ(ShortMessage::FromWord(0x643C9F).Channel(), 15);
}
