/*
 * Holds the setup, control and readout side of a level meter: it registers parameters, sizes the
 * state of each stream, applies resets and copies results out. The constructor runs
 * registerParams, whose setters turn chosen values into coefficients and which then calls
 * setupStream per stream. Calls that reset or clear from outside only post bits in the shared
 * Requests; applyRequests takes them and changes the stream state. Each stream keeps one fresh
 * flag per reader: resets raise it, and fillLevelResult copies levels while it is raised and then
 * lowers it.
 */
#include "dsp/meter/Level.h"

#include "base/ScratchAllocator.h"
#include "dsp/blocks/IIRFilter.h"
#include "dsp/blocks/ResampleInt.h"
#include "dsp/blocks/TimeConstant.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Meter::Level {

namespace {

// Shared by two parameters: the peak/RMS scale registers values 0 and 1, the LUFS scale all five,
// so the first two entries must keep their places.
const char* const kScaleLabels[] = {"dB (linear)", "dB (non-linear)", "BS.1771", "EBU +9", "EBU +18"};
const char* const kKSystemLabels[] = {"K-20", "K-14", "K-12"};
const char* const kSourceLabels[] = {"Stereo", "Mid/Side"};
const char* const kRmsTimeLabels[] = {"10 (PPM)", "50", "300 (VU)", "1475", "2650", "3825", "5000"};
const char* const kRmsStandardLabels[]
    = {"0 dB is a full-scale sine wave (AES-17)", "0 dB is a full-scale square wave"};
const char* const kPeakHoldLabels[] = {"5", "250", "500", "1000", "5000", "Infinite"};
const char* const kReadoutLabels[] = {"Max Peak", "Current"};
constexpr unsigned kDisplayTypeLabelCount = 7;
// The range reaches 7, one past the named types; the registration reads one label per value, so
// the last one is blank rather than a read past the list.
const char* const kDisplayTypeLabels[]
    = {"RMS", "Peak", "RMS + Peak", "K-System", "Momentary", "Short Term", "Integrated", ""};
const char* const kLeqLabels[] = {"Leq(A)", "Leq(M)"};
const char* const kTargetTypeLabels[] = {"Absolute", "Relative"};
const char* const kTruePeakLabels[] = {"Minimal BS.1770-3", "High-quality", "Safest"};

constexpr float kRmsTimesMs[] = {10, 50, 300, 1475, 2650, 3825, 5000};
// Indexed like kPeakHoldLabels. The entry for "Infinite" is 0, so setPeakHoldTime stores a hold of
// zero samples and zero chunks for it.
constexpr float kPeakHoldMs[] = {5, 250, 500, 1000, 5000, 0};
constexpr float kKSystemDb[] = {20, 14, 12};
constexpr float kKaiserBeta = 9.0f;
// Large starting values for the smallest smoothed mean square. fillLevelResult takes the root, so
// until a lower value is stored a reader gets 1e6 after construction or 1e15 after a reset, times
// the RMS factor.
constexpr double kMinSmoothedAfterConstruction = 1e12;
constexpr double kMinSmoothedAfterReset = 1e30;

/// The interpolation filter of ITU-R BS.1770 for four-times oversampling, phases 0 and 1 (phases 2
/// and 3 are 1 and 0 reversed), in units of 1/8192.
constexpr int kBs1770Phase0[12] = {14, 90, -161, 272, -487, 1125, 7964, -838, 390, -218, 122, -68};
constexpr int kBs1770Phase1[12] = {-239, 240, -424, 730, -1364, 3810, 6388, -1641, 832, -477, 271, -155};

// Interleaves the four phases so that tap 4k + p belongs to phase p. The result is symmetric: tap
// 3 is the last value of phase 0, -68/8192, and so is tap 44.
std::array<float, 48> bs1770Taps()
{
    std::array<float, 48> taps{};
    for (int k = 0; k < 12; ++k) {
        taps[4 * k + 0] = kBs1770Phase0[k] / 8192.0f;
        taps[4 * k + 1] = kBs1770Phase1[k] / 8192.0f;
        taps[4 * k + 2] = kBs1770Phase1[11 - k] / 8192.0f;
        taps[4 * k + 3] = kBs1770Phase0[11 - k] / 8192.0f;
    }
    return taps;
}

// Rounds halves away from zero. Zero, negative values and NaN all give 0, because the comparison
// fails for each of them; the caller must keep the value within 32 bits.
std::uint32_t roundToUnsigned(double value) { return value > 0.0 ? static_cast<std::uint32_t>(std::round(value)) : 0u; }

// Amplitude gain, so 20 dB is a factor of 10. Anything below -400 dB becomes exactly 0 instead of
// a tiny number.
float dbToGain(float db) { return db < -400.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

} // namespace

// Pending requests, one slot per stream. Atomics can be neither copied nor moved, so the vectors
// are built at their final length and must not grow afterwards. The 32-bit masks give each slot
// room for 32 channels.
struct Level::Requests {
    explicit Requests(std::size_t streams)
        : clearPeakHold(streams)
        , reset(streams)
        , full(streams)
    {
    }
    /// One bit per channel.
    std::vector<std::atomic<std::uint32_t>> clearPeakHold;
    std::vector<std::atomic<std::uint32_t>> reset;
    // Applies to a whole stream, whichever channel the request named.
    std::vector<std::atomic<bool>> full;
    std::atomic<bool> resetAll{false};
};

const char* Level::DisplayTypeLabel(unsigned value)
{
    return value < kDisplayTypeLabelCount ? kDisplayTypeLabels[value] : "";
}

Level::Level(ElementHost* host, ChannelConfig config, String name, const LevelOptions& options, float sampleRate)
    : ElementDispatcher(host, std::move(name), sampleRate, config)
{
    registerParams(options);
}

Level::~Level() = default;

// The order matters. The options come first because storage and ranges of some parameters depend
// on levelOnly_. The streams are sized after the parameters, so code reachable from a setter has
// to accept an empty streams_, as OnReset, setRmsTime and the gate setter do. Registration is
// completed last, when all buffers have their sizes.
void Level::registerParams(const LevelOptions& options)
{
    levelOnly_ = options.levelOnly;
    collectStatistics_ = options.collectStatistics;
    countOvers_ = options.countOvers;
    alwaysMeasure_ = options.alwaysMeasure;
    alwaysRmsStatistics_ = options.alwaysRmsStatistics;
    currentStream_ = 0;
    framesSinceReset_ = 0;
    hqFactor_ = options.lightOversampling ? 4u : 9u;
    tapsPerPhase_ = options.lightOversampling ? 16 : 32;
    // Sized by the same count as streams_ below, which is why a stream index checked against
    // streams_ is also valid here.
    requests_ = std::make_unique<Requests>(options.streamCount);

    for (std::uint32_t i = 0; i < options.streamCount; ++i)
        levelDelegates_.push_back(
            std::make_shared<MeterResultDelegate<LevelResult>>(this, String("LevelMeter Stream Level %1").Arg(i)));
    loudnessDelegate_ = std::make_unique<MeterResultDelegate<LoudnessHistoryResult>>(this, "LevelMeter Loudness");
    surroundDelegate_ = std::make_unique<MeterResultDelegate<SurroundResult>>(this, "LevelMeter Surround Level");

    const bool config = options.configParams;
    // This helper and the two after it bind a parameter to its storage field. Config is called
    // only when the parameter is listed as a setting and options.configParams is on, so that one
    // option switches it off for all of them.
    auto boolParam
        = [&](unsigned index, const char* label, bool value, bool* storage, BoolSetter setter, bool settings) {
              auto handle = RegisterBoolParamFn(index, label, value, storage, std::move(setter));
              if (settings && config)
                  handle.Config();
          };
    auto enumParam = [&](unsigned index, const char* label, unsigned last, unsigned value, const char* const* labels,
                         unsigned* storage, EnumSetter setter, bool settings) {
        auto handle = RegisterEnumParamFn(index, label, {0u, last}, value, labels, storage, std::move(setter));
        if (settings && config)
            handle.Config();
    };
    auto floatParam = [&](unsigned index, const char* label, float low, float high, float value, float* storage,
                          FloatSetter setter, bool settings) {
        auto handle = RegisterFloatParamFn(index, label, {low, high}, value, storage, std::move(setter));
        if (settings && config)
            handle.Config();
    };
    // Ignores the new value: switching a measurement on restarts it just as switching it off does.
    auto reset = [this](bool) { fullReset(); };

    boolParam(
        kEnable, "Enable", true, &enable_,
        [this](bool on) {
            if (!on)
                OnReset();
        },
        true);
    boolParam(kShowPeakHold, "Show Peak Hold", true, &showPeakHold_, {}, true);
    boolParam(kDetectIntersamplePeaks, "Detect Intersample Peaks", options.detectIntersamplePeaks.ValueOr(false),
        &detectIntersamplePeaks_, {}, true);
    boolParam(kCubicInterpolation, "Enable cubic interpolation for intersample peak detection",
        options.cubicInterpolation.ValueOr(true), &cubicInterpolation_, {}, false);
    boolParam(kEnableRms, "Enable RMS", options.enableRms.ValueOr(true), &enableRms_, reset, true);
    boolParam(kEnablePeak, "Enable Peak", options.enablePeak.ValueOr(true), &enablePeak_, reset, true);
    // Without loudness the switch is kept, but it never reaches the measurement.
    boolParam(kEnableLufs, "Enable LUFS", options.enableLufs.ValueOr(false), levelOnly_ ? &lufsScratch_ : &enableLufs_,
        reset, true);
    boolParam(kEnableLeq, "Enable Leq", false, &enableLeq_, reset, true);
    boolParam(
        kEnableLufsGate, "Enable LUFS gate", true, &enableLufsGate_,
        [this](bool) {
            // Raises the flags of all readers of stream 0, so the next fillLevelResult copies
            // again even if no audio was measured since the switch moved.
            if (!streams_.empty())
                std::fill(streams_[0].fresh.begin(), streams_[0].fresh.end(), char(1));
            updateGatedLoudness();
        },
        true);
    boolParam(kLoudnessOverflow, "Loudness Overflow", false, &loudnessOverflow_, {}, false);
    enumParam(kPeakRmsScaleType, "Peak/RMS Scale Type", 1, 1, kScaleLabels, &peakRmsScale_, {}, true);
    enumParam(
        kKSystemScaleType, "K-System Scale Type", 2, 1, kKSystemLabels, &kSystemScale_,
        [this](unsigned v) { setKSystem(v); }, true);
    enumParam(kLufsScaleType, "LUFS Scale Type", 4, 1, kScaleLabels, &lufsScale_, {}, true);
    enumParam(
        kMeterSource, "Meter Source", 1, 0, kSourceLabels, &meterSource_, [this](unsigned) { fullReset(); }, true);
    enumParam(
        kRmsTime, "RMS Time", 6, 2, kRmsTimeLabels, &rmsTime_, [this](unsigned v) { setRmsTime(v); }, true);
    enumParam(kRmsStandard, "RMS Standard", 1, 0, kRmsStandardLabels, &rmsStandard_, {}, true);
    enumParam(
        kPeakHoldTime, "Peak Hold Time", 5, 3, kPeakHoldLabels, &peakHoldTime_,
        [this](unsigned v) { setPeakHoldTime(v); }, true);
    enumParam(kReadoutType, "Readout Type", 1, 0, kReadoutLabels, &readoutType_, {}, true);
    enumParam(kDisplayType, "Display Type", levelOnly_ ? 4 : 7, 2, kDisplayTypeLabels, &displayType_, {}, true);
    enumParam(kLeqWeighting, "Leq Weighting Filter", 1, 0, kLeqLabels, &leqWeighting_, {}, true);
    enumParam(
        kLufsTargetType, "LUFS Target Type", 1, 0, kTargetTypeLabels, &lufsTargetType_,
        [this](unsigned) { updateTargetGain(); }, true);
    // The default is clamped to 2, the last mode with a label; without the option it is 2 as well.
    enumParam(
        kTruePeakMode, "True peak detection mode", 2, std::min(options.truePeakMode.ValueOr(2u), 2u), kTruePeakLabels,
        &truePeakMode_, [this](unsigned v) { setTruePeakMode(v); }, true);
    floatParam(kIntegratedLoudnessValue, "Integrated Loudness Value", -180.0f, 0.0f, 0.0f, &integratedLoudnessValue_,
        {}, false);
    floatParam(kPeakTarget, "Peak Target", -20.0f, 0.0f, 0.0f, &peakTarget_, {}, true);
    floatParam(
        kLoudnessTarget, "Loudness Target", -46.0f, 0.0f, options.loudnessTarget.ValueOr(-23.0f), &loudnessTarget_,
        [this](float) { updateTargetGain(); }, true);
    floatParam(kLoudnessTolerance, "Loudness Tolerance", 0.0f, 10.0f, 0.0f, &loudnessTolerance_, {}, false);
    boolParam(kAllowDisablingTruePeakInLufs, "Allow disabling intersample peak detection in LUFS", false,
        &allowDisablingTruePeak_, {}, true);

    const float rate = GetSampleRate();
    if (!levelOnly_) {
        // The window lengths are in samples, 14400 and 96000 at 48 kHz, while the smoother
        // half-widths are divided by kChunkFrames and so count chunks.
        momentaryLength_ = roundToUnsigned(0.3f * rate);
        shortTermLength_ = roundToUnsigned(2.0f * rate);
        momentaryHalfWidth_ = roundToUnsigned(rate * 0.07f / kChunkFrames);
        shortTermHalfWidth_ = roundToUnsigned(rate * 0.7f / kChunkFrames);
    }
    streams_.resize(options.streamCount);
    for (StreamState& stream : streams_) {
        // Flags start raised, so each reader's first call succeeds before any audio has been
        // measured.
        stream.fresh.assign(std::max<std::uint32_t>(options.readerCount, 0), char(1));
        setupStream(stream);
    }
    if (!levelOnly_)
        designWeighting();

    const unsigned channels = GetNumChannels();
    const auto block = static_cast<std::int32_t>(GetMaxBlockSize());
    midSide_.Configure(static_cast<std::int32_t>(channels), 0, block, 0, true);
    weighted_.Configure(static_cast<std::int32_t>(channels), 0, block, 0, true);
    pointers_.assign(channels, nullptr);
    for (unsigned k = 0; k < kHistogramBins; ++k) {
        // Bins are 0.025 dB apart and start at -70 dB: k = 40 is -69 dB and k = 400 is -60 dB, a
        // power of 1e-6. The divisor is 10, not 20, because the table holds powers.
        const double db = k / 40.0 - 70.0;
        powerTable_[k] = static_cast<float>(std::pow(10.0, db / 10.0));
    }
    // A fifth of a second, counted in chunks.
    overflowHoldChunks_ = roundToUnsigned(rate * 0.2 / kChunkFrames);

    ReserveScratchWithHost();
    CompleteParamRegistration();
}

// Gives every per-channel array its length. fillLevelResult compares only the length of peak with
// the channel count before it indexes the others, so a new per-channel array must be assigned here
// too. Needs hqFactor_, tapsPerPhase_ and the loudness window lengths to be set beforehand.
void Level::setupStream(StreamState& s)
{
    const unsigned channels = GetNumChannels();
    const float rate = GetSampleRate();
    const std::uint32_t block = GetMaxBlockSize();
    s.fullResetRequest = false;
    s.peakHoldCounter.assign(channels, 0);
    for (auto* v : {&s.peak, &s.peakHold, &s.peakMax, &s.meanSquare, &s.meanSquareHold, &s.meanSquareMax,
             &s.momentaryChannel, &s.shortTermChannel, &s.maxSample, &s.maxTruePeak})
        v->assign(channels, 0.0f);
    s.rmsHoldCounter.assign(channels, 0);
    s.overflowHoldCounter.assign(channels, 0);
    s.rms.configure(channels, 0.0f, rate, 0.0f);
    s.momentaryHistogram.assign(kHistogramBins, 0);
    s.shortTermHistogram.assign(kHistogramBins, 0);
    s.channelEnergy.assign(channels, 0.0L);
    s.over.assign(channels, 0);
    s.loudnessOver.assign(channels, 0);
    s.overCount.assign(channels, 0);
    for (auto* v : {&s.maxSamplePeakPos, &s.maxTruePeakPos, &s.overTargetPos, &s.minSmoothedPos, &s.maxSmoothedPos})
        v->assign(channels, {});
    s.energy.assign(channels, 0.0L);
    s.sampleSum.assign(channels, 0.0L);
    s.minSmoothed.assign(channels, kMinSmoothedAfterConstruction);
    s.maxSmoothed.assign(channels, 0.0);

    const auto integerRate = static_cast<std::int32_t>(std::lround(rate));
    s.hqOversampler = std::make_shared<ResampleInt>();
    s.hqOversampler->Configure(static_cast<std::int32_t>(channels), integerRate, block);
    // The filter length grows with the factor: 9 times 32 gives 288 taps, and light oversampling 4
    // times 16 gives 64.
    s.hqOversampler->Design(hqFactor_, 1, hqFactor_ * static_cast<std::uint32_t>(tapsPerPhase_), kKaiserBeta);
    s.bsOversampler = std::make_shared<ResampleInt>();
    s.bsOversampler->Configure(static_cast<std::int32_t>(channels), integerRate, block);
    const auto taps = bs1770Taps();
    s.bsOversampler->SetTaps(4, 1, taps.data(), static_cast<std::uint32_t>(taps.size()));

    // Line histories that put every group of N oversampled values on its input sample and align the
    // factor-4 stream with the high-quality one.
    hqLatency_ = s.hqOversampler->latency;
    bsLatency_ = s.bsOversampler->latency;
    const auto n = static_cast<std::int32_t>(hqFactor_);
    const auto centred = static_cast<std::int32_t>(std::lround(hqLatency_ - (n - 1) / 2.0f));
    // Pads the delay to a multiple of n; the double remainder keeps the result right for a
    // negative centred. With n = 9 and a latency of 143.5, centred is 140, its remainder 5 and the
    // history 4, which makes 144 or 16 input samples. The result lies between 1 and n: a delay
    // that is already a multiple gets a full n, not 0.
    hqHistory_ = n - (((centred % n) + n) % n);
    // Converts the total high-quality delay to factor-4 steps and subtracts the delay already
    // present. Continuing with 4 + 143.5 and an assumed bsLatency_ of 23.5, 147.5 * 4 / 9 - 23.5
    // is about 42.06, so the history is 42. The floor of 0 covers a factor-4 path that is already
    // the later one.
    bsHistory_ = std::max<std::int32_t>(
        0, static_cast<std::int32_t>(std::lround((hqHistory_ + hqLatency_) * 4.0f / n - bsLatency_)));
    const auto c = static_cast<std::int32_t>(channels);
    // Each line takes one block at its own oversampling factor. The history lengths differ on
    // purpose, since the alignment computed above depends on them.
    s.rawHQ.Configure(c, 0, n * static_cast<std::int32_t>(block), hqHistory_, true);
    s.rawBS.Configure(c, 0, 4 * static_cast<std::int32_t>(block), 0, true);
    s.rectHQ.Configure(c, 0, n * static_cast<std::int32_t>(block), 4, true);
    s.rectBS.Configure(c, 0, 4 * static_cast<std::int32_t>(block), bsHistory_, true);

    if (!levelOnly_) {
        s.momentaryWindow.configure(channels, momentaryLength_, 0.0, 0.999);
        s.shortTermWindow.configure(channels, shortTermLength_, 0.0, 0.999);
        s.momentarySmoother.configure(channels, momentaryHalfWidth_, 0.0);
        s.shortTermSmoother.configure(channels, shortTermHalfWidth_, 0.0);
    }
    // The length is 50 ms in samples, 2400 at 48 kHz.
    if (collectStatistics_)
        s.statistics.configure(channels, roundToUnsigned(0.05 * rate), 0.0f);
}

unsigned Level::GetOwnScratchBytes() const
{
    // Room for one block of 4-byte samples per channel: 2 channels of 512 frames need 4096 bytes
    // before BytesTaken adjusts the figure.
    return Util::ScratchAllocator::BytesTaken(GetNumChannels() * GetMaxBlockSize() * 4u);
}

// A disabled meter never runs, not even with alwaysMeasure_ set. Otherwise, without that option,
// it needs a host that has an editor, and a null host counts as none.
bool Level::ShouldProcess() const
{
    if (!enable_)
        return false;
    const ElementHost* host = GetHost();
    return alwaysMeasure_ || (host != nullptr && host->HasEditor());
}

// A full-scale sine has a mean square of 0.5 and a root of 0.7071; the factor of root 2 lifts that
// to 1, or 0 dB. Under the square-wave standard full scale already reads 1.
float Level::rmsFactor() const { return rmsStandardSquare() ? 1.0f : std::numbers::sqrt2_v<float>; }

void Level::setRmsTime(unsigned value)
{
    // Half the listed time, in seconds: index 2 stands for 300 ms and gives 0.15. An index past
    // the table uses the last entry.
    const float t = kRmsTimesMs[std::min<unsigned>(value, 6)] * 0.5f / 1000.0f;
    const float rate = GetSampleRate();
    const float v = TimeConstantCoefficient(t, rate);
    rmsCoefficient_ = v;
    // Powers fall by 1 - v per sample and amplitudes by its square root, so peak and RMS fall at
    // the same rate in dB. With v = 0.19 the factors are 0.81 and 0.9. The per-chunk values are
    // these raised to the chunk length, and all four must be updated together.
    rmsHoldDecayPerChunk_ = std::pow(1.0f - v, static_cast<float>(kChunkFrames));
    peakDecayPerSample_ = std::sqrt(1.0f - v);
    peakDecayPerChunk_ = std::pow(peakDecayPerSample_, static_cast<float>(kChunkFrames));
    for (StreamState& s : streams_)
        s.rms.configure(GetNumChannels(), t, rate, 0.0f);
}

void Level::setPeakHoldTime(unsigned value)
{
    // Index 3 is 1000 ms, hence 48000 samples at 48 kHz. The chunk count is derived from this
    // rounded number, so the two describe the same hold.
    peakHoldSamples_ = roundToUnsigned(GetSampleRate() * kPeakHoldMs[std::min<unsigned>(value, 5)] / 1000.0f);
    peakHoldChunks_ = roundToUnsigned(static_cast<double>(peakHoldSamples_) / kChunkFrames);
}

void Level::setKSystem(unsigned value)
{
    // The gain lifts the chosen headroom to 0 dB: K-14 multiplies amplitudes by about 5.01.
    // fillLevelResult applies it to the K variants only.
    kSystemGain_ = std::pow(10.0f, kKSystemDb[std::min<unsigned>(value, 2)] / 20.0f);
    fullReset();
}

void Level::setTruePeakMode(unsigned value)
{
    // Mode 0 runs the factor-4 path alone, mode 1 the high-quality path alone and mode 2 both. A
    // value above 2 would switch both off.
    bs1770Path_ = value == 0 || value == 2;
    hqPath_ = value == 1 || value == 2;
}

// With a relative target the target itself reads 0 dB: for -23 the gain is about 14.13, the
// inverse of the target's amplitude of 0.0708. An absolute target leaves levels unscaled.
void Level::updateTargetGain() { targetGain_ = lufsTargetType_ == 1 ? dbToGain(-loudnessTarget_) : 1.0f; }

void Level::OnReset()
{
    // Must run before the request below is raised, because resetStreams lowers fullResetRequest on
    // every stream and would wipe it.
    resetStreams(false);
    if (!streams_.empty())
        streams_[0].fullResetRequest = true;
}

// Either form clears current levels, holds, filters, windows and histograms. Only a full reset
// also clears the maxima, the over marks and counts, and the positions of peaks, so that a partial
// one leaves those readings standing.
void Level::resetStreams(bool full)
{
    resetHappened_ = true;
    framesSinceReset_ = 0;
    for (StreamState& s : streams_) {
        s.hqOversampler->Reset();
        s.bsOversampler->Reset();
        const std::size_t channels = s.peak.size();
        for (std::size_t c = 0; c < channels; ++c) {
            s.peak[c] = s.peakHold[c] = 0.0f;
            s.peakHoldCounter[c] = 0;
            s.meanSquare[c] = s.meanSquareHold[c] = 0.0f;
            s.rmsHoldCounter[c] = 0;
            s.overflowHoldCounter[c] = 0;
            // A flag left raised with its counter zeroed would never time out.
            s.loudnessOver[c] = 0;
            // The minimum restarts high and the maximum at 0, so that the first smoothed value can
            // replace both.
            s.minSmoothed[c] = kMinSmoothedAfterReset;
            s.maxSmoothed[c] = 0.0;
            s.minSmoothedPos[c] = {};
            s.maxSmoothedPos[c] = {};
            if (full) {
                s.peakMax[c] = s.meanSquareMax[c] = 0.0f;
                s.over[c] = 0;
                s.overCount[c] = 0;
                s.maxSamplePeakPos[c] = s.maxTruePeakPos[c] = s.overTargetPos[c] = {};
                s.maxSample[c] = s.maxTruePeak[c] = 0.0f;
                s.energy[c] = s.sampleSum[c] = 0.0L;
            }
        }
        s.lraLow = s.lraHigh = ChannelLevels::kNoValue;
        s.momentary = s.shortTerm = s.integrated = s.momentaryHold = 0.0f;
        s.momentaryHoldCounter = 0;
        if (full) {
            s.momentaryMax = s.shortTermMax = s.integratedMax = 0.0f;
            s.maxMomentaryPos = s.maxShortTermPos = {};
        }
        // A level-only meter never configures the loudness windows and smoothers, so there is
        // nothing to restart.
        if (!levelOnly_) {
            for (auto& e : s.momentaryWindow.elements)
                e.reset(momentaryLength_, 0.0, 0.999);
            for (auto& e : s.shortTermWindow.elements)
                e.reset(shortTermLength_, 0.0, 0.999);
            for (auto& e : s.momentarySmoother.elements)
                e.reset();
            for (auto& e : s.shortTermSmoother.elements)
                e.reset();
            std::fill(s.momentaryHistogram.begin(), s.momentaryHistogram.end(), 0);
            std::fill(s.shortTermHistogram.begin(), s.shortTermHistogram.end(), 0);
            s.momentaryBinned = s.shortTermBinned = 0.0L;
            s.chunks = 0;
            s.momentaryCount = s.shortTermCount = 0;
            std::fill(s.channelEnergy.begin(), s.channelEnergy.end(), 0.0L);
            std::fill(s.momentaryChannel.begin(), s.momentaryChannel.end(), 0.0f);
            std::fill(s.shortTermChannel.begin(), s.shortTermChannel.end(), 0.0f);
            // A filter that was not created is a null pointer and is skipped.
            for (auto* filter : {s.kShelf.get(), s.kHighPass.get(), s.leqA.get(), s.leqM.get()})
                if (filter != nullptr)
                    filter->Reset();
            s.leq300 = s.leq2s = s.leqLongTerm = 0.0f;
        }
        for (auto& e : s.rms.elements)
            e.reset();
        for (auto& e : s.statistics.elements)
            e.reset();
        for (auto* line : {&s.rawHQ, &s.rawBS, &s.rectHQ, &s.rectBS}) {
            for (auto& channel : line->storage)
                std::fill(channel.begin(), channel.end(), 0.0f);
            // The history stays in place as silent samples. Setting fill to 0 instead would drop
            // the delay that setupStream worked out to align the two oversampled paths.
            line->fill = line->historyLength;
        }
        s.samples = 0;
        s.fullResetRequest = false;
        // Makes the cleared values count as news, so that each reader fetches them.
        std::fill(s.fresh.begin(), s.fresh.end(), char(1));
    }
}

// Posts a request for one channel. When applyRequests takes it, the over marks and the over count
// are cleared; held levels are cleared by the bits that resetStream sets. Indices out of range are
// ignored.
void Level::clearPeakHold(unsigned stream, unsigned channel)
{
    if (stream < streams_.size() && channel < GetNumChannels())
        requests_->clearPeakHold[stream].fetch_or(1u << channel, std::memory_order_acq_rel);
}

void Level::resetStream(unsigned stream, unsigned channel, bool fullReset)
{
    if (stream >= streams_.size() || channel >= GetNumChannels())
        return;
    // Or-ing the bit in keeps requests for other channels that are still pending.
    requests_->reset[stream].fetch_or(1u << channel, std::memory_order_acq_rel);
    if (fullReset)
        requests_->full[stream].store(true, std::memory_order_release);
}

void Level::resetAll(bool fullReset)
{
    // Six channels give the mask 63. From 32 channels on the shift would be as wide as the type,
    // which is undefined, so all bits are set directly.
    const std::uint32_t everyChannel = GetNumChannels() >= 32 ? ~0u : (1u << GetNumChannels()) - 1u;
    for (std::size_t s = 0; s < streams_.size(); ++s) {
        requests_->reset[s].fetch_or(everyChannel, std::memory_order_acq_rel);
        if (fullReset)
            requests_->full[s].store(true, std::memory_order_release);
    }
    requests_->resetAll.store(true, std::memory_order_release);
}

// Exchanging each mask for 0 reads and clears it in one step: a request that arrives in between is
// kept for the next call instead of being lost, and none is applied twice.
void Level::applyRequests()
{
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        StreamState& s = streams_[i];
        const std::uint32_t cleared = requests_->clearPeakHold[i].exchange(0, std::memory_order_acq_rel);
        const std::uint32_t reset = requests_->reset[i].exchange(0, std::memory_order_acq_rel);
        const bool full = requests_->full[i].exchange(false, std::memory_order_acq_rel);
        // The second bound matches the 32 bits of the masks, as a wider shift would be undefined.
        for (std::size_t c = 0; c < s.peak.size() && c < 32; ++c) {
            if (cleared & (1u << c)) {
                s.over[c] = 0;
                s.overCount[c] = 0;
                s.loudnessOver[c] = 0;
            }
            if (reset & (1u << c)) {
                s.peakHold[c] = s.peakMax[c] = 0.0f;
                s.meanSquareHold[c] = s.meanSquareMax[c] = 0.0f;
            }
        }
        // These maxima belong to the stream as a whole, so a reset of any single channel clears
        // them.
        if (reset != 0) {
            s.momentaryMax = s.shortTermMax = s.integratedMax = 0.0f;
        }
        if (full)
            s.fullResetRequest = true;
        if (cleared != 0 || reset != 0 || full)
            std::fill(s.fresh.begin(), s.fresh.end(), char(1));
    }
    // Comes after the loop so that it has the last word: resetStreams also lowers a
    // fullResetRequest that the loop has just raised.
    if (requests_->resetAll.exchange(false, std::memory_order_acq_rel))
        resetStreams(true);
}

