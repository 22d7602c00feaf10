#include "dsp/voice/Wavetable.h"

#include "dsp/blocks/Resampler.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace Instrument {

namespace {

/// Interpolation tables by the settings they are built from. A table depends only on the build
/// mode, the crossings and how far the rates are apart, so every wavetable of a rate shares one
/// instead of designing its own sinc twice.
std::shared_ptr<const DSP::Resampler> SharedInterpolator(bool direct, float crossings, float rateIn, float rateOut)
{
    static std::mutex mutex;
    static std::map<std::tuple<bool, float, double>, std::weak_ptr<const DSP::Resampler>> tables;
    const double ratio = rateOut > 0.0f ? std::max(1.0, static_cast<double>(rateIn) / rateOut) : 1.0;
    const auto key = std::make_tuple(direct, crossings, ratio);
    std::lock_guard lock(mutex);
    if (auto existing = tables[key].lock())
        return existing;
    auto made = std::make_shared<DSP::Resampler>();
    made->phaseCount = Wavetable::kPhases;
    made->Init(direct, crossings, rateIn, rateOut);
    tables[key] = made;
    return made;
}

} // namespace

Wavetable::Wavetable(unsigned stride, float sampleRate)
    : interpolator_(SharedInterpolator(false, kZeroCrossings, 1.0f, 1.0f))
    , stride_(stride)
    , sampleRate_(sampleRate)
    , firstChannelShapes_(shapeIndex(0))
{
}

Wavetable::~Wavetable() = default;

void Wavetable::setSample(std::shared_ptr<Sample> sample, int distinctShapes)
{
    sample_ = std::move(sample);
    shapeCount_ = sample_ && stride_ != 0 ? static_cast<unsigned>(sample_->getFrameCount() / stride_) : 0;
    if (sample_)
        interpolator_ = SharedInterpolator(true, kZeroCrossings, sample_->getSampleRate(), sampleRate_);
    distinctShapes_ = distinctShapes;
    firstChannelShapes_ = shapeIndex(0);
    guardedShapes_.clear();
    const std::uint32_t guard = interpolator_ ? interpolator_->WrapGuard() : 0;
    if (!firstChannelShapes_.first || guard == 0)
        return;
    // Each shape with its last `guard` samples before it and its first after it, as a read that wraps
    // finds them (a guard longer than the shape goes round it again).
    const std::size_t span = static_cast<std::size_t>(stride_) + 2 * guard;
    guardedShapes_.resize(span * shapeCount_);
    for (unsigned shape = 0; shape < shapeCount_; ++shape) {
        const float* from = firstChannelShapes_.first + static_cast<std::size_t>(shape) * stride_;
        float* to = guardedShapes_.data() + shape * span;
        for (std::size_t j = 0; j < span; ++j) {
            const std::int64_t at = static_cast<std::int64_t>(j) - guard;
            to[j] = from[((at % stride_) + stride_) % stride_];
        }
    }
    firstChannelShapes_.first = guardedShapes_.data() + guard;
    firstChannelShapes_.strideSamples = static_cast<std::int64_t>(span);
    firstChannelShapes_.guard = guard;
}

} // namespace Instrument
