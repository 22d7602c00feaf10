#include "dsp/voice/GranularSynth.h"

#include <cmath>

namespace DSP::Synapse {

GranularSynth::GranularSynth(std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag)
    : ring_(inputRing)
    , voiceCount_(voices)
    , minLag_(minLag)
    , maxLag_(maxLag)
    , sinc3_(std::make_shared<Resampler>())
    , sinc8_(std::make_shared<Resampler>())
{
    sinc3_->Init(false, 3.0f, 1.0f, 1.0f);
    sinc8_->Init(false, 8.0f, 1.0f, 1.0f);
}

GranularSynth::~GranularSynth() = default;

uint32_t GranularSynth::interpolatorLength() const noexcept { return quality_ == 0 ? 1u : reader().GetReach(); }

float GranularSynth::readSample(double position) const noexcept
{
    const uint32_t length = ringLength();
    if (length == 0)
        return 0.0f;
    if (quality_ == 0) {
        const double whole = std::floor(position);
        uint32_t i = uint32_t(whole);
        if (i >= length)
            i -= length;
        const uint32_t next = i + 1 == length ? 0 : i + 1;
        const float t = float(position - whole);
        return ring_[i] + (ring_[next] - ring_[i]) * t;
    }
    return reader().InterpolateAt(ring_.data(), length, position);
}

void GranularSynth::readLinearBlock(double position, double step, uint32_t n, float* out) const noexcept
{
    const double length = ringLength();
    if (position >= length)
        position -= length;
    for (uint32_t k = 0; k < n; ++k) {
        double p = position + k * step;
        if (p >= length)
            p -= length;
        out[k] = readSample(p);
    }
}

} // namespace DSP::Synapse
