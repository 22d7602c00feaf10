#pragma once

#include "dsp/blocks/IIRFilter.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/voice/CorrectionAmountDelegate.h"
#include "dsp/voice/GranularSynthLent.h"
#include "dsp/voice/GranularSynthPSOLA.h"
#include "dsp/voice/PitchTracker.h"
#include "dsp/voice/VoiceMixerDelegate.h"
#include "dsp/voice/modes/StateVariableFilter.h"

#include <functional>
#include <memory>
#include <vector>

namespace DSP::Synapse {

/// The element "Synapse": analyses a monophonic voice and resynthesises it as a set of pitch-shifted
/// voices. Each sample goes into a circular buffer; every hop the pitch tracker reads a decimated copy;
/// every sample a correction delegate sets each voice's ratio, delay and state, and the current engine
/// steps at a read position that trails the input by the element's latency. Each block's voices then go
/// to a mixer delegate, or are summed into every channel. Constructed on the UI thread; processing,
/// reset and the parameter setters run on the audio thread.
class Synapse final : public ElementDispatcher {
public:
    enum Param : unsigned {
        kFormantScaling = 0,
        kBypass,
        kAnalyze,
        kLowLatency,
        kVocalRange,
        kFormantPreservation,
        kResamplingQuality,
        kDetectGranulePeaks,
        kStereoInputMode,
        kNoteSensitivity,
        kLowpassPrefilterFrequency,
        kHighpassPrefilterFrequency,
        kAveragingTime,
        kClippingThreshold,
        kDisableDynamicProgramming,
        kDynamicProgrammingPatches,
        kParamCount
    };
    enum class VocalRange : unsigned { Bass = 0, TenorAlto = 1, Soprano = 2 };
    enum class StereoInput : unsigned { Left = 0, Right = 1, Sum = 2 };

    /// The mixer receives at most this many voices and channels.
    static constexpr unsigned kMaxMixerVoices = 12;
    static constexpr unsigned kMaxMixerChannels = 24;

    /// `maxDelay` is the largest voice delay, in samples; `hook`, when set, runs before each sample.
    Synapse(ElementHost* host, float sampleRate, ChannelConfig config, unsigned voices,
        CorrectionAmountDelegate* correction, unsigned depth, float maxDelay, std::function<void(unsigned)> hook = {});
    ~Synapse() override;

    /// Null removes it. Set while the owner builds its children, before processing starts.
    void setVoiceMixerDelegate(VoiceMixerDelegate* mixer) noexcept { mixer_ = mixer; }

    /// See GranularSynthLent::setVoiceCopiesWhileHeld. Before processing.
    void setVoiceCopiesWhileHeld(unsigned voice, bool copies) noexcept
    {
        lent_->setVoiceCopiesWhileHeld(voice, copies);
    }
    /// See GranularSynthLent::setLateReading and setVoiceReadsLate: the formant engine's voices set to read
    /// late read `samples` behind the others. Before processing.
    void setLateReading(unsigned samples) noexcept { lent_->setLateReading(samples); }
    void setVoiceReadsLate(unsigned voice, bool late) noexcept { lent_->setVoiceReadsLate(voice, late); }
    /// On: the voice's grains are cut from the full-band ring, the input with only its offset taken out, in
    /// place of the ring that the tracker and the marks read, which the input high-pass has passed. Before
    /// processing.
    void setVoiceReadsFullBand(unsigned voice, bool fullBand) noexcept { lent_->setVoiceReadsOwnRing(voice, fullBand); }
    /// The mean of the next block's two channels, `(left + right) / 2` as the owner already has it, for the
    /// summed stereo input to read in place of adding the channels again. It is read only by a block of
    /// exactly `frames` frames over exactly these channels; null, or any other block, sums them as usual.
    /// Audio thread; the owner clears it after the block.
    void setChannelMean(const float* mean, unsigned frames, float* const* channels) noexcept
    {
        channelMean_ = {mean, frames, channels};
    }
    /// A filter pass over the lent mean (or null) for the input filters to run beside their own, in the
    /// same loop, when they take that block in one chunk; the pass says whether they did. The owner runs
    /// it otherwise. Lent for one block like the mean.
    void lendPassBeside(Filter::HighPassThenShelfPass* pass) noexcept { passBeside_ = pass; }

    bool IsActive(ElementThreadID side) const override;
    unsigned GetMaxLatency() const override;

