#pragma once

#include "base/CheckedValue.h"
#include "dsp/blocks/DataTailT.h"
#include "dsp/blocks/RunningAverages.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/meter/LevelResults.h"
#include "dsp/meter/MeterResultDelegate.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {
class IIRFilter;
class ResampleInt;
} // namespace DSP

namespace DSP::Meter::Level {

/// How a level meter is built; read only while it is constructed.
struct LevelOptions {
    std::uint32_t streamCount = 1;
    /// Fresh-data bits per stream, one per reader that polls `fillLevelResult`.
    std::uint32_t readerCount = 1;
    /// Most user settings live in the settings file instead of the element state.
    bool configParams = false;
    /// No loudness: LUFS, gating and Leq are unavailable.
    bool levelOnly = false;
    bool collectStatistics = false;
    bool alwaysRmsStatistics = false;
    bool countOvers = false;
    /// True peaks by factor 4 with 16 taps per phase instead of factor 9 with 32.
    bool lightOversampling = false;
    /// Measure even while no editor is open.
    bool alwaysMeasure = false;
    checked_value<float> loudnessTarget;
    checked_value<bool> detectIntersamplePeaks;
    checked_value<bool> enableRms;
    checked_value<bool> enablePeak;
    checked_value<bool> enableLufs;
    checked_value<unsigned int> truePeakMode;
    checked_value<bool> cubicInterpolation;
};

/// Everything measured for one stream. Owned by the element and touched only by the audio thread
/// (and by construction).
struct StreamState {
    using Position = checked_value<std::int64_t>;

    bool fullResetRequest = false;
    std::vector<char> fresh;
    std::vector<std::uint32_t> peakHoldCounter;
    std::vector<float> peak, peakHold, peakMax;
    std::vector<float> meanSquare, meanSquareHold, meanSquareMax;
    float lraLow = ChannelLevels::kNoValue;
    float lraHigh = ChannelLevels::kNoValue;
    float momentary = 0.0f, shortTerm = 0.0f, integrated = 0.0f;
    float momentaryHold = 0.0f, momentaryMax = 0.0f, shortTermMax = 0.0f, integratedMax = 0.0f;
    float leq300 = 0.0f, leq2s = 0.0f, leqLongTerm = 0.0f;
    std::vector<std::uint32_t> rmsHoldCounter;
    std::vector<std::uint32_t> overflowHoldCounter;
    std::uint32_t momentaryHoldCounter = 0;
    RunningExps<float> rms;
    RunningHanns<float> statistics;
    std::uint64_t chunks = 0;
    std::shared_ptr<IIRFilter> kShelf, kHighPass;
    RunningSums<double> momentaryWindow, shortTermWindow;
    RunningHanns<double> momentarySmoother, shortTermSmoother;
    std::vector<float> momentaryChannel, shortTermChannel;
    std::vector<std::uint64_t> momentaryHistogram, shortTermHistogram;
    long double momentaryBinned = 0.0L, shortTermBinned = 0.0L;
    std::uint64_t momentaryCount = 0, shortTermCount = 0;
    std::uint64_t samples = 0;
    std::vector<long double> channelEnergy;
    std::shared_ptr<IIRFilter> leqA, leqM;
    std::vector<char> over, loudnessOver;
    std::vector<std::int32_t> overCount;
    std::vector<Position> maxSamplePeakPos, maxTruePeakPos, overTargetPos, minSmoothedPos, maxSmoothedPos;
    Position maxMomentaryPos, maxShortTermPos;
    std::vector<long double> energy, sampleSum;
    std::vector<float> maxSample, maxTruePeak;
    std::vector<double> minSmoothed, maxSmoothed;
    std::shared_ptr<ResampleInt> hqOversampler, bsOversampler;
    /// Raw and rectified oversampled signals with the history each search needs across blocks.
    DataTailT<float> rawHQ{0, 0}, rawBS{0, 0}, rectHQ{0, 0}, rectBS{0, 0};
};

/// The level meter element: sample and true peaks, RMS with selectable ballistics, K-System readings,
/// overs, LUFS loudness with gating and range, Leq, and optional run statistics. The audio passes
/// through untouched.
///
/// Threads: construction on the thread that builds the DSP set. `processInPlace`, the reset hook and
/// the setters run on the audio thread. `clearPeakHold`, `resetStream` and `resetAll` are UI-thread
/// requests: they are recorded atomically and applied at the start of the next measured block, so
/// the UI never touches a filter, an oversampler or a histogram that the audio thread is using.
class Level : public ElementDispatcher {
public:
    enum Param : unsigned {
        kEnable = 0,
        kShowPeakHold,
        kDetectIntersamplePeaks,
        kCubicInterpolation,
        kEnableRms,
        kEnablePeak,
        kEnableLufs,
        kEnableLeq,
        kEnableLufsGate,
        kLoudnessOverflow,
        kAllowDisablingTruePeakInLufs,
        kPeakRmsScaleType,
        kKSystemScaleType,
        kLufsScaleType,
        kMeterSource,
        kRmsTime,
        kRmsStandard,
        kPeakHoldTime,
        kReadoutType,
        kDisplayType,
        kLeqWeighting,
        kLufsTargetType,
        kTruePeakMode,
        kIntegratedLoudnessValue,
        kPeakTarget,
        kLoudnessTarget,
        kLoudnessTolerance,
        kParamCount
    };
    static constexpr unsigned kChunkFrames = 128;
    static constexpr unsigned kMaxMeasuredChannels = 8;
    static constexpr unsigned kHistogramBins = 4096;
    static constexpr unsigned kGatingUpdateMask = 15;

