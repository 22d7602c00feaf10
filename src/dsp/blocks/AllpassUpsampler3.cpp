#include "dsp/blocks/AllpassUpsampler3.h"

#include <algorithm>

namespace DSP {

namespace allpass3_detail {

double Step(std::vector<double>& state, double x) noexcept { return StepOf(state.data(), x); }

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
