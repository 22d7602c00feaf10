/*
 * Resamples each channel with its own multirate FIR filter, all built from one shared prototype.
 * The prototype is either designed here as a windowed sinc or handed in, and both ways end in
 * rebuild, which recreates the filters and derives the latency. Configure supplies the channel
 * count and block size that rebuild uses, so it may come before or after the design.
 */
#include "dsp/blocks/ResampleInt.h"

#include "dsp/blocks/KaiserWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP {

void ResampleInt::Configure(int32_t channels, int32_t sampleRate, uint32_t maxBlock)
{
    if (channels != channels_ || sampleRate != sampleRate_) {
        channels_ = channels;
        sampleRate_ = sampleRate;
        maxBlock_ = maxBlock;
        rebuild();
    } else if (maxBlock != maxBlock_) {
        maxBlock_ = maxBlock;
        // The filters do not depend on the block size, so only the copy buffer changes: 512 frames
        // with down 4 need 2048 floats.
        inPlaceInput_.assign(static_cast<size_t>(maxBlock_) * std::max(down_, 1u), 0.0f);
    }
    Reset();
}

void ResampleInt::Design(uint32_t up, uint32_t down, uint32_t tapCount, float beta)
{
    if (up == up_ && down == down_ && tapCount == tapCount_ && beta == beta_ && !taps_.empty())
        return;
    up_ = up;
    down_ = down;
    tapCount_ = tapCount;
    beta_ = beta;
    taps_.assign(tapCount, 0.0f);
    if (tapCount >= 2) {
        const uint32_t windowed = tapCount - 1;
        // The sinc is centred on the taps before the final zero: 8 taps give centre 3, a single
        // peak, while 9 give 3.5, two equal taps.
        const double centre = (static_cast<double>(tapCount) - 2.0) / 2.0;
        // Zero crossings fall every max(up, down) taps, which puts the cutoff near the Nyquist
        // frequency of the lower of the two rates.
        const double step = std::numbers::pi / std::max(std::max(up, down), 1u);
        for (uint32_t i = 0; i < windowed; ++i) {
            const double x = (i - centre) * step;
            taps_[i] = x == 0.0 ? 1.0f : static_cast<float>(std::sin(x) / x);
        }
        KaiserWindow(taps_.data(), windowed, KaiserNormalisation::None, beta);
        double sum = 0.0;
        for (uint32_t i = 0; i < windowed; ++i)
            sum += taps_[i];
        // Zero-stuffing by `up` divides the level by `up`; the prototype gives it back.
        if (sum != 0.0)
            for (uint32_t i = 0; i < windowed; ++i)
                taps_[i] = static_cast<float>(taps_[i] * (up / sum));
    }
    rebuild();
}

void ResampleInt::SetTaps(uint32_t up, uint32_t down, const float* taps, uint32_t count)
{
    up_ = up;
    down_ = down;
    tapCount_ = count;
    taps_.assign(taps, taps + count);
    rebuild();
}

void ResampleInt::rebuild()
{
    // Configure can run before there is a prototype; the stored settings then wait for Design or
    // SetTaps.
    if (taps_.empty())
        return;
    inPlaceInput_.assign(static_cast<size_t>(maxBlock_) * std::max(down_, 1u), 0.0f);
    filters_.clear();
    for (int32_t c = 0; c < channels_; ++c)
        filters_.push_back(std::make_unique<IPP::MRFImpl<IPP::MRFState_Float, float>>(
            up_, down_, taps_.data(), static_cast<uint32_t>(taps_.size()), 0, 0));

    // The delay is the peak's position; a flat-topped peak of two equal taps sits between them.
    const auto peak = std::max_element(taps_.begin(), taps_.end());
    // max_element returns the first of equal maxima, so equal taps 3 and 4 give m = 3 and a
    // latency of 3.5.
    const auto m = static_cast<size_t>(peak - taps_.begin());
    if (m > 0 && taps_[m - 1] == taps_[m])
        latency = static_cast<float>(m) - 0.5f;
    else if (m + 1 < taps_.size() && taps_[m + 1] == taps_[m])
        latency = static_cast<float>(m) + 0.5f;
    else
        latency = static_cast<float>(m);
}

void ResampleInt::Reset()
{
    for (auto& filter : filters_)
        filter->Reset();
}

void ResampleInt::Process(const float* const* inputs, uint32_t frames, float* const* outputs, int32_t inputOffset)
{
    // An iteration takes down inputs: 512 frames at up 1, down 4 make 128 iterations, at up 4,
    // down 1 they make 512.
    const int iterations = static_cast<int>(up_ >= 2 ? frames : frames / std::max(down_, 1u));
    const size_t consumed = static_cast<size_t>(iterations) * std::max(down_, 1u);
    for (size_t c = 0; c < filters_.size(); ++c) {
        const float* in = inputs[c] + inputOffset;
        float* out = outputs ? outputs[c] : const_cast<float*>(inputs[c]);
        // In place, the filter reads from a copy made here rather than one it would allocate itself.
        if (in == out && consumed <= inPlaceInput_.size()) {
            // One buffer is enough for all channels because they are filtered one after another.
            std::copy_n(in, consumed, inPlaceInput_.begin());
            in = inPlaceInput_.data();
        }
        filters_[c]->Process(in, out, iterations);
    }
}

} // namespace DSP
