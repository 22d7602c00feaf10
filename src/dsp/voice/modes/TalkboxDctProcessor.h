#pragma once

#include "dsp/blocks/CosineTransform.h"
#include "dsp/blocks/DataTail.h"
#include "dsp/blocks/FrameQueue.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/OversampledFilterbank.h"
#include "dsp/blocks/RunningAverages.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

class ProcessingMemoryPool;

namespace Synapse {
class PitchTracker;
}

/// The talkbox's spectral imprint: frame by frame in the short-time Fourier domain it takes the smoothed
/// envelope of the voice (log power, cosine transform, a lifter whose cut-off follows the voice's pitch
/// period, back and exp) and imposes it on every carrier channel, optionally shifted in frequency, at the
/// voice's level within limits, with the voice's own spectrum blended in above a sibilance crossover.
///
/// The analysis resolution follows a latency shift: the transform spans 0.05 s / 2^shift. The "normal"
/// (0) and "minimal" (2) resolutions are built by the constructor, so switching between them on the
/// audio thread allocates nothing; any other shift is built on first use. Audio thread only.
///
/// A frame's work comes in three steps, which a host's small blocks need not meet in one call: the
/// pitch, as soon as the tracker's window (centred on the transform's) has come in; the voice's
/// envelope analysis, when the hop is complete; and the shaping and resynthesis of the carriers, at the
/// start of the next call, before the frame's first sample goes out.
class TalkboxDctProcessor {
public:
    struct Limit {
        float value = 0.0f;
        bool enabled = false;
    };

    /// How many of each of the frames' steps one call of `process` ran.
    struct FrameSteps {
        uint32_t pitch = 0;
        uint32_t voice = 0;
        uint32_t shaping = 0;
    };

    TalkboxDctProcessor(float sampleRate, int32_t channels, int32_t maxBlockFrames);
    ~TalkboxDctProcessor();
    TalkboxDctProcessor(const TalkboxDctProcessor&) = delete;
    TalkboxDctProcessor& operator=(const TalkboxDctProcessor&) = delete;

    /// Makes the resolution of the current latency shift the active one (building it if needed).
    void Configure();
    /// Clears all signal state: overlap buffers, pitch history, the frame queue.
    void Reset();

    /// Reconfigures for the shift and resets.
    void setLatencyShift(int32_t shift);
    /// The latency in samples the stage has with that shift: the size of its transform.
    uint32_t latencySamples(int32_t shift) const noexcept;

    void setEnvelopeDepth(float percent) noexcept { envelopeDepthPercent_ = percent; }
    /// Formant shift in semitones; positive moves the voice's formants up.
    void setShift(float semitones) noexcept { shiftSemitones_ = semitones; }
    void setSibilanceFrequency(float hz) noexcept { sibilanceHz_ = hz; }
    void setSibilanceGain(float gain) noexcept { sibilanceGain_ = gain; }
    /// True: output level follows the voice frame's level; false: the carrier frame keeps its own.
    void setLevelFollowsVoice(bool follows) noexcept { levelFollowsVoice_ = follows; }
    void setGainCeiling(Limit limit) noexcept { gainCeiling_ = limit; }
    void setGainFloor(Limit limit) noexcept { gainFloor_ = limit; }

    /// One block. voice channel 0 is the voice; carrier has the stage's channel count; output and carrier
    /// may be the same block. The output lags by latencySamples of the current shift.
    ///
    /// With `scratch`, which must have GetScratchSize() to spare, what a step of a frame writes and reads
    /// within the call (the tracker's spectrum and lag values, the frames the banks build, the carriers'
    /// spectra) lies there rather than in the stage's own memory: the steps come in different calls, and
    /// so each one finds the lines the one before wrote still in cache, where each buffer of its own would
    /// have been cold. The output is the same bit for bit.
    void process(const MultichannelBufferView<float>& output, const MultichannelBufferView<const float>& voice,
        const MultichannelBufferView<const float>& carrier, ProcessingMemoryPool* scratch = nullptr) noexcept;
    /// The scratch `process` takes at most, whatever the latency shift.
    uint32_t GetScratchSize() const noexcept;

