#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Adapter {

/// Converts a stream of samples from one rate to another with a windowed-sinc interpolator, as the samples
/// come and however long the stream turns out to be. Going to a lower rate, what lies above its Nyquist
/// frequency is removed first. The stream is silent before its first sample, and its output lags the
/// input by the interpolator's reach: an output sample comes once every input it needs is in. Equal
/// rates pass the samples through unchanged. One thread at a time; `push` allocates only as its output grows.
class RateConverter {
public:
    RateConverter(int fromRate, int toRate);

    /// Takes `count` more input samples and appends to `output` the output samples they complete.
    void push(const float* input, std::size_t count, std::vector<float>& output);
    /// The most output samples that `count` more input samples can complete.
    std::size_t mostOutputFor(std::size_t count) const;

    /// A whole signal converted, silent beyond both ends: floor(size × to / from) samples.
    static std::vector<float> Convert(const std::vector<float>& input, int fromRate, int toRate);

private:
    float weight(double distance) const;

    std::int64_t fromRate_;
    std::int64_t toRate_;
    double cutoff_ = 1.0; // of the input's Nyquist frequency
    double reach_ = 0.0; // input samples either side of an output sample's centre
    std::vector<float> kernel_; // one side of the window, finely sampled
    std::vector<float> history_; // the input samples some output sample still needs
    std::int64_t historyStart_ = 0; // the input index of history_[0]
    // The next output sample's centre in input samples: whole part and the fraction's numerator over toRate_.
    std::int64_t centreWhole_ = 0;
    std::int64_t centreNumerator_ = 0;
};

} // namespace Adapter
