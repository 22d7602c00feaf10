#pragma once

#include "dsp/blocks/FadeSwitch.h"
#include "dsp/blocks/MultichannelBufferView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

class CrossfadeBypass;
class ProcessingMemoryPool;

/// The last stage of one signal path: a latency-compensation delay per channel whose length changes
/// through a crossfade, a smoothed output gain and a fade to silence. Init, ReserveLatencyComp and the
/// destructor run where the owner is built; everything else on the audio thread (setters between blocks).
class ModeUtilityProcessor {
public:
    ModeUtilityProcessor();
    ~ModeUtilityProcessor();
    ModeUtilityProcessor(const ModeUtilityProcessor&) = delete;
    ModeUtilityProcessor& operator=(const ModeUtilityProcessor&) = delete;

    void Init(uint32_t channels, float sampleRate);
    void Reset();
    /// Empties the latency lines and carries out a pending latency change now, leaving the gain and the
    /// mute as they are: for a stage heard again after silent blocks it did not process.
    void ClearHistory();
    /// Changes the block in place; scratch for one silent block comes from `pool`.
    void Process(const MultichannelBufferView<float>& buffers, ProcessingMemoryPool& pool);

    void SetOutputGain(float linearGain) noexcept;
    void SetMuted(bool muted) noexcept;
    /// True once the fade to silence has finished.
    bool IsMuted() const noexcept { return muteFade_.GetState() == FadeSwitch::State::On; }

    /// Within the reserved length this does not allocate.
    void SetLatencyComp(uint32_t samples);
    void SetLatencyCompWithCrossfade(uint32_t samples);
    void ReserveLatencyComp(uint32_t samples);
    uint32_t GetLatency() const noexcept { return latencySamples_; }

    uint32_t GetScratchSize(uint32_t frames) const noexcept;
    /// False makes every block take the full path that the shortcut for a muted stage at rest stands for,
    /// so that a test can hold one against the other.
    void AllowRestShortcuts(bool allow) noexcept { restShortcuts_ = allow; }
    float GetCurrentGain() const noexcept { return currentGain_; }

private:
    struct DelayRing {
        std::vector<float> ring;
        /// The ring's length, kept beside it for the blocks: set wherever the ring is sized.
        uint32_t length = 0;
        uint32_t position = 0;
    };
    void delay(const MultichannelBufferView<float>& buffers) noexcept;

    std::vector<DelayRing> delayLines_;
    std::unique_ptr<CrossfadeBypass> crossfader_;
    FadeSwitch muteFade_;
    float targetGain_ = 0.0f;
    float currentGain_ = 0.0f;
    float gainCoefficient_ = 1.0f;
    bool snap_ = true;
    bool latencyEnabled_ = false;
    bool restShortcuts_ = true;
    uint32_t latencySamples_ = 0;
    uint32_t channels_ = 0;
};

} // namespace DSP
