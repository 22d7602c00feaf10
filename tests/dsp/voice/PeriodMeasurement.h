#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace VoiceTests {

/// The period of `x` over [from, from + count), by normalised autocorrelation over lags in [minLag, maxLag],
/// refined by a parabola through the best lag and its neighbours. The signal must reach maxLag + 1 past the end.
inline double periodOf(const std::vector<float>& x, std::size_t from, std::size_t count, int minLag, int maxLag)
{
    std::vector<double> r(maxLag + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double s = 0, e0 = 0, e1 = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            s += double(x[i]) * x[i + lag];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + lag]) * x[i + lag];
        }
        r[lag] = s / std::sqrt(e0 * e1 + 1e-30);
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[lag] > r[best])
            best = lag;
    const double d = 2 * r[best] - r[best + 1] - r[best - 1];
    return best + (d > 0 ? (r[best + 1] - r[best - 1]) / (2 * d) : 0.0);
}

} // namespace VoiceTests
