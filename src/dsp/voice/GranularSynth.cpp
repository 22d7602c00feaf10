#include "dsp/voice/GranularSynth.h"

#include <cmath>

namespace DSP::Synapse {
namespace {

// Each grain reads from where its mark lies between samples, through the nearest of the table's phases.
// With 256 phases a grain's read lay up to a 512th of a sample from where it was meant to, off by another
// amount each grain, so a held note's grains no longer repeated one another and left noise some 75 dB down
// between the harmonics of a high voice. 2048 phases put it below the rest of the noise; the table (a few
// hundred kilobytes with its packed copy) is built here, off the audio thread, and a read costs the same.
constexpr int32_t kGrainReaderPhases = 2048;

} // namespace

GranularSynth::GranularSynth(std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag)
    : ring_(inputRing)
    , voiceCount_(voices)
    , minLag_(minLag)
    , maxLag_(maxLag)
    , sinc3_(std::make_shared<Resampler>())
    , sinc8_(std::make_shared<Resampler>())
{
    sinc3_->Init(false, 3.0f, 1.0f, 1.0f);
    sinc8_->phaseCount = kGrainReaderPhases;
    sinc8_->Init(false, 8.0f, 1.0f, 1.0f);
}

GranularSynth::~GranularSynth() = default;

uint32_t GranularSynth::interpolatorLength() const noexcept { return quality_ == 0 ? 1u : reader().GetReach(); }

float GranularSynth::readSample(double position) const noexcept
{
    const uint32_t length = ringLength();
    if (length == 0)
        return 0.0f;
    if (quality_ == 0)
        return readLinear(ring_.data(), position);
    return reader().InterpolateAt(ring_.data(), length, position);
}

float GranularSynth::readLinear(const float* ring, double position) const noexcept
{
    const uint32_t length = ringLength();
    const double whole = std::floor(position);
    uint32_t i = uint32_t(whole);
    if (i >= length)
        i -= length;
    const uint32_t next = i + 1 == length ? 0 : i + 1;
    const float t = float(position - whole);
    return ring[i] + (ring[next] - ring[i]) * t;
}

void GranularSynth::readLinearBlock(
    const float* ring, double position, double step, uint32_t n, float* out) const noexcept
{
    const double length = ringLength();
    if (position >= length)
        position -= length;
    for (uint32_t k = 0; k < n; ++k) {
        double p = position + k * step;
        if (p >= length)
            p -= length;
        out[k] = length == 0 ? 0.0f : readLinear(ring, p);
    }
}

} // namespace DSP::Synapse
