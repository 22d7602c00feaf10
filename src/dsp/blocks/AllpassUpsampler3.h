#pragma once

#include <cstddef>
#include <vector>

namespace DSP {

namespace allpass3_detail {

struct Section {
    double p;
    double q;
};

// Chain A ends in a first-order section; chain B has only the three second-order ones.
inline constexpr Section kChainA[3] = {{0.9877752038938022, -1.1334391601610894},
    {0.9089162428286535, -1.1654980807593638}, {0.7047852678042194, -1.3009800020173636}};
inline constexpr Section kChainB[3] = {{0.9577041879026442, -1.1391486516530924},
    {0.8266737677034883, -1.2186599978339445}, {0.5736945491176314, -1.390570081043972}};
inline constexpr double kChainAFirstOrder = -0.7161406191190318;
constexpr size_t kStateSize = 17;

/// One step of the shared low-pass of the three-times converters, for any value type with the
/// arithmetic of double (a double, or several channels side by side that each round as a double
/// would). The mean of two allpass chains, order 13 at the high rate, flat to about 0.15 of that rate
/// and some 90 dB down from about 0.16.
template <class T> inline T StepOf(T* s, T x) noexcept
{
    // State: pairs (chain A, chain B) of x[n-1], x[n-2], then y[n-1], y[n-2] of each section, then the
    // first-order section's v[n-1]. A section's input history is the previous section's output history,
    // so section k reads its input history at 4k and its output history at 4k + 4.
    T inA = x;
    T inB = x;
    T outA[3];
    T outB[3];
    for (int k = 0; k < 3; ++k) {
        const T* h = s + 4 * k;
        const T* y = s + 4 * k + 4;
        outA[k] = kChainA[k].p * inA + kChainA[k].q * h[0] + h[2] - kChainA[k].q * y[0] - kChainA[k].p * y[2];
        outB[k] = kChainB[k].p * inB + kChainB[k].q * h[1] + h[3] - kChainB[k].q * y[1] - kChainB[k].p * y[3];
        inA = outA[k];
        inB = outB[k];
    }
    const T v = kChainAFirstOrder * (outA[2] - s[16]) + s[12];
    for (int k = 3; k >= 0; --k) {
        T* pair = s + 4 * k;
        pair[2] = pair[0];
        pair[3] = pair[1];
        pair[0] = k == 0 ? x : outA[k - 1];
        pair[1] = k == 0 ? x : outB[k - 1];
    }
    s[16] = v;
    return 0.5 * (v + outB[2]);
}

/// The same step on a converter's own state.
double Step(std::vector<double>& state, double x) noexcept;

} // namespace allpass3_detail

/// Raises a signal to three times its rate, one sample at a time, for the nonlinear ladder. The caller
/// multiplies its input by 3 to make up for the two stuffed zeros. One thread.
class AllpassUpsampler3 {
public:
    void Process(double x, double out[3]) noexcept;
    void Reset() noexcept;
    /// The filter's state, for a caller that runs the step itself over a whole block.
    double* State() noexcept { return state_.data(); }

private:
    std::vector<double> state_ = std::vector<double>(allpass3_detail::kStateSize, 0.0);
};

/// Brings three high-rate samples back down to one. One thread.
class AllpassDownsampler3 {
public:
    double Process(const double in[3]) noexcept;
    void Reset() noexcept;
    double* State() noexcept { return state_.data(); }

private:
    std::vector<double> state_ = std::vector<double>(allpass3_detail::kStateSize, 0.0);
};

} // namespace DSP
