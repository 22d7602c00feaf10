#pragma once

#include "dsp/blocks/EnvelopeFollower.h"
#include "dsp/blocks/LpcCoeffs.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/modes/CompuSpeak.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

/// What a voice model analyses with: its processing rate, whether it converts to it, the predictor
/// order and the analysis frame length in samples at the processing rate.
struct CompuSpeak::LpcSettings {
    float processingRate = 9000.0f;
    uint8_t useProcessingRate = 1;
    int32_t order = 10;
    int32_t windowLength = 200;

    static LpcSettings Math() noexcept { return {7000.0f, 1, 8, 300}; }
    static LpcSettings Spell() noexcept { return {9000.0f, 1, 10, 200}; }
    static LpcSettings Read() noexcept { return {11000.0f, 1, 16, 120}; }
};

/// One analysed frame: reflection coefficients, the pitch lag found, voicing and the excitation gain.
struct CompuSpeak::LpcFrameResult {
    std::vector<float> coefficients;
    uint32_t pitchLag = 0;
    bool voiced = false;
    float gain = 0.0f;
};

/// A one-pole glide toward a target that lands on it exactly once a step no longer changes the value.
class CompuSpeak::OnePoleSmoother {
public:
    /// Writes n smoothed values; a pending snap jumps to the target first.
    void Run(float* out, uint32_t n) noexcept;

    float target = 0.0f;
    float current = 0.0f;
    float coefficient = 1.0f;
    bool snap = true;
};

/// The normalised all-pole lattice of one channel: the resynthesis filter built from reflection
/// coefficients, each strictly inside (-1, 1).
class CompuSpeak::LpcLatticeState {
public:
    void resize(uint32_t order);
    void clear() noexcept;
    /// Filters count samples in place.
    void process(float* run, uint32_t count, const float* k) noexcept;
    /// The stages' rotations, sqrt(1 - k^2), and the gain that undoes their product, returned: one set
    /// serves every channel filtered with the same coefficients.
    static float Rotations(const float* k, uint32_t order, float* rotations) noexcept;
    /// The same filtering with `rotations` and `scale` from Rotations for k.
    void process(float* run, uint32_t count, const float* k, const float* rotations, float scale) noexcept;

private:
    std::vector<float> backward_;
    std::vector<float> forward_;
    std::vector<float> rotation_;
};

/// The fixed parts of a model's analysis: frame length, order, Hamming window, pitch-lag range,
/// voicing threshold and the recursion's working memory.
class CompuSpeak::LpcAnalysisSetup {
public:
    void Build(uint32_t windowLength, uint32_t order, float rate, float lowestPitchHz, float highestPitchHz);
    /// Analyses windowLength samples; scratch holds 2 x windowLength floats.
    void Analyse(const float* frame, float* scratch, LpcFrameResult& result) noexcept;

    float voicingThreshold = 0.3f;
    uint32_t windowLength = 0;
    uint32_t order = 0;
    uint32_t minLag = 0;
    uint32_t maxLag = 0;
    std::vector<float> window;
    LpcCoeffs levinsonState;
};

/// One voice model of the computer voice. It converts the voice and the carrier from the host rate to
/// the model's processing rate, estimates an all-pole model of each consecutive voice frame there,
/// resynthesises the carrier through it (voiced frames keep the carrier as excitation, unvoiced ones
/// use noise shaped by the carrier's envelope) and converts the result back. The carrier path's delay
/// is latencyForSettings at every block size. Construction allocates; process does not. Processing
/// side only.
class CompuSpeak::LpcAnalyzer {
public:
    LpcAnalyzer(uint32_t channels, uint32_t maxBlockFrames, const LpcSettings& settings, float sampleRate);
    ~LpcAnalyzer();
    LpcAnalyzer(const LpcAnalyzer&) = delete;
    LpcAnalyzer& operator=(const LpcAnalyzer&) = delete;

    void configure(const LpcSettings& settings);
    void reset();
    /// io holds the carrier on entry and the resynthesised voice on return.
    void process(const MultichannelBufferView<const float>& voice, const MultichannelBufferView<float>& io,
        ProcessingMemoryPool& host) noexcept;
    uint32_t getScratchSize() const noexcept;
    /// Host samples between carrier in and voice out with those settings at this host rate.
    uint32_t latencyForSettings(const LpcSettings& settings) const noexcept;

    void setGainSmoothingTime(float seconds);
    void setVoicingSmoothingTime(float seconds);
    void setUpdatePeriod(float seconds);
    void setCoefficientSmoothingTime(float seconds);
    void setVoicedNoise(float amount);
    void setGlideTime(float seconds);
    void setNoiseLevel(float gain);
    /// 0 reduces the carrier's rate before the resynthesis, 1 the output's after it.
    void setBitsPosition(int32_t position);
    /// Reduces the output's sample rate by 2^-x.
    void setBitsDecay(float x);
    /// Holds each analysed frame for this long before the next analysis.
    void setFrameHold(float seconds);
    /// The voicing threshold, 0 to 1.
    void setBatsAmount(float amount);
    /// False makes every channel convert its own carrier down even where it matches channel 0's, so that
    /// a test can hold the shared conversion against the full one.
    void shareMatchingChannels(bool share) noexcept;

    /// Resynthesises n frames of io at the analysis rate in place (the second half of process).
    void synthesize(const MultichannelBufferView<float>& io, ProcessingMemoryPool& host) noexcept
    {
        synthesize(io.GetChannelPointers(), io.GetNumChannels(), io.GetNumFrames(), host);
    }
    /// The same on `n` frames of each of `channels` runs.
    void synthesize(float* const* io, uint32_t channels, uint32_t n, ProcessingMemoryPool& host) noexcept;

    const LpcSettings& getSettings() const noexcept;
    const LpcFrameResult& getResult() const noexcept;
    /// The result the resynthesis uses until the next analysis (for tests and meters).
    LpcFrameResult& editResult() noexcept;
    float getAnalysisRate() const noexcept;
    float getBitsRateFactor() const noexcept;
    uint32_t getHoldFrames() const noexcept;
    uint32_t getAnalysedFrames() const noexcept;
    const LpcAnalysisSetup& getAnalysisSetup() const noexcept;

    /// One standard normal value from the analyser's own generator.
    float gauss() noexcept;

    struct State;

private:
    void feedDirect(const float* voice, const MultichannelBufferView<float>& io, uint32_t offset, uint32_t n,
        ProcessingMemoryPool& host) noexcept;
    void feedConverted(const float* voice, const MultichannelBufferView<float>& io, uint32_t offset, uint32_t n,
        ProcessingMemoryPool& host) noexcept;
    /// Which channels rest on channel 0 for the next n carrier samples from offset on.
    void matchChannels(const MultichannelBufferView<float>& io, uint32_t count, uint32_t offset, uint32_t n) noexcept;
    void onFrameComplete(const float* frame, ProcessingMemoryPool& host) noexcept;
    void reduceRate(const MultichannelBufferView<float>& io) noexcept;

    std::unique_ptr<State> state_;
};

} // namespace DSP