    float currentPitchHz() const noexcept { return pitchHz_; }
    float currentClarity() const noexcept { return clarity_; }
    unsigned decimation() const noexcept { return decimation_; }
    unsigned hop() const noexcept { return hop_; }
    unsigned ringLength() const noexcept { return unsigned(ring_.size()); }
    unsigned readPosition() const noexcept { return readPos_; }
    unsigned writePosition() const noexcept { return pos_; }
    bool usesFormantEngine() const noexcept { return engine_ == lent_.get(); }
    const PitchTracker& tracker() const noexcept { return *tracker_; }

protected:
    unsigned OnGetLatency(ElementThreadID side) const override;
    void OnReset() override;
    void processInPlace(unsigned int frames, float* const* channels) override;
    /// The tracker's analyses take their spectrum and lag values from the scratch.
    unsigned GetOwnScratchBytes() const override;

private:
    struct LatencyLimit {
        unsigned value = 0;
        bool set = false;
    };
    class LatencyLimitSyncCommand;
    /// What the tracker finds at one hop of a chunk: its analyses all run before the chunk's samples are
    /// stepped, one after another, rather than each between two samples, where the samples' code and the
    /// tracker's would push each other out of the caches at every hop.
    struct HopReading {
        float lagFull = 0;
        float pitchHz = 0;
        float clarity = 0;
        bool lagHeld = true;
        /// The period of a voice that has just begun, while the lag is held; 0 when none is read.
        float onsetLagFull = 0;
    };

    void registerParams();
    unsigned latencyFor(ElementThreadID side, LatencyLimit limit) const;
    unsigned depthWithin(LatencyLimit limit, unsigned half) const;
    unsigned halfWindow(unsigned range) const;
    void applyAnalysisSettings();
    void setVocalRange(unsigned range);
    void switchEngine(bool formantPreservation);
    void setLowpassPrefilter(float hz);
    void setHighpassPrefilter(float hz);
    void setAveragingTime(float ms);
    void resetElement();
    void processChunk(unsigned frames, float* const* channels, const float* mean);
    /// processChunk's steps of each sample. `Engine` is the engine's own class, whose calls are then
    /// direct, or with a hook, which may switch engines between samples, the base class.
    template <class Engine>
    void stepSamples(unsigned frames, const float* mono, bool decimatedAhead, bool verdictsHeld);
    /// The correction of the sample at ring position `pos`, `left` samples before the chunk's end, and the
    /// engine's settings from it: with the verdicts still to take, this sample's alone, and its verdicts
    /// with it; after them, as many samples as the delegate corrects at once. Returns how many.
    template <class Engine>
    unsigned correct(Engine& engine, unsigned left, unsigned pos, bool verdictsHeld, bool& verdictsTaken);
    float decimate() noexcept;
    void decimateChunk(unsigned frames, const float* mono) noexcept;
    /// The full-band ring's next `frames` samples from `source`, at the write position: the input less its
    /// offset. No noise is added: only grains read this ring, and a grain of silence is then silent.
    void fullBandChunk(unsigned frames, const float* source) noexcept;
    /// The input high-pass from `source` into `mono`, the noise and decimateChunk in one pass; false where
    /// the filters' shapes need the passes one by one (nothing is then done).
    bool filterAndDecimateChunk(unsigned frames, const float* source, float* mono) noexcept;
    /// decimateChunk's end: the anti-aliased groups summed, prefiltered and clipped into the decimated ring.
    void sumGroups(unsigned groups, unsigned first) noexcept;
    /// Runs the tracker at each hop of the next `frames` samples (`mono`) into hopReadings_, from the
    /// decimated ring written ahead, and returns how many.
    unsigned readHopsAhead(unsigned frames, const float* mono) noexcept;
    /// The tracker's analysis and current period at the hop where the write position is `pos` and the
    /// engines read at `readPos`.
    /// `scratch` as the tracker's analysis takes it, or null.
    HopReading readHop(unsigned pos, unsigned readPos, float* scratch) noexcept;
    /// readHop's readings after the tracker's analysis of the hop.
    HopReading readAnalysed(unsigned readPos) noexcept;
    /// The tracker's current period, `lag` samples at the full rate, read again in the full-rate ring around
    /// that lag, for the stretch whose newest sample is `newest`. Between the decimated ring's samples the
    /// reading wavers by a few hundredths of a sample from one hop to the next, and grains laid out at
    /// periods that waver so spread noise between the harmonics of a steady note.
    float fullRateLag(float lag, unsigned newest) noexcept;
    /// The prefilter and the clipping of one group's filtered sum.
    float decimatedFrom(float sum) noexcept;
    /// The clipping of one prefiltered sum.
    float clipped(float y) noexcept;

