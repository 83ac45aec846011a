#pragma once

#include <chrono>
#include <cstdint>

/// Now in nanoseconds of std::chrono::steady_clock: the clock of the times that ports take with
/// what is handed over ahead, and of the stamps of what comes in.
inline int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
