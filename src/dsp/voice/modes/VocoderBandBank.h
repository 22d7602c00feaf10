#pragma once

#include "dsp/blocks/FilterStatePair.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/PeakDecayFollower.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

class ElementHost;

/// One channel-vocoder band: a band-pass (or, as the top band, high-pass) of the voice whose level is
/// imposed on the same band of the carrier, which is filtered once before and once after. Carrier
/// signals are interleaved by channel. Built with its bank; processed on the audio thread.
class VocoderBand {
public:
    VocoderBand(ElementHost& host, uint32_t channels, uint32_t maxBlock, float sampleRate);

    void SetAnalysisFrequency(float hz) noexcept;
    void SetSynthesisFrequency(float hz) noexcept;
    void SetQ(float q) noexcept { voiceDamping_ = 1.0f / q; }
    void SetFirstCarrierQ(float q) noexcept { firstCarrierDamping_ = 1.0f / q; }
    void SetSecondCarrierQ(float q) noexcept { secondCarrierDamping_ = 1.0f / q; }
    void SetGain(float dB) noexcept;
    void SetHighPassMode(bool on) noexcept { highPass_ = on; }
    void SetEnvelopeCurve(float amount) noexcept;
    /// Envelope smoothing per second.
    void SetEnvelopeSpeed(float speed) noexcept;
    void Reset() noexcept;

    /// Writes the band's share of the carrier `carrier` into `band` (frames x channels, interleaved);
    /// `voice` is mono and `envelope` holds `frames` floats of scratch.
    void Process(float* band, const float* voice, const float* carrier, float* envelope, uint32_t frames) noexcept;

    bool IsHighPass() const noexcept { return highPass_; }
    float GetGain() const noexcept { return gain_; }
    float GetVoiceCoefficient() const noexcept { return voiceCoefficient_; }
    float GetCarrierCoefficient() const noexcept { return carrierCoefficient_; }
    float GetVoiceDamping() const noexcept { return voiceDamping_; }
    float GetFirstCarrierDamping() const noexcept { return firstCarrierDamping_; }
    float GetSecondCarrierDamping() const noexcept { return secondCarrierDamping_; }
    float GetEnvelopeCoefficient() const noexcept { return envelopeCoefficient_; }

private:
    friend class VocoderBandBank;
    float coefficientFor(float hz) const noexcept;

    float sampleRate_ = 44100.0f;
    uint32_t channels_ = 1;
    float voiceCoefficient_ = 0.0f;
    float voiceDamping_ = 1.0f;
    float carrierCoefficient_ = 0.0f;
    float firstCarrierDamping_ = 1.0f;
    float secondCarrierDamping_ = 1.0f;
    float gain_ = 1.0f;
    bool highPass_ = false;
    float envelopeCurve_ = 0.01f;
    bool secondCarrierFilter_ = true;
    FilterStatePair voiceBandPass_;
    FilterStatePair voiceHighPass_;
    FilterStatePair carrierBandPass1_;
    FilterStatePair carrierHighPass1_;
    FilterStatePair carrierBandPass2_;
    FilterStatePair carrierHighPass2_;
    float envelopeLevel_ = 0.0f;
    float envelopeStart_ = 0.0f;
    float envelopeCoefficient_ = 1.0f;
    PeakDecayFollower voicePeak_{1};
};

/// The vocoder's filter bank: up to 15 bands of the voice imposed on the carrier, a sibilance path that
/// adds the voice's top end gated by the carrier's level, and an output gain. Create where the element
/// is built (it reserves its scratch there); setters between blocks; Process on the audio thread.
class VocoderBandBank {
public:
    static constexpr uint32_t kMaxBands = 15;

    static void Create(std::unique_ptr<VocoderBandBank>& holder, ElementHost& host, uint32_t channels,
        uint32_t maxBlock, uint32_t bands, float sampleRate);
    static void Destroy(std::unique_ptr<VocoderBandBank>& holder) noexcept { holder.reset(); }

    VocoderBandBank(ElementHost& host, uint32_t channels, uint32_t maxBlock, uint32_t bands, float sampleRate);

    void Reset() noexcept;
    uint32_t GetScratchSize() const noexcept;
    /// `carrier` may be the output's own buffers; output and carrier have the bank's channel count.
    void Process(const MultichannelBufferView<float>& output, const MultichannelBufferView<const float>& voice,
        const MultichannelBufferView<const float>& carrier);

    void SetBandFrequency(uint32_t band, float hz);
    void SetBandQ(uint32_t band, float q);
    void SetFrequencyRatio(float ratio);
    void SetSynthesisSpread(float exponent);
    void SetFirstCarrierQFactor(float factor);
    void SetSecondCarrierQFactor(float factor);
    void SetBandCount(uint32_t count);
    void SetLastBandHighPass(bool on);
    void SetBandGain(uint32_t band, float dB);
    void SetOutputGain(float dB);
    /// -50 dB or below switches the sibilance path off.
    void SetSibilanceGain(float dB);
    void SetSibilanceFrequency(float hz);
    void SetEnvelopeCurve(float amount);
    void SetEnvelopeSpeed(float speed);

