#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/RmsFollower.h"

#include <cstdint>
#include <memory>

namespace DSP {

class ProcessingMemoryPool;

/// Gives a carrier the level of a modulator: both are followed by RMS meters and the carrier is scaled
/// by their ratio, kept within +-24 dB. Create and Destroy where the owner is built; the rest on the
/// audio thread.
class EnvelopeMatcher {
public:
    static void Create(std::unique_ptr<EnvelopeMatcher>& holder, float sampleRate);
    static void Destroy(std::unique_ptr<EnvelopeMatcher>& holder) noexcept { holder.reset(); }
    /// Only channel 0 of the modulator is measured; `output` may be the carrier's own buffers.
    static void Process(EnvelopeMatcher& matcher, const MultichannelBufferView<const float>& modulator,
        const MultichannelBufferView<const float>& carrier, const MultichannelBufferView<float>& output,
        ProcessingMemoryPool& pool);
    /// For a carrier that is silence (every sample +0 or -0) while the carrier's meter rests at zero:
    /// the scaled carrier is the carrier itself, so only the modulator's meter moves, and the carrier is
    /// left as it is. Returns false, changing nothing, where that would not be what `Process` gives
    /// (the meter not at rest, or a modulator level that is not a number); the caller then calls it.
    static bool FollowSilentCarrier(
        EnvelopeMatcher& matcher, const MultichannelBufferView<const float>& modulator, uint32_t frames) noexcept;
    /// The same, with the modulator's meter already run over the block elsewhere: `meanSquare` is where
    /// it went from `ModulatorMeanSquare`, step by step with `ModulatorCoefficient`.
    static bool FollowSilentCarrier(EnvelopeMatcher& matcher, float meanSquare) noexcept;
    /// Whether the carrier's meter rests at zero, the first condition of `FollowSilentCarrier`.
    static bool CarrierAtRest(const EnvelopeMatcher& matcher) noexcept
    {
        return matcher.carrierFollower_.GetMeanSquare() == 0.0f;
    }
    static float ModulatorMeanSquare(const EnvelopeMatcher& matcher) noexcept
    {
        return matcher.modulatorFollower_.GetMeanSquare();
    }
    static float ModulatorCoefficient(const EnvelopeMatcher& matcher) noexcept
    {
        return matcher.modulatorFollower_.GetCoefficient();
    }
    static void Reset(EnvelopeMatcher& matcher) noexcept;
    /// None: the levels are kept on the stack.
    static uint32_t GetScratchSize(uint32_t /*frames*/) noexcept { return 0; }

    explicit EnvelopeMatcher(float sampleRate);

private:
    static constexpr float kFollowSeconds = 0.05f;
    static constexpr float kLevelOffset = 0.01f;
    static constexpr uint32_t kStretchFrames = 128;

    RmsFollower modulatorFollower_;
    RmsFollower carrierFollower_;
    float ceiling_ = 15.8489323f; // +24 dB
    bool ceilingEnabled_ = true;
    float floor_ = 0.0630957335f; // -24 dB
    bool floorEnabled_ = true;
};

} // namespace DSP
