#pragma once

#include "dsp/blocks/MRFImpl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

/// Integer-ratio resampling of a multichannel stream, one multirate FIR per channel (the level meter's
/// true-peak oversampling). Configure, Design and SetTaps rebuild and allocate; Process and Reset run
/// on the processing thread without allocating.
class ResampleInt {
public:
    ResampleInt() = default;
    virtual ~ResampleInt() = default;

    /// With unchanged channels and rate only resets the filters; otherwise rebuilds them.
    void Configure(int32_t channels, int32_t sampleRate, uint32_t maxBlock);
    /// Designs a Kaiser-windowed sinc prototype of tapCount taps (the last one 0) and rebuilds.
    void Design(uint32_t up, uint32_t down, uint32_t tapCount, float beta);
    /// Takes a given prototype and rebuilds.
    void SetTaps(uint32_t up, uint32_t down, const float* taps, uint32_t count);
    void Reset();
    /// Runs frames of each channel from inputs[c] + inputOffset to outputs[c] (in place when outputs is null).
    void Process(const float* const* inputs, uint32_t frames, float* const* outputs, int32_t inputOffset);

    /// Group delay of the prototype in samples of the high rate.
    float latency = 0.0f;

    const std::vector<float>& GetTaps() const noexcept { return taps_; }
    uint32_t GetUpFactor() const noexcept { return up_; }
    uint32_t GetDownFactor() const noexcept { return down_; }

private:
    void rebuild();

    std::vector<std::unique_ptr<IPP::MRFImpl<IPP::MRFState_Float, float>>> filters_;
    std::vector<float> taps_;
    /// Copy of one channel's input for in-place calls, sized while configuring.
    std::vector<float> inPlaceInput_;
    uint32_t tapCount_ = 2;
    uint32_t up_ = 1;
    uint32_t down_ = 1;
    float beta_ = 0.0f;
    uint32_t maxBlock_ = 0;
    int32_t channels_ = 0;
    int32_t sampleRate_ = 0;
};

} // namespace DSP
