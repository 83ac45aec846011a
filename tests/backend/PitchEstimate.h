#pragma once

// The pitch of a rendered or recorded tone, for the backend suites that hear the synthesizer.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace BackendTest {

// Fundamental by normalised autocorrelation between lowestHz and highestHz. The first peak that
// comes close to the best one is the period; later peaks are its multiples.
inline double EstimatePitch(std::span<const float> x, double sampleRate, double lowestHz,
                            double highestHz) {
    const auto minLag = static_cast<std::size_t>(sampleRate / highestHz);
    const auto maxLag = static_cast<std::size_t>(sampleRate / lowestHz);
    if (x.size() <= 2 * maxLag + 1) {
        return 0.0;
    }
    const std::size_t n = x.size() - maxLag - 1;
    std::vector<double> r(maxLag + 2, 0.0);
    for (std::size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        double xy = 0.0;
        double xx = 0.0;
        double yy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            xy += double(x[i]) * x[i + lag];
            xx += double(x[i]) * x[i];
            yy += double(x[i + lag]) * x[i + lag];
        }
        r[lag] = xy / std::sqrt(xx * yy + 1e-30);
    }
    const double best = *std::max_element(r.begin() + long(minLag), r.end());
    for (std::size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // Parabolic interpolation between the neighbouring lags.
            const double denominator = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
            const double shift =
                denominator == 0.0 ? 0.0 : 0.5 * (r[lag - 1] - r[lag + 1]) / denominator;
            return sampleRate / (double(lag) + shift);
        }
    }
    return 0.0;
}

} // namespace BackendTest
