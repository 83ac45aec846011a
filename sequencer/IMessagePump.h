#pragma once

#include <cstdint>

/// One pass of the window system's events from inside a sequencer loop.
class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    /// Handles the events that are waiting. When none is waiting, waits for the next one, but
    /// returns no later than when the clock's counter reaches `dueCounter`, so the loop never
    /// spins.
    virtual void Pump(int64_t dueCounter) = 0;
};
