/*
 * Seeds a new generator on each call, so equal lengths and seeds give equal samples without shared
 * state.
 */
#pragma once

#include <random>
#include <vector>

namespace TestSignals {

/// Reproducible white noise in [-1, 1).
inline std::vector<float> randomSignal(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(generator);
    return x;
}

} // namespace TestSignals