// Copies one stream's state into the caller's records and converts powers to amplitudes. It
// returns false without writing if the stream is unknown, levels is shorter than the channel
// count, or the reader has nothing new. A forced call skips the flag test, so its reader index may
// be out of range.
bool Level::fillLevelResult(unsigned stream, std::vector<ChannelLevels>& levels, unsigned reader, bool force)
{
    const unsigned channels = GetNumChannels();
    if (stream >= streams_.size() || levels.size() < channels)
        return false;
    StreamState& s = streams_[stream];
    if (s.peak.size() != channels)
        return false;
    if (!force && (reader >= s.fresh.size() || !s.fresh[reader]))
        return false;
    const float c = rmsFactor();
    // Negative powers count as 0, since their root would be NaN.
    auto root = [](float power) { return std::sqrt(std::max(power, 0.0f)); };
    const double counted = static_cast<double>(s.samples);
    for (unsigned i = 0; i < channels; ++i) {
        ChannelLevels& out = levels[i];
        out.targetGain = targetGain_;
        // With peak or RMS switched off, the matching fields keep whatever the caller's record
        // held before.
        if (enablePeak_) {
            out.peak = s.peak[i];
            out.peakHold = s.peakHold[i];
            out.peakMax = s.peakMax[i];
            out.peakK = out.peak * kSystemGain_;
            out.peakHoldK = out.peakHold * kSystemGain_;
            out.peakMaxK = out.peakMax * kSystemGain_;
        }
        if (enableRms_) {
            const float rms = std::sqrt(s.meanSquare[i]) * c;
            // An infinite or NaN level is reported as 0, and rmsK below takes over the corrected
            // value.
            out.rms = std::isfinite(rms) ? rms : 0.0f;
            out.rmsHold = std::sqrt(s.meanSquareHold[i]) * c;
            out.rmsMax = std::sqrt(s.meanSquareMax[i]) * c;
            out.rmsK = out.rms * kSystemGain_;
            out.rmsHoldK = out.rmsHold * kSystemGain_;
        }
        out.lraLow = s.lraLow;
        out.lraHigh = s.lraHigh;
        out.momentary = root(s.momentary);
        out.shortTerm = root(s.shortTerm);
        out.integrated = root(s.integrated);
        out.momentaryHold = root(s.momentaryHold);
        out.momentaryMax = root(s.momentaryMax);
        out.shortTermMax = root(s.shortTermMax);
        out.integratedMax = root(s.integratedMax);
        // Doubling the power equals a factor of root 2 on the amplitude. Unlike the RMS values, it
        // does not follow the chosen RMS standard.
        out.leqMomentary = root(2.0f * s.leq300);
        out.leqShortTerm = root(2.0f * s.leq2s);
        out.leqLongTerm = root(2.0f * s.leqLongTerm);
        out.over = s.over[i] != 0;
        out.loudnessOver = s.loudnessOver[i] != 0;
        out.overCount = s.overCount[i];
        out.maxSamplePeakPos = s.maxSamplePeakPos[i];
        out.maxTruePeakPos = s.maxTruePeakPos[i];
        out.truePeakOverTargetPos = s.overTargetPos[i];
        out.maxSmoothedRmsPos = s.maxSmoothedPos[i];
        out.minSmoothedRmsPos = s.minSmoothedPos[i];
        out.maxMomentaryPos = s.maxMomentaryPos;
        out.maxShortTermPos = s.maxShortTermPos;
        out.maxSamplePeak = s.maxSample[i];
        out.maxTruePeak = s.maxTruePeak[i];
        // Nothing counted yet reads 0 rather than a quotient by zero.
        out.meanSquare = counted > 0.0 ? static_cast<float>(s.energy[i] * c * c / counted) : 0.0f;
        out.maxSmoothedRms = static_cast<float>(std::sqrt(s.maxSmoothed[i])) * c;
        out.minSmoothedRms = static_cast<float>(std::sqrt(s.minSmoothed[i])) * c;
        out.dcMean = counted > 0.0 ? static_cast<float>(s.sampleSum[i] / counted) : 0.0f;
    }
    // Lowers the flag of this reader alone, so others still get the same values. A forced call
    // leaves it raised and takes nothing away from the next regular one.
    if (!force)
        s.fresh[reader] = 0;
    return true;
}

} // namespace DSP::Meter::Level
