#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/modes/ModeCarrierStage.h"

#include <cstdint>
#include <memory>

namespace DSP {

class CrossfadeBypass;
class ElementHost;
class EnvelopeMatcher;
class VocoderBandBank;
class VocoderSpectralFrontEnd;

/// The vocoder voice mode: renders the mode's synthesizer carrier (or takes the sidechain), imposes the
/// processed voice on it through the band bank, matches its level to the voice and adds it through the
/// mode's output stage to the mode bus. Three variants ("smooth", "vintage", "hard") switch through a
/// crossfade. Built where the element is built; setters between blocks; Process on the audio thread.
class VocoderModeProcessor {
public:
    enum class Variant : uint32_t { Smooth = 0, Vintage = 1, Hard = 2 };
    static constexpr uint32_t kBands = 15;

    VocoderModeProcessor(ElementHost& host, uint32_t voices, uint32_t channels, uint32_t maxBlock, float sampleRate);
    ~VocoderModeProcessor();
    VocoderModeProcessor(const VocoderModeProcessor&) = delete;
    VocoderModeProcessor& operator=(const VocoderModeProcessor&) = delete;

    void Reset();
    ModeCarrierStage& GetCarrierStage() noexcept { return carrier_; }
    ModeUtilityProcessor& GetLatencyCompensation() noexcept { return carrier_.GetModeUtility(); }
    const VocoderBandBank& GetBandBank() const noexcept { return *bands_; }

    /// 0 smooth, 1 vintage, 2 hard.
    void SetMode(uint32_t mode);
    uint32_t GetMode() const noexcept { return currentMode_; }
    /// -100..100: the carrier bands move from half to twice the voice bands.
    void SetParam1(float value);
    /// 0..100: band emphasis and sibilance.
    void SetParam2(float value);
    /// 0..100: envelope speed.
    void SetParam3(float value);

    static float FrequencyRatioFor(float param1) noexcept;
    static float EnvelopeSpeedFor(float param3) noexcept;

    uint32_t GetLatency() const noexcept;
    uint32_t GetScratchSize() const noexcept;

    /// Adds the mode's output into `bus`. `levelReference` and `singer` feed the carrier; `voice` is the
    /// processed mono voice, the modulator; `sidechain` (null when absent) is an external carrier.
    void Process(const MultichannelBufferView<float>& bus, ModeVoiceBlock& block, const float* levelReference,
        uint32_t levelFrames, const float* singer, uint32_t singerFrames, const float* voice, uint32_t voiceFrames,
        const MultichannelBufferView<const float>* sidechain, ProcessingMemoryPool& pool, uint16_t flags);

private:
    /// What the signal path keeps between blocks, as a reset leaves it; the carrier stage aside.
    void clearHistory();
    void applyRecord(uint32_t mode);
    void applyParam2() noexcept;

    ModeCarrierStage carrier_;
    std::unique_ptr<VocoderSpectralFrontEnd> frontEnd_;
    std::unique_ptr<VocoderBandBank> bands_;
    std::unique_ptr<EnvelopeMatcher> matcher_;
    std::unique_ptr<CrossfadeBypass> modeCrossfader_;
    uint32_t channels_ = 1;
    uint32_t maxBlock_ = 0;
    uint32_t currentMode_ = 1;
    uint32_t requestedMode_ = 1;
    float param1_ = 0.0f;
    float param2_ = 0.0f;
    float param3_ = 50.0f;
};

} // namespace DSP
