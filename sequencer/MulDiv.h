#pragma once

#include <cstdint>
#include <limits>

// A counter span times a rate overflows 64 bits after some weeks of nanoseconds, sooner with a
// faster clock. Splitting a by c keeps every intermediate product below c * b. For a >= 0,
// b >= 0, c > 0; a result that does not fit saturates at the largest value.

/// a * b / c, rounded down.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    const int64_t quotient = a / c;
    if (b != 0 && quotient > std::numeric_limits<int64_t>::max() / b) {
        return std::numeric_limits<int64_t>::max();
    }
    return quotient * b + (a % c) * b / c;
}

/// a * b / c, rounded up.
inline int64_t MulDivCeil(int64_t a, int64_t b, int64_t c) {
    const int64_t quotient = a / c;
    if (b != 0 && quotient > std::numeric_limits<int64_t>::max() / b - 1) {
        return std::numeric_limits<int64_t>::max();
    }
    return quotient * b + ((a % c) * b + c - 1) / c;
}