    const float rate_;
    const unsigned decimation_;
    const unsigned voices_;
    const unsigned depth_;
    const unsigned hop_;
    LatencyLimit dspLimit_;
    LatencyLimit uiLimit_;
    std::vector<float> ring_;
    std::vector<float> decimated_;
    unsigned pos_ = 0;
    unsigned readPos_ = 0;
    IIRFilter inputHighPass_;
    /// The input with only its offset taken out, at the ring's positions, for the voices that read it (see
    /// setVoiceReadsFullBand). The 40 Hz high-pass turns the phases of a low voice's first harmonics, and
    /// the waveform it leaves peaks higher: up to 2.5 dB on a recorded man's vowels, 3 dB on a held vowel at
    /// 110 Hz. The lead keeps its ring, and the marks are found there.
    std::vector<float> fullBand_;
    /// The input's offset as last estimated, what is taken from the current hop's first sample and how much
    /// more from each after it, and the share of the distance to a hop's mean that the estimate moves by.
    float offset_ = 0;
    float offsetStart_ = 0;
    float offsetSlope_ = 0;
    float offsetShare_ = 0;
    std::vector<float> mono_;
    /// The noise, a sample at a time from the square wave's phase 0, for the one-pass input filters: a chunk
    /// reads it from its own phase on.
    std::vector<float> noise_;
    struct ChannelMean {
        const float* mean = nullptr;
        unsigned frames = 0;
        float* const* channels = nullptr;
    };
    ChannelMean channelMean_;
    Filter::HighPassThenShelfPass* passBeside_ = nullptr;
    /// The anti-alias filter's input and output for a chunk's groups.
    std::vector<float> aliasInput_;
    unsigned minLagFull_ = 0;
    unsigned maxLagFull_ = 0;
    std::unique_ptr<PitchTracker> tracker_;
    float clipFollower_ = 0;
    float clipCoefficient_ = 1;
    IIRFilter antiAlias_;
    IIRFilter prefilterHighPass_;
    float pitchHz_ = 0;
    float clarity_ = 0;
    /// The onset's period last read while the lag is held, and the hops until it is looked for again
    /// while none is found.
    static constexpr unsigned kOnsetSearchEvery = 3;
    float onsetLag_ = 0;
    unsigned onsetSearchIn_ = 0;
    std::vector<HopReading> hopReadings_;
    /// The last of fullRateLag's readings and the decimated one it came from; its stretch where it wraps.
    float refinedFrom_ = 0;
    float refinedLag_ = 0;
    std::vector<float> fullRateStretch_;
    VoiceMixerDelegate* mixer_ = nullptr;
    std::unique_ptr<GranularSynthLent> lent_;
    std::unique_ptr<GranularSynthPSOLA> psola_;
    GranularSynth* engine_ = nullptr;
    CorrectionAmountDelegate* correction_ = nullptr;
    std::function<void(unsigned)> hook_;
    std::vector<std::vector<float>> voiceBuffers_;
    std::vector<float*> voicePointers_;
    /// Both runs of verdicts below in one piece, each run on a cache line's boundary: they are compared
    /// on every sample, and the C library's comparison takes a longer way for a run that nears the end of
    /// a page, so where the allocator happened to put them would change the cost.
    struct VerdictsFree {
        void operator()(bool* verdicts) const noexcept;
    };
    std::unique_ptr<bool, VerdictsFree> verdicts_;
    /// Each sample's verdict of the mixer and the correction, one entry per voice.
    bool* voiceActive_ = nullptr;
    /// The verdicts the current engine last received, and the voices they switch on, in order. The
    /// verdicts rarely change from one sample to the next, so the engine hears of them only when they do;
    /// anything else that sets the engines' voices on or off, or swaps the engine, forgets them.
    bool* engineActive_ = nullptr;
    std::unique_ptr<unsigned[]> sounding_;
    /// The delegate's settings for each of the voices in `sounding_`.
    std::unique_ptr<CorrectionAmountDelegate::VoiceSettings[]> soundingSettings_;
    /// The voices the engine wrote in the block, for the mixer.
    std::unique_ptr<bool[]> written_;
    unsigned soundingCount_ = 0;
    bool engineActiveKnown_ = false;
    unsigned noisePhase_ = 0;

    // Parameter storage: the audio thread's copies.
    float formantScaling_ = 0.1f;
    bool bypass_ = false;
    bool analyze_ = false;
    bool lowLatency_ = false;
    unsigned vocalRange_ = 1;
    bool formantPreservation_ = true;
    unsigned quality_ = 2;
    bool detectPeaks_ = true;
    unsigned stereoInput_ = 2;
    float noteSensitivity_ = 0.9f;
    float lowpassHz_ = 300.0f;
    float highpassHz_ = 100.0f;
    float averagingMs_ = 8.16f;
    float clippingThreshold_ = 0.0f;
    bool disableDP_ = false;
    unsigned dpPatches_ = 4;
};

} // namespace DSP::Synapse
