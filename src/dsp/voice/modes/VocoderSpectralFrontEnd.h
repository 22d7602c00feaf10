#pragma once

#include "dsp/blocks/FrameQueue.h"
#include "dsp/blocks/OversampledFilterbank.h"

#include <cstdint>

namespace DSP {

class ElementHost;

/// The vocoder's short-time analysis set-up: a filter bank over the element's channels, a mono one for
/// the voice, and their frame queue. It fixes the vocoder's reported latency and part of its scratch
/// figure. Built, reset and destroyed with the vocoder, where the element is built.
class VocoderSpectralFrontEnd {
public:
    VocoderSpectralFrontEnd(ElementHost& host, uint32_t channels, uint32_t maxBlock, float sampleRate);

    void Reset();

    /// The smallest power of two from 8 up that spans 35 ms.
    static uint32_t FFTSizeFor(float sampleRate) noexcept;
    uint32_t GetFFTSize() const noexcept { return fftSize_; }
    /// Three quarters of the FFT of analysis plus one hop.
    uint32_t GetLatency() const noexcept { return fftSize_; }
    uint32_t GetScratchSize() const noexcept;

private:
    uint32_t fftSize_ = 8;
    uint32_t channels_ = 1;
    uint32_t maxBlock_ = 0;
    OversampledFilterbank carrierBank_;
    OversampledFilterbank voiceBank_;
    FrameQueue queue_;
};

} // namespace DSP