    Level(ElementHost* host, ChannelConfig config, String name, const LevelOptions& options, float sampleRate);
    ~Level() override;

    /// UI thread: clears the channel's over flag, over count and loudness-overflow flag at the next block.
    void clearPeakHold(unsigned stream, unsigned channel);
    /// UI thread: clears the channel's held and maximum values at the next block.
    void resetStream(unsigned stream, unsigned channel, bool fullReset);
    /// UI thread: `resetStream` for every channel of every stream, then a full reset, at the next block.
    void resetAll(bool fullReset);

    /// Copies a stream's values into `levels`; a poll (`force` false) only when the reader has news.
    bool fillLevelResult(unsigned stream, std::vector<ChannelLevels>& levels, unsigned reader, bool force);

    MeterResultDelegate<LevelResult>& GetLevelDelegate(unsigned stream) { return *levelDelegates_[stream]; }
    MeterResultDelegate<LoudnessHistoryResult>& GetLoudnessDelegate() { return *loudnessDelegate_; }
    MeterResultDelegate<SurroundResult>& GetSurroundDelegate() { return *surroundDelegate_; }
    const StreamState& GetStreamState(unsigned stream) const { return streams_[stream]; }
    std::uint32_t GetOversamplingFactor() const { return hqFactor_; }
    /// Label of a "Display Type" value; value 7 is in range but has none, so it reads empty.
    static const char* DisplayTypeLabel(unsigned value);

protected:
    unsigned OnGetLatency(ElementThreadID side) const override { return 0; }
    void OnReset() override;
    void processInPlace(unsigned int frames, float* const* channels) override;
    bool ShouldProcess() const override;
    unsigned GetOwnScratchBytes() const override;

private:
    struct Requests;
    struct Weighting;

    void registerParams(const LevelOptions& options);
    void setupStream(StreamState& stream);
    void resetStreams(bool full);
    void applyRequests();
    void setRmsTime(unsigned value);
    void setPeakHoldTime(unsigned value);
    void setKSystem(unsigned value);
    void setTruePeakMode(unsigned value);
    void updateTargetGain();
    void fullReset() { resetStreams(true); }

    // Block processing.
    void runStatistics(StreamState& s, unsigned c, unsigned frames, const float* source, float* squares, bool truePeak,
        float threshold);
    void chunkPass(
        StreamState& s, unsigned c, unsigned start, unsigned n, const float* source, bool truePeak, float threshold);
    void publish(unsigned frames, std::uint32_t elapsedBefore);