    uint32_t GetBandCount() const noexcept { return activeBands_; }
    const VocoderBand& GetBand(uint32_t band) const noexcept { return *bands_[band]; }
    float GetBandFrequency(uint32_t band) const noexcept { return frequencies_[band]; }
    float GetBandQ(uint32_t band) const noexcept { return qs_[band]; }
    float GetOutputGain() const noexcept { return outputGain_; }
    float GetSibilanceGain() const noexcept { return sibilanceGain_; }
    float GetSibilanceCoefficient() const noexcept { return sibilanceCoefficient_; }
    float GetFrequencyRatio() const noexcept { return frequencyRatio_; }

private:
    /// Whether the active bands can run side by side, their tuning worked out again if a setter moved it.
    bool arrangedSideBySide() noexcept;
    /// Runs the active band-pass bands side by side, frame by frame, on the carrier's channels, and a
    /// high-pass last band on its own, on `interleaved`, the carrier's frames one after another.
    void processSideBySide(float* sum, const float* voice, const float* interleaved, const float* const* carriers,
        float* envelope, float* highPassBand, uint32_t frames) noexcept;
    void updateFrequencies() noexcept;
    void applyQ(uint32_t band) noexcept;

    static constexpr uint32_t kPaddedBands = 16; ///< kMaxBands rounded up to whole groups of four
    /// Four bands side by side, one to a lane.
    using Quad = double __attribute__((vector_size(32)));
    static constexpr uint32_t kQuads = kPaddedBands / 4;
    /// One filter's coefficients for four bands.
    struct QuadFilter {
        Quad g{}, gk{}, d{}, twoG{};
    };
    /// One filter's coefficients for each band run side by side, in the bands' order, four to a quad.
    using SideBySideFilter = std::array<QuadFilter, kQuads>;
    /// Whether the bands can run side by side, and what they read of their bands' settings there, worked
    /// out again only after a setter has moved one: at a few dozen frames a block, working it out afresh
    /// cost more than the filters. The loops read it where it lies.
    struct SideBySideTuning {
        SideBySideFilter voice{}, firstCarrier{}, secondCarrier{};
        alignas(16) std::array<float, kPaddedBands> speed{}, curve{}, curveTop{}, gain{};
        /// The bands run side by side, and the high-pass last band run on its own, if any.
        uint32_t bands = 0;
        VocoderBand* highPass = nullptr;
        bool sideBySide = false;
        bool valid = false;
    };
    /// Works out the arrangement of the active bands and, where they can run side by side, their tuning.
    void tuneSideBySide() noexcept;
    static constexpr uint32_t kMaxSideBySideLanes = 2;
    /// The side-by-side bands' filter states and envelope levels, kept in the layout their loops use from
    /// one block to the next: moving them in and out of every band cost more than the filters at a few
    /// dozen frames a block. While `bands` is not zero, bands
    /// 0 to `bands` - 1 keep their band-pass states and level here, and their own copies are stale; lanes
    /// past `bands` hold nothing read.
    struct SideBySideState {
        Quad voiceA[kQuads]{}, voiceB[kQuads]{};
        Quad firstA[kMaxSideBySideLanes][kQuads]{}, firstB[kMaxSideBySideLanes][kQuads]{},
            secondA[kMaxSideBySideLanes][kQuads]{}, secondB[kMaxSideBySideLanes][kQuads]{};
        alignas(16) std::array<float, kPaddedBands> level{};
        uint32_t bands = 0;
    };
    /// Makes `bands` bands' states live in `held_`, handing back those of a different set first.
    void holdStates(uint32_t bands) noexcept;
    /// Gives the held states back to their bands, for any path that reads them there.
    void releaseStates() noexcept;

    ElementHost* host_ = nullptr;
    float sampleRate_ = 44100.0f;
    uint32_t channels_ = 1;
    uint32_t maxBlock_ = 0;
    std::vector<std::unique_ptr<VocoderBand>> bands_;
    double piOverSampleRate_ = 0.0;
    FilterStatePair sibilance1_;
    FilterStatePair sibilance2_;
    PeakDecayFollower carrierPeak_;
    float sibilanceCoefficient_ = 0.0f;
    float sibilanceDamping_ = 1.4144272f;
    std::vector<float> frequencies_;
    std::vector<float> qs_;
    float analysisSpread_ = 1.0f;
    float synthesisSpread_ = 1.0f;
    float frequencyRatio_ = 1.0f;
    float firstCarrierQFactor_ = 0.5f;
    float secondCarrierQFactor_ = 0.5f;
    uint32_t activeBands_ = 11;
    float outputGain_ = 0.251188636f; // -12 dB
    float sibilanceGain_ = 3.98107171f; // +12 dB
    bool lastBandHighPass_ = false;
    SideBySideTuning tuning_;
    SideBySideState held_;
    /// The runs of a block of up to `maxBlock_` frames.
    std::vector<float> ownRuns_;
};

/// The highest frequency a voice-mode filter may be tuned to at `sampleRate`: the tangent behind the
/// coefficients has its pole at half the rate.
float HighestFilterFrequency(float sampleRate) noexcept;

} // namespace DSP
