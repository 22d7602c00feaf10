/*
 * Resamples by placing each output sample at its exact position among the input samples and
 * summing the inputs around it, weighted by a precomputed windowed sinc. The constructor tabulates
 * one side of that kernel, `push` keeps just the input still within reach and emits what is
 * complete, and `Convert` runs a whole signal through `push` and then flushes it with silence. The
 * position is kept as a whole number and an integer fraction, so it does not drift however long
 * the stream runs.
 */
#include "RateConverter.h"

#include <algorithm>
#include <cmath>

namespace Adapter {

namespace {

// Half the interpolator's length in zero crossings; 32 keeps its ripple far below a voice's noise.
constexpr int kHalfTaps = 32;
// Samples of the window per zero crossing; between them it is interpolated, far more finely than it bends.
constexpr int kKernelSteps = 512;

double blackman(double x) // x in [-1, 1]
{
    return 0.42 + 0.5 * std::cos(M_PI * x) + 0.08 * std::cos(2.0 * M_PI * x);
}

} // namespace

RateConverter::RateConverter(int fromRate, int toRate)
    : fromRate_(std::max(fromRate, 1))
    , toRate_(std::max(toRate, 1))
{
    if (fromRate_ == toRate_)
        return;
    // Going down, the sinc is stretched to cut at the output's Nyquist frequency, and its reach
    // grows to match: 96000 to 48000 gives a cutoff of 0.5 and a reach of 64 input samples. Going
    // up, they stay at 1 and 32.
    cutoff_ = std::min(1.0, double(toRate_) / double(fromRate_));
    reach_ = kHalfTaps / cutoff_;
    // The window ends at index kHalfTaps * kKernelSteps; the one further entry stays 0 so that
    // `weight` can interpolate at that very edge.
    kernel_.resize(std::size_t(kHalfTaps) * kKernelSteps + 2, 0.0f);
    for (std::size_t i = 0; i + 1 < kernel_.size(); ++i) {
        const double crossings = double(i) / kKernelSteps;
        const double arg = M_PI * crossings;
        const double sinc = arg == 0.0 ? 1.0 : std::sin(arg) / arg;
        // The factor `cutoff_` keeps the level the same when a stretched kernel sums over more
        // input samples.
        kernel_[i] = float(cutoff_ * sinc * blackman(std::min(1.0, crossings / kHalfTaps)));
    }
    // Silence before the first sample, as far back as the first output sample reaches.
    const auto before = std::int64_t(std::ceil(reach_));
    history_.assign(std::size_t(before), 0.0f);
    historyStart_ = -before;
}

float RateConverter::weight(double distance) const
{
    // The kernel is symmetric, so only the distance counts. At a cutoff of 0.5, a distance of 1
    // sample lands on index 256.
    const double at = std::abs(distance) * cutoff_ * kKernelSteps;
    const auto index = std::size_t(at);
    if (index + 1 >= kernel_.size())
        return 0.0f;
    const float fraction = float(at - double(index));
    return kernel_[index] + fraction * (kernel_[index + 1] - kernel_[index]);
}

std::size_t RateConverter::mostOutputFor(std::size_t count) const
{
    // An upper bound for reserving space, not the exact count.
    return std::size_t(std::ceil(double(count) * double(toRate_) / double(fromRate_))) + 1;
}

void RateConverter::push(const float* input, std::size_t count, std::vector<float>& output)
{
    if (fromRate_ == toRate_) {
        output.insert(output.end(), input, input + count);
        return;
    }
    history_.insert(history_.end(), input, input + count);
    const std::int64_t last = historyStart_ + std::int64_t(history_.size()) - 1;
    for (;;) {
        const double centre = double(centreWhole_) + double(centreNumerator_) / double(toRate_);
        const auto end = std::int64_t(std::floor(centre + reach_));
        // The sample waits for a later `push`; the centre is left as it is, so how the input is
        // cut into blocks does not change the output.
        if (end > last)
            break;
        const auto first = std::int64_t(std::ceil(centre - reach_));
        double sum = 0.0;
        for (std::int64_t k = first; k <= end; ++k)
            sum += double(history_[std::size_t(k - historyStart_)]) * double(weight(double(k) - centre));
        output.push_back(float(sum));
        // One output step is fromRate_ / toRate_ input samples. From 44100 to 48000 the numerator
        // goes 0, 44100, then 88200, which carries into whole 1 and numerator 40200.
        centreNumerator_ += fromRate_;
        centreWhole_ += centreNumerator_ / toRate_;
        centreNumerator_ %= toRate_;
    }
    // What the next output sample no longer reaches goes.
    const double centre = double(centreWhole_) + double(centreNumerator_) / double(toRate_);
    const std::int64_t needed = std::int64_t(std::ceil(centre - reach_)) - historyStart_;
    const auto drop = std::size_t(std::clamp<std::int64_t>(needed, 0, std::int64_t(history_.size())));
    history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(drop));
    // Must move with the erase, since the sum finds its samples by `k - historyStart_`.
    historyStart_ += std::int64_t(drop);
}

std::vector<float> RateConverter::Convert(const std::vector<float>& input, int fromRate, int toRate)
{
    RateConverter converter(fromRate, toRate);
    // Integer division rounds down: 1000 samples from 48000 to 44100 give 918, not 918.75.
    const auto length = std::size_t(std::int64_t(input.size()) * converter.toRate_ / converter.fromRate_);
    std::vector<float> output;
    output.reserve(length + converter.mostOutputFor(std::size_t(converter.reach_) + 2));
    converter.push(input.data(), input.size(), output);
    // Silence after the end completes the last output samples.
    const std::vector<float> after(std::size_t(std::ceil(converter.reach_)) + 1, 0.0f);
    converter.push(after.data(), after.size(), output);
    // The silence can complete samples past the end of the signal; they are cut off here.
    output.resize(std::min(output.size(), length));
    return output;
}

} // namespace Adapter
