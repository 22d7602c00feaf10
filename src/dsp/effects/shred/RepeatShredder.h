#pragma once

#include "dsp/effects/shred/GranularSynth.h"
#include "dsp/effects/shred/RepeatShredderLoopSourceHandler.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace DSP::RepeatShredder {

/// Schedules the shredder's grains: it keeps capturing the input into per-channel loops, lays the repeat
/// (and, when enabled, the shred) pattern into their segment tables, and starts a Hann grain on every
/// channel each half grain. Pending settings take effect within 32 samples. Audio thread only.
class RepeatShredderExtractor final : public GranularSynth::GrainExtractor {
public:
    static constexpr int kRefreshInterval = 32;
    /// The most frames extracted at once.
    static constexpr unsigned kMaxStretch = 256;

    RepeatShredderExtractor(
        unsigned channels, std::uint32_t longFade, std::uint32_t shortFade, float sampleRate, double maxCaptureSamples);

    /// Several frames at once only when quietFrames allows them all.
    void extract(unsigned frames, float* const* channels) override;
    std::span<GranularSynth::WrittenRun> writtenRuns() override { return {runs_.data(), runCount_}; }
    /// How many of the next `frames` can be extracted at once and give what they would one at a time:
    /// while no setting waits, no loop change is pending, the rolling capture does not wrap and every
    /// sounding grain reads its channel's current loop. Below 2, the next frame goes alone.
    unsigned quietFrames(unsigned frames) const;
    void reset() override;
    void onPlayerAttached() override;

    void setMode(unsigned mode);
    void stop();
    void setCaptureLength(double samples);
    void setRepeatLayout(unsigned division, double cycleSamples);
    void setShred(double spacing, double length);
    void setGrainLength(double samples);
    void setShredActive(bool active)
    {
        shredActive_ = active;
        repeatChanged_ = true;
    }

    unsigned getMode() const { return mode_; }
    double getRegionInEffect() const { return regionInEffect_; }
    bool isShredActive() const { return shredActive_; }
    double getHop() const { return hop_; }
    double getGrainLength() const { return grainLength_; }
    RepeatShredderLoopSourceHandler& handlerA(unsigned channel) { return *handlersA_[channel]; }
    RepeatShredderLoopSourceHandler& handlerB(unsigned channel) { return *handlersB_[channel]; }

    /// The fraction of the cycle that one repeat lasts, by division index.
    static double DivisionFraction(unsigned division);

private:
    void refresh();
    void extractQuietly(unsigned frames, float* const* channels);
    /// A grain on every channel from its loop's read position, and the next one a hop later.
    void startGrains(double start);
    void applyCaptureLength();
    void applyRepeatLayout();
    void applyShredLayout();
    void restartCapture();
    template <class F> void forEachHandler(F&& f);

    std::vector<std::shared_ptr<RepeatShredderLoopSourceHandler>> handlersA_;
    std::vector<std::shared_ptr<RepeatShredderLoopSourceHandler>> handlersB_;
    std::vector<GranularSynth::HannWindow> hannWindows_;
    std::vector<GranularSynth::LopsidedHannWindow> lopsidedWindows_;
    std::vector<std::vector<float>> previous_;
    std::vector<GranularSynth::WrittenRun> runs_;
    std::size_t runCount_ = 0;
    double pendingCapture_ = 0.0;
    double pendingCycle_ = 0.0;
    double pendingSpacing_ = 0.0;
    double pendingShredLength_ = 0.0;
    unsigned pendingDivision_ = 0;
    bool captureChanged_ = false;
    bool repeatChanged_ = false;
    bool shredChanged_ = false;
    bool shredActive_ = false;
    unsigned channels_;
    unsigned mode_ = 1;
    unsigned division_ = 0;
    unsigned repeatRows_ = 0;
    double grainLength_;
    double pendingGrainLength_;
    double hop_;
    double nextGrainTime_ = 0.0;
    double cycle_;
    double regionInEffect_;
    double shredLength_ = 0.0;
    double spacing_ = 0.0;
    float startCountdown_ = -1.0f;
    bool waiting_ = true;
    int refreshCountdown_ = kRefreshInterval;
    bool needsRefresh_ = true;
};

/// The processor behind the shred effect: records the latest stretch of input into a loop, plays it
/// back with a repeat pattern (optionally chopped into shreds) through the grain engine, and mixes it
/// with the input. Times arrive in milliseconds from the element. Audio thread only; allocates only
/// when built.
class RepeatShredder {
public:
    static constexpr float kMinCaptureMs = 1.0f;
    static constexpr float kDefaultMaxCaptureMs = 8000.0f;

    RepeatShredder(unsigned channels, unsigned maxBlock, std::optional<float> maxCaptureMs, float sampleRate);
    RepeatShredder(const RepeatShredder&) = delete;
    RepeatShredder& operator=(const RepeatShredder&) = delete;
    virtual ~RepeatShredder();

    void setMode(int mode);
    void setCaptureLength(float ms);
    void setRepeatCycle(unsigned repeatDivision, double cycleMs);
    void setShredActive(bool enabled);
    void setShred(double spacingMs, double lengthMs);
    float getRepeatRegionMs() const;
    void setDryLevel(float percent);
    void setWetLevel(float percent);
    void setStartDelay(unsigned samples);
    /// In place; frames must not exceed the block size given when built.
    void process(unsigned frames, float* const* channels);
    void resetToDry();
    void stop();
    /// At most this many frames go through the grain engine at once (1: every frame alone, as a reference).
    void setLongestStretch(unsigned frames) { longestStretch_ = std::max(1u, frames); }

    RepeatShredderExtractor& extractor() { return *extractor_; }
    unsigned getCrossfadeLength() const { return crossfadeLength_; }
    float getMaxCaptureMs() const { return maxCaptureMs_; }

private:
    struct Crossfade {
        std::uint32_t position = 0;
        bool stopAtEnd = false;
        std::vector<float> table;
    };
    void startCrossfade();

    std::unique_ptr<RepeatShredderExtractor> extractor_;
    std::unique_ptr<GranularSynth::WindowedSincInterpolator> interpolator_;
    std::unique_ptr<GranularSynth::GrainPlayer> player_;
    std::vector<std::shared_ptr<Crossfade>> crossfades_;
    bool crossfadeActive_ = false;
    unsigned channels_;
    unsigned crossfadeCount_ = 0;
    unsigned crossfadeLength_;
    float sampleRate_;
    float dryParam_ = 1.0f;
    float wetParam_ = 0.0f;
    unsigned startDelay_ = 0;
    bool startDelayPending_ = false;
    GranularSynth::GlidingLevel wet_{0.0f, 0.0f, 0.0f};
    bool wetSnap_ = false;
    GranularSynth::GlidingLevel dry_{1.0f, 1.0f, 0.0f};
    bool drySnap_ = false;
    unsigned maxBlock_;
    std::vector<std::vector<float>> inputCopies_;
    std::vector<float*> inputPointers_;
    std::vector<float*> stretchPointers_;
    unsigned longestStretch_ = RepeatShredderExtractor::kMaxStretch;
    float minCaptureMs_ = kMinCaptureMs;
    float maxCaptureMs_;
};

} // namespace DSP::RepeatShredder
