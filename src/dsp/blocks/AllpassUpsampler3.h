#pragma once

#include <cstddef>
#include <vector>

namespace DSP {

namespace allpass3_detail {
/// The shared low-pass of the three-times converters: the mean of two allpass chains, order 13 at the
/// high rate, flat to about 0.15 of that rate and some 90 dB down from about 0.16.
double Step(std::vector<double>& state, double x) noexcept;
constexpr size_t kStateSize = 17;
} // namespace allpass3_detail

/// Raises a signal to three times its rate, one sample at a time, for the nonlinear ladder. The caller
/// multiplies its input by 3 to make up for the two stuffed zeros. One thread.
class AllpassUpsampler3 {
public:
    void Process(double x, double out[3]) noexcept;
    void Reset() noexcept;

private:
    std::vector<double> state_ = std::vector<double>(allpass3_detail::kStateSize, 0.0);
};

/// Brings three high-rate samples back down to one. One thread.
class AllpassDownsampler3 {
public:
    double Process(const double in[3]) noexcept;
    void Reset() noexcept;

private:
    std::vector<double> state_ = std::vector<double>(allpass3_detail::kStateSize, 0.0);
};

} // namespace DSP
