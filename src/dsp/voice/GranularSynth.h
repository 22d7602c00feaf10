#pragma once

#include "dsp/blocks/Resampler.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace DSP::Synapse {

/// What the two pitch-synchronous resynthesis engines share: they read the element's input ring at a
/// position trailing the newest sample, keep per-voice pitch ratio, delay, gain and on/off state that the
/// element sets every sample, advance one step per input sample (`tick`) and deliver one block per voice
/// (`render`). Audio thread only; the constructor allocates.
class GranularSynth {
public:
    /// The quality picks the reader: 0 linear, 1 and 2 windowed sinc with 3 and 8 zero crossings.
    enum class Quality : uint32_t { Low = 0, Medium = 1, High = 2 };
    /// The largest block that `render` accepts.
    static constexpr uint32_t kMaxBlockFrames = 8192;

    GranularSynth(std::span<const float> inputRing, uint32_t voices, uint32_t minLag, uint32_t maxLag);
    virtual ~GranularSynth();
    GranularSynth(const GranularSynth&) = delete;
    GranularSynth& operator=(const GranularSynth&) = delete;

    virtual void setLagRange(uint32_t minLag, uint32_t maxLag) = 0;
    /// One input-sample step, reading the ring around `readPosition`.
    virtual void tick(uint32_t readPosition) noexcept = 0;
    /// Writes `frames` (at most kMaxBlockFrames) samples into each voice's buffer.
    virtual void render(uint32_t frames, float* const* voiceBuffers) noexcept = 0;
    /// `render` of the voices that sound in the block, each marked in `written` (one entry per voice);
    /// the buffers of the others are left as they were, to be taken as silence. By default every voice
    /// is written.
    virtual void renderWritten(uint32_t frames, float* const* voiceBuffers, bool* written) noexcept
    {
        render(frames, voiceBuffers);
        std::fill_n(written, voiceCount_, true);
    }
    /// The detected period in input samples.
    virtual void setPeriod(float periodSamples) noexcept = 0;
    virtual void setClarity(float clarity) noexcept = 0;
    virtual void setVoiceGain(uint32_t voice, float gain) noexcept = 0;
    virtual void setVoiceActive(uint32_t voice, bool active) noexcept = 0;
    /// `setVoiceActive` of the first `count` voices, in one call per sample.
    virtual void setVoicesActive(uint32_t count, const bool* active) noexcept
    {
        for (uint32_t k = 0; k < count; ++k)
            setVoiceActive(k, active[k]);
    }
    virtual void setVoicePitchRatio(uint32_t voice, float ratio) noexcept = 0;
    virtual float getVoicePitchRatio(uint32_t voice) const noexcept = 0;
    virtual void setVoiceDelay(uint32_t voice, float delaySamples) noexcept = 0;
    virtual float getVoiceDelay(uint32_t voice) const noexcept = 0;
    virtual void reset() noexcept = 0;

    void setQuality(uint32_t quality) noexcept { quality_ = quality > 2 ? 2 : quality; }
    uint32_t getQuality() const noexcept { return quality_; }
    uint32_t getVoiceCount() const noexcept { return voiceCount_; }

protected:
    /// One value of the ring at a fractional position in [0, L).
    float readSample(double position) const noexcept;
    /// For each run, its count of values from its position (in [0, L)) on, its step apart, each position
    /// wrapped once into the ring; each run's values right after the last one's. `ring` is the input ring
    /// or another of its length. Inline: the grains read every run of a block in one call.
    void readBlocks(const float* ring, const ResamplerRun* runs, uint32_t count, float* out) const noexcept
    {
        const uint32_t length = ringLength();
        if (quality_ == 0 || length == 0) {
            for (uint32_t r = 0; r < count; ++r) {
                readLinearBlock(ring, runs[r].position, runs[r].step, runs[r].count, out);
                out += runs[r].count;
            }
            return;
        }
        reader().InterpolateRuns(ring, length, runs, count, out);
    }
    /// How far around a read position the reader reaches: 1 for linear reads.
    uint32_t interpolatorLength() const noexcept;
    /// The finest reader, whatever the quality: for reading the input between samples where no grain is read.
    const Resampler& finestReader() const noexcept { return *sinc8_; }
    uint32_t ringLength() const noexcept { return uint32_t(ring_.size()); }
    float ringAt(uint32_t index) const noexcept { return ring_[index]; }

    std::span<const float> ring_;
    uint32_t voiceCount_ = 1;
    uint32_t minLag_ = 1;
    uint32_t maxLag_ = 1;

private:
    const Resampler& reader() const noexcept { return quality_ == 1 ? *sinc3_ : *sinc8_; }
    /// readBlock with reads between neighbouring samples, or of an empty ring.
    void readLinearBlock(const float* ring, double position, double step, uint32_t n, float* out) const noexcept;
    float readLinear(const float* ring, double position) const noexcept;

    std::shared_ptr<Resampler> sinc3_;
    std::shared_ptr<Resampler> sinc8_;
    uint32_t quality_ = 2;
};

} // namespace DSP::Synapse
