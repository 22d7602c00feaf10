/*
 * Sizes the two filter banks and the queue from the sample rate, and derives the latency and
 * scratch figures from that one FFT size; no audio passes through the methods here.
 */
#include "dsp/voice/modes/VocoderSpectralFrontEnd.h"

namespace DSP {

namespace {
constexpr double kFrameSeconds = 0.035;
} // namespace

// At 44100 Hz the span is 1543.5 samples, which gives 2048; at 96000 Hz it is 3360, giving 4096.
// The 2^30 bound ends the doubling before 32 bits overflow.
uint32_t VocoderSpectralFrontEnd::FFTSizeFor(float sampleRate) noexcept
{
    const double span = kFrameSeconds * sampleRate;
    uint32_t size = 8;
    while (size < span && size < (1u << 30))
        size *= 2;
    return size;
}

VocoderSpectralFrontEnd::VocoderSpectralFrontEnd(ElementHost&, uint32_t channels, uint32_t maxBlock, float sampleRate)
    : fftSize_(FFTSizeFor(sampleRate))
    , channels_(channels)
    , maxBlock_(maxBlock)
{
    const auto n = static_cast<int32_t>(fftSize_);
    const auto rate = static_cast<int32_t>(sampleRate);
    carrierBank_.Configure(static_cast<int32_t>(channels), rate, maxBlock);
    carrierBank_.Init(n, n / 4, n, OversampledFilterbank::kBlackman);
    voiceBank_.Configure(1, rate, maxBlock);
    voiceBank_.Init(n, n / 4, n / 2, OversampledFilterbank::kBlackman);
    // Matches the hop of n / 4 given to both banks.
    queue_.Init(static_cast<int32_t>(channels), fftSize_ / 4);
}

void VocoderSpectralFrontEnd::Reset()
{
    carrierBank_.Reset();
    voiceBank_.Reset();
    queue_.Reset();
}

uint32_t VocoderSpectralFrontEnd::GetScratchSize() const noexcept
{
    return 8 * fftSize_ + 24 + (4 * fftSize_ + 24) * channels_ + 4 * maxBlock_;
}

} // namespace DSP
