#include "dsp/blocks/AllpassUpsampler3.h"

#include <algorithm>

namespace DSP {

namespace allpass3_detail {

namespace {

struct Section {
    double p;
    double q;
};

// Chain A ends in a first-order section; chain B has only the three second-order ones.
constexpr Section kChainA[3] = {{0.9877752038938022, -1.1334391601610894},
                                {0.9089162428286535, -1.1654980807593638},
                                {0.7047852678042194, -1.3009800020173636}};
constexpr Section kChainB[3] = {{0.9577041879026442, -1.1391486516530924},
                                {0.8266737677034883, -1.2186599978339445},
                                {0.5736945491176314, -1.390570081043972}};
constexpr double kChainAFirstOrder = -0.7161406191190318;

} // namespace

double Step(std::vector<double>& state, double x) noexcept
{
    // State: pairs (chain A, chain B) of x[n-1], x[n-2], then y[n-1], y[n-2] of each section, then the
    // first-order section's v[n-1]. A section's input history is the previous section's output history,
    // so section k reads its input history at 4k and its output history at 4k + 4.
    double* s = state.data();
    double inA = x;
    double inB = x;
    double outA[3];
    double outB[3];
    for (int k = 0; k < 3; ++k) {
        const double* h = s + 4 * k;
        const double* y = s + 4 * k + 4;
        outA[k] = kChainA[k].p * inA + kChainA[k].q * h[0] + h[2] - kChainA[k].q * y[0] - kChainA[k].p * y[2];
        outB[k] = kChainB[k].p * inB + kChainB[k].q * h[1] + h[3] - kChainB[k].q * y[1] - kChainB[k].p * y[3];
        inA = outA[k];
        inB = outB[k];
    }
    const double v = kChainAFirstOrder * (outA[2] - s[16]) + s[12];
    for (int k = 3; k >= 0; --k) {
        double* pair = s + 4 * k;
        pair[2] = pair[0];
        pair[3] = pair[1];
        pair[0] = k == 0 ? x : outA[k - 1];
        pair[1] = k == 0 ? x : outB[k - 1];
    }
    s[16] = v;
    return 0.5 * (v + outB[2]);
}

} // namespace allpass3_detail

void AllpassUpsampler3::Process(double x, double out[3]) noexcept
{
    out[0] = allpass3_detail::Step(state_, x);
    out[1] = allpass3_detail::Step(state_, 0.0);
    out[2] = allpass3_detail::Step(state_, 0.0);
}

void AllpassUpsampler3::Reset() noexcept { std::fill(state_.begin(), state_.end(), 0.0); }

double AllpassDownsampler3::Process(const double in[3]) noexcept
{
    const double first = allpass3_detail::Step(state_, in[0]);
    allpass3_detail::Step(state_, in[1]);
    allpass3_detail::Step(state_, in[2]);
    return first;
}

void AllpassDownsampler3::Reset() noexcept { std::fill(state_.begin(), state_.end(), 0.0); }

} // namespace DSP
