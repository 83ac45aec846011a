#pragma once

#include <cstdint>

/// One entry of a take: a channel message and the ticks since the entry before it.
struct SeqEvent {
    uint32_t time = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};