    // Loudness and Leq.
    void designWeighting();
    void weightBlock(StreamState& s, unsigned frames, float* const* source);
    void loudnessSampleStep(StreamState& s, unsigned c, unsigned start, unsigned n);
    void loudnessChannelStep(StreamState& s, unsigned c);
    void loudnessEnergyStep(StreamState& s, unsigned c, unsigned start, unsigned n);
    void loudnessChunkTotals(StreamState& s);
    void leqChannelStep(StreamState& s, unsigned c, unsigned start, unsigned n, double& sum300, double& sum2s);
    void leqChunkTotals(StreamState& s, double sum300, double sum2s);
    void updateGatedLoudness();
    void ungatedLoudness(StreamState& s);
    /// The BS.1770 sum of per-channel powers, with the -0.691 dB offset folded in.
    template <class Values> double channelWeighted(const Values& values) const;

    bool rmsStandardSquare() const { return rmsStandard_ == 1; }
    float rmsFactor() const;

    // Variant flags.
    bool levelOnly_ = false;
    bool collectStatistics_ = false;
    bool countOvers_ = false;
    bool alwaysMeasure_ = false;
    bool alwaysRmsStatistics_ = false;
    bool bs1770Path_ = true;
    bool hqPath_ = true;
    std::uint32_t hqFactor_ = 9;
    std::int32_t tapsPerPhase_ = 32;
    float hqLatency_ = 0.0f;
    float bsLatency_ = 0.0f;
    std::int32_t hqHistory_ = 0;
    std::int32_t bsHistory_ = 0;
    bool lufsScratch_ = false;

    std::vector<StreamState> streams_;
    unsigned currentStream_ = 0;
    DataTailT<float> midSide_{0, 0};
    DataTailT<float> weighted_{0, 0};
    std::vector<float*> pointers_;
    float stepsPerDb_ = 40.0f;
    float floorDb_ = -70.0f;
    std::array<float, kHistogramBins> powerTable_{};
    bool resetHappened_ = false;
    std::uint32_t framesSinceReset_ = 0;

    // Parameter storage.
    bool enable_ = true, showPeakHold_ = true, detectIntersamplePeaks_ = false, cubicInterpolation_ = true;
    bool enableRms_ = true, enablePeak_ = true, enableLufs_ = false, enableLeq_ = false, enableLufsGate_ = true;
    bool loudnessOverflow_ = false, allowDisablingTruePeak_ = false;
    unsigned peakRmsScale_ = 1, kSystemScale_ = 1, lufsScale_ = 1, meterSource_ = 0, rmsTime_ = 2, rmsStandard_ = 0;
    unsigned peakHoldTime_ = 3, readoutType_ = 0, displayType_ = 2, leqWeighting_ = 0, lufsTargetType_ = 0;
    unsigned truePeakMode_ = 2;
    float integratedLoudnessValue_ = 0.0f, peakTarget_ = 0.0f, loudnessTarget_ = -23.0f, loudnessTolerance_ = 0.0f;

    // Derived by the setters.
    float rmsCoefficient_ = 1.0f;
    float rmsHoldDecayPerChunk_ = 0.0f;
    float peakDecayPerSample_ = 0.0f;
    float peakDecayPerChunk_ = 0.0f;
    float kSystemGain_ = 1.0f;
    std::uint32_t peakHoldSamples_ = 0;
    std::uint32_t peakHoldChunks_ = 0;
    float targetGain_ = 1.0f;
    std::uint32_t overflowHoldChunks_ = 0;

    // Loudness constants at the element's rate.
    std::uint32_t momentaryLength_ = 0, shortTermLength_ = 0;
    std::uint32_t momentaryHalfWidth_ = 0, shortTermHalfWidth_ = 0;

    std::vector<std::shared_ptr<MeterResultDelegate<LevelResult>>> levelDelegates_;
    std::unique_ptr<MeterResultDelegate<LoudnessHistoryResult>> loudnessDelegate_;
    std::unique_ptr<MeterResultDelegate<SurroundResult>> surroundDelegate_;
    std::unique_ptr<Requests> requests_;
};

} // namespace DSP::Meter::Level
