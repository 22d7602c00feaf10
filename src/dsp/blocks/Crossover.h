#pragma once

#include "dsp/blocks/AudioProcessor.h"
#include "dsp/blocks/DataTail.h"

#include <memory>
#include <vector>

class Fir;

namespace DSP {

class PartConvNoLock;

/// Splits every channel into frequency bands that add up to the input delayed by the filters' group
/// delay. Each band but the last is a linear-phase FIR designed from the crossover frequencies, with
/// raised-cosine transitions over log frequency, run through a partitioned convolver at the block size;
/// the last band is the delayed input minus the others. Designing allocates; processing does not,
/// unless a block exceeds the configured size. One thread at a time.
class Crossover : public AudioProcessor {
public:
    static constexpr uint32_t kMaxFilterLength = 1000000;

    Crossover();
    ~Crossover() override;

    void Configure(int32_t channelCount, int32_t sampleRate, int32_t maxBlockSize) override;
    /// Designs bandCount - 1 filters of filterLength taps from the ascending crossover frequencies.
    /// width 1 gives rectangular bands, smaller widths wider transitions. With reset, every band
    /// starts a new convolver and so forgets its history.
    void SetImpulse(int32_t bandCount, uint32_t filterLength, const float* crossoverHz, bool reset, float sampleRate,
        float width, float kaiserBeta);
    /// Band b of channel c is written at bandOutputs[b][c] + offset; the inputs stay as they are.
    void ProcessStage(const float* const* inputs, uint32_t frames, float* const* const* bandOutputs, uint32_t offset);
    /// The bands stacked per channel: band b of channel c at outputs[c] + b x frames, or, with outputs
    /// null, in the input channels, which must then hold bandCount x frames samples.
    void Process(float* const* inputs, uint32_t frames, float* const* outputs) override;
    void Reset() override;

    int32_t GetBandCount() const noexcept { return bandCount_; }
    const std::vector<float>& GetBandImpulse(int32_t band) const { return bandImpulses_[size_t(band)]; }

private:
    void designMagnitudes(int32_t band, const float* crossoverHz, uint32_t filterLength, float sampleRate, float width,
        std::vector<float>& magnitudes) const;
    void loadBand(int32_t band, uint32_t filterLength, float sampleRate, bool reset, const std::vector<float>& impulse);
    int32_t blockOrder() const noexcept;
    void sizePointerTables();

    std::vector<std::shared_ptr<PartConvNoLock>> bandConvolvers_;
    int32_t bandCount_ = 1;
    DataTail inputCopy_;
    DataTail dryDelay_;
    std::vector<float*> bandOutputPointers_;
    std::vector<std::vector<float>> bandImpulses_;
    // The stacked layout's per-band channel tables, for Process.
    std::vector<float*> stackedPointers_;
    std::vector<float* const*> stackedBands_;
    std::shared_ptr<Fir> designer_;
};

} // namespace DSP