    /// On (the default), the steps of a frame are spread over the calls as described above; off, all three
    /// run in the call that completes the hop. The output is the same bit for bit either way: each step
    /// reads what it read before, and the settings a frame is shaped with are those of the call that
    /// completed its hop.
    void setSpreadsFrame(bool spread) noexcept { spreadsFrame_ = spread; }
    /// On (the default), carrier channels whose frame and filterbank state equal the first's to the bit
    /// (a mono carrier on every channel) are shaped once and copied: the output is the same bit for bit.
    void setSharesAlikeCarriers(bool share) noexcept { sharesAlikeCarriers_ = share; }
    /// What the last call of `process` ran of the frames' work.
    FrameSteps lastCallSteps() const noexcept { return lastCallSteps_; }

    int32_t getLatencyShift() const noexcept { return latencyShift_; }
    int32_t getFFTSize() const noexcept;
    int32_t getHop() const noexcept;
    /// The pitch that sets the lifter of the newest frame whose pitch is known, in Hz.
    float getLastPitchHz() const noexcept { return lastPitchHz_; }
    /// The lifter cut-off of that frame, in cepstral bins.
    int32_t getLastCutoff() const noexcept { return lastCutoff_; }
    /// The level-matching gain of the last frame shaped, on a channel.
    float getLastGain(int32_t channel) const noexcept;

    static constexpr float kAnalysisSeconds = 0.05f;
    static constexpr int32_t kOverlap = 8;
    static constexpr float kDefaultPitchHz = 200.0f;
    static constexpr float kPitchSmoothingSeconds = 0.1f;
    static constexpr float kConfidentClarity = 0.5f;
    static constexpr float kLowestPitchHz = 80.0f;
    static constexpr float kHighestPitchHz = 1000.0f;

private:
    /// Everything whose size depends on the resolution.
    struct Resolution;

    /// The settings the shaping of a frame reads, as they were when its hop completed.
    struct Shaping {
        float envelopeDepthPercent = 100.0f;
        float shiftSemitones = 0.0f;
        float sibilanceHz = 0.0f;
        float sibilanceGain = 0.0f;
        bool levelFollowsVoice = true;
        Limit gainCeiling;
        Limit gainFloor;
    };

    Resolution& resolutionFor(int32_t shift);
    void buildResolution(Resolution& r, int32_t shift);
    /// Forgets the steps taken for the hop being collected and the frame waiting to be shaped.
    static void restartSteps(Resolution& r) noexcept;
    /// The hop's voice from where the ring stopped to `upTo` samples into the hop.
    static void fillRing(Resolution& r, uint32_t upTo) noexcept;
    void analysePitch(ProcessingMemoryPool* scratch) noexcept;
    void analyseVoice(ProcessingMemoryPool* scratch) noexcept;
    void shapeFrame(ProcessingMemoryPool* scratch) noexcept;
    /// Whether every carrier channel's hop and filterbank state equal the first's.
    static bool carriersAlike(const Resolution& r, const float* const* carriers, uint32_t channels) noexcept;

    float sampleRate_;
    int32_t channels_;
    int32_t maxBlockFrames_;
    float envelopeDepthPercent_ = 100.0f;
    float shiftSemitones_ = 0.0f;
    float sibilanceHz_ = 3000.0f;
    int32_t latencyShift_ = 0;
    bool levelFollowsVoice_ = true;
    float sibilanceGain_ = float(std::exp(-2.763102));
    Limit gainCeiling_;
    Limit gainFloor_;

    bool spreadsFrame_ = true;
    bool sharesAlikeCarriers_ = true;
    FrameSteps lastCallSteps_;

    std::vector<std::unique_ptr<Resolution>> resolutions_;
    Resolution* active_ = nullptr;
    float lastPitchHz_ = kDefaultPitchHz;
    int32_t lastCutoff_ = 0;
};

} // namespace DSP
