/*
 * Follows a voice by linear prediction, frame by frame, and resynthesises it on a carrier in
 * place. `process` cuts each block at the ends of analysis frames and feeds the pieces through
 * `feedDirect`, or through `feedConverted` when the analysis runs at another rate than the host. A
 * full frame goes to `onFrameComplete`, whose coefficients, gain and pitch shape the carrier that
 * comes after it. All of this shares one `State`, which `configure` sizes and `reset` returns to
 * silence, so the settings must be in place before audio runs.
 */
#include "dsp/voice/modes/LpcAnalyzer.h"

#include "base/TargetClones.h"
#include "dsp/voice/modes/LpcAnalyzerState.h"

#include "dsp/blocks/FrameQueue.h"
#include "dsp/blocks/MultichannelBuffer.h"
#include "dsp/blocks/PolyphaseTable.h"
#include "dsp/blocks/Resampler.h"
#include "dsp/blocks/Vector.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DSP {

namespace {

// Room in each carrier buffer for the kept stretch to move along before it goes back to the start.
constexpr uint32_t kSlideFrames = 2048;

// A fractional read position is rounded to one of these steps per sample, so it is off by at most
// 1/512 of a sample.
constexpr uint32_t kPhases = 256;
constexpr uint32_t kUpTaps = 2049;
constexpr float kKaiserBeta = 12.0f;
constexpr float kLowestPitchHz = 80.0f;
constexpr float kHighestPitchHz = 350.0f;
constexpr double kRegularisation = 1e-12;
constexpr uint32_t kNoiseSeedAfterReset = 617;
constexpr float kFollowerAttackMs = 10.0f;
constexpr float kFollowerReleaseMs = 10.0f;
constexpr float kFollowerHoldMs = 1.0f;
// Bounds the scratch figure is built on: analysis frames of up to 1000 samples.
constexpr uint32_t kScratchFrameBound = 1000;

float coefficientFor(float seconds, float rate) noexcept
{
    // Written as a negated comparison so that NaN takes this way out along with zero and negative
    // times.
    if (!(seconds > 0.0f))
        return 1.0f;
    // One-pole coefficient for a time constant: 0.01 s at 8000 Hz gives 1 - exp(-1/80), about
    // 0.0124. It is worked out in double because the exponential is close to 1.
    return float(1.0 - std::exp(-1.0 / (double(seconds) * double(rate))));
}

uint32_t oddTaps(double d) noexcept
{
    // An odd length gives the symmetric filter a centre tap: 2048 becomes 2049, and 2049 stays.
    auto t = uint32_t(d);
    return t % 2 == 0 ? t + 1 : t;
}

/// Taps of the host-to-processing-rate low-pass for these rates.
uint32_t downTapsFor(float hostRate, float processingRate) noexcept
{
    const float ratio = processingRate / hostRate;
    // A lower cutoff needs a proportionally longer filter to keep its relative steepness. From
    // 48000 to 12000 Hz the ratio is 0.25, so 2048 / 0.25 = 8192 gives 8193 taps. Going up in rate
    // keeps 2049.
    return oddTaps(ratio < 1.0f ? std::trunc(2048.0f / ratio) : 2048.0);
}

/// Where a read at a fractional position goes: the nearest of the table's phases and the first sample its
/// taps meet. The same for every channel read at that position.
struct BranchRead {
    const float* taps;
    size_t count;
    int64_t first;

    /// Four lanes over the taps, the remainder joining lane 0: the resampler's own dot product.
    float From(const float* x) const noexcept { return resampler_detail::Dot(taps, x + first, count); }
};

inline BranchRead branchAt(const PolyphaseTable& table, double position) noexcept
{
    // Adding half a phase step before the floor rounds to the nearest phase and carries into the
    // next sample where needed. With 256 phases, 10.999 becomes about 11.00095, which is phase 0
    // of sample 11, not the last phase of sample 10.
    const double u = position + 0.5 / double(table.GetPhaseCount());
    const double whole = std::floor(u);
    const uint32_t phase = std::min(uint32_t((u - whole) * table.GetPhaseCount()), table.GetPhaseCount());
    const PolyphaseBranch& branch = table.GetBranch(phase);
    // No bounds are checked here or in `From`: the caller's buffer must hold every sample the taps
    // meet, which is what `keepIn` and `keepOut` are sized for.
    return {branch.taps.data(), branch.taps.size(), int64_t(whole) - branch.offset};
}

/// The signal read at a fractional position through the nearest of the table's phases.
inline float readAt(const PolyphaseTable& table, const float* x, double position) noexcept
{
    return branchAt(table, position).From(x);
}

} // namespace

CompuSpeak::LpcAnalyzer::LpcAnalyzer(
    uint32_t channels, uint32_t maxBlockFrames, const LpcSettings& settings, float sampleRate)
    : state_(std::make_unique<State>(std::max(channels, 1u), maxBlockFrames, sampleRate))
{
    State& s = *state_;
    s.held.assign(s.channels, 0.0f);
    s.lattice.resize(s.channels);
    // Its design depends on no rate, so it is built once; it must exist before `configure`, which
    // reads its reach to size the carrier's output history.
    s.upFilter = DesignPolyphaseSinc(
        {.phases = kPhases, .length = kUpTaps, .lengthGiven = true, .cutoff = 1.0f, .kaiserBeta = kKaiserBeta});
    s.envelopeFollower.Configure(sampleRate, kFollowerAttackMs, kFollowerReleaseMs, kFollowerHoldMs);
    // Invalid settings make the first configure build everything.
    s.settings = {0.0f, 0, 0, 0};
    configure(settings);
}

CompuSpeak::LpcAnalyzer::~LpcAnalyzer() = default;

// Designs the filters and sizes the buffers again only if the conversion changed. Everything that
// depends on the order or the analysis rate is redone each time, and the closing `reset` drops all
// signal history, even for unchanged settings.
void CompuSpeak::LpcAnalyzer::configure(const LpcSettings& settings)
{
    State& s = *state_;
    // The order is left out because no conversion buffer depends on it.
    const bool sameConversion = s.settings.processingRate == settings.processingRate
        && s.settings.useProcessingRate == settings.useProcessingRate
        && s.settings.windowLength == settings.windowLength && s.keepIn > 0;
    s.settings = settings;
    const float fa = s.analysisRate();
    const auto n = uint32_t(std::max(settings.windowLength, 1));
    const auto order = uint32_t(std::max(settings.order, 1));
    s.setup.Build(n, order, fa, kLowestPitchHz, kHighestPitchHz);
    // `Build` puts its own default into the threshold, so the amount set by the user has to be
    // written back after it.
    s.setup.voicingThreshold = s.batsAmount;

    if (!sameConversion) {
        s.converting = convertsRate(settings, s.hostRate);
        s.ratio = s.converting ? double(s.hostRate) / double(settings.processingRate) : 1.0;
        if (s.converting) {
            s.downTaps = downTapsFor(s.hostRate, settings.processingRate);
            const float cutoff = std::min(settings.processingRate / s.hostRate, 1.0f);
            s.downFilter = DesignPolyphaseSinc({.phases = kPhases,
                .length = s.downTaps,
                .lengthGiven = true,
                .cutoff = cutoff,
                .kaiserBeta = kKaiserBeta});
            s.latency = latencyForSettings(settings);
            // A processing-rate sample is made only once its last tap has arrived, so its first
            // tap can lie the filter's whole reach behind the newest input.
            s.keepIn = s.downFilter.GetReachBefore() + s.downFilter.GetReachAfter() + 4;
            // Output is read `latency` host frames behind, which is `latency / ratio` processing
            // samples, and the taps of the up filter reach further back from there.
            s.keepOut = int32_t(std::ceil(double(s.latency) / s.ratio)) + s.upFilter.GetReachBefore()
                + s.upFilter.GetReachAfter() + 4;
            // The most processing-rate samples one run can yield, with some room: 512 frames at a
            // ratio of 6 give 86 + 4 = 90.
            s.mostMade = uint32_t(std::ceil(s.maxBlockFrames / s.ratio)) + 4;
            // The extra room lets the history slide forward instead of being moved back for every
            // run: with full blocks of 512 frames it moves once in five.
            s.carrierIn.resize(uint32_t(s.keepIn) + s.maxBlockFrames + kSlideFrames);
            s.carrierOut.resize(uint32_t(s.keepOut) + s.mostMade + kSlideFrames);
            s.inStart = s.outStart = 0;
            // Holds one analysis frame counted in host samples, plus the filter's reach on both
            // sides of it.
            const auto voiceCapacity = uint32_t(std::ceil(double(n) * s.ratio))
                + uint32_t(s.downFilter.GetReachBefore()) + uint32_t(s.downFilter.GetReachAfter()) + 8;
            s.voiceQueue.Init(1, voiceCapacity);
        } else {
            s.latency = 0;
            // Nothing is kept without conversion, but a value above zero lets the `keepIn > 0`
            // test recognise an already configured state next time.
            s.keepIn = 1;
            s.voiceQueue.Init(1, n);
        }
    }

    s.result.coefficients.assign(order, 0.0f);
    s.appliedCoefficients.assign(order, 0.0f);
    s.previousCoefficients.assign(order, 0.0f);
    for (auto& lattice : s.lattice)
        lattice.resize(order);

    // Counts whole analysis frames to skip after an analysed one, rounded down: 0.11 s with
    // 200-sample frames at 8000 Hz gives 4.4, so 4.
    s.holdFrames = uint32_t(s.frameHoldSeconds / float(n) * fa);
    s.updateInterval = std::max(2u, uint32_t(s.updatePeriod * fa));
    // The smoothing time is counted in updates, not samples, so the interval has to be known
    // first. At 8000 Hz an interval of 8 gives 1000 updates a second, and 0.01 s gives about
    // 0.095.
    s.coefficientSmoothing = coefficientFor(s.coefficientSmoothingTime, fa / float(s.updateInterval));
    s.gainSmoother.coefficient = coefficientFor(s.gainSmoothingTime, fa);
    s.voicingSmoother.coefficient = coefficientFor(s.voicingSmoothingTime, fa);
    // The follower runs on processing-rate samples but is configured at the host rate: scaling its times
    // by fa / fs gives it 10 ms attack and release and a 1 ms hold on those samples.
    const float scale = fa / s.hostRate;
    // For example, at 48000 and 8000 Hz the scale is 1/6: 10 ms becomes 1.667 ms, or 80 samples at
    // the host rate, and 80 samples last 10 ms at 8000 Hz.
    s.envelopeFollower.Configure(
        s.hostRate, kFollowerAttackMs * scale, kFollowerReleaseMs * scale, kFollowerHoldMs * scale);
    reset();
}

void CompuSpeak::LpcAnalyzer::reset()
{
    State& s = *state_;
    for (auto& lattice : s.lattice)
        lattice.clear();
    s.gainSmoother.target = s.gainSmoother.current = 0.0f;
    s.gainSmoother.snap = true;
    s.voicingSmoother.target = s.voicingSmoother.current = 0.0f;
    s.voicingSmoother.snap = true;

    // The buffers are cleared whole, so `inStart` and `outStart` may stay where they are. Cleared
    // histories are also alike in all channels, which is why they can start out resting.
    s.carrierIn.Zero();
    s.carrierOut.Zero();
    s.resting = s.shareChannels ? s.allResting() : 0u;
    s.voiceQueue.Reset();
    s.hostCount = 0;
    s.fpMade = 0;
    s.fpOutBase = 0;
    s.frameIndex = 0;
    // The first frame reads the filter's reach before host time 0 from silence.
    s.voiceBase = s.converting ? -int64_t(s.downFilter.GetReachBefore() + 2) : 0;
    // `voiceBase` is the host time of the queue's first sample, so the queue starts with that much
    // silence already counted in. With a reach of 24 the base is -26 and host sample 0 lands at
    // index 26.
    s.voiceQueue.position = uint32_t(-s.voiceBase);

    std::fill(s.result.coefficients.begin(), s.result.coefficients.end(), 0.0f);
    s.result.voiced = false;
    s.result.gain = 0.0f;
    s.result.pitchLag = 0;
    std::fill(s.appliedCoefficients.begin(), s.appliedCoefficients.end(), 0.0f);
    std::fill(s.previousCoefficients.begin(), s.previousCoefficients.end(), 0.0f);
    s.samplesToUpdate = 0;
    s.holdCountdown = 0;
    // A fixed seed starts the noise from the same state after each reset.
    s.noiseSeed = kNoiseSeedAfterReset;
    // A full phase makes `reduceRate` take a fresh sample at the first frame instead of repeating
    // the zeros in `held`.
    s.reducerPhase = 1.0f;
    std::fill(s.held.begin(), s.held.end(), 0.0f);
    s.envelopeFollower.Reset();
    s.glideActive = false;
    s.glidePosition = 0;
    s.analysedFrames = 0;
}

// Answers for the settings passed in, not the stored ones, in host frames. The up filter's
// look-ahead is scaled to the host rate, and the down filter's reach and one processing sample are
// added. At 48000 and 8000 Hz, reaches of 4 and 24 would give 4 * 6 + 24 + 6 = 54.
uint32_t CompuSpeak::LpcAnalyzer::latencyForSettings(const LpcSettings& settings) const noexcept
{
    const State& s = *state_;
    if (!convertsRate(settings, s.hostRate))
        return 0;
    const float fs = s.hostRate, fp = settings.processingRate;
    float a = std::ceil(fs / fp);
    a += float(PolyphaseTable::ReachAfter(kPhases, downTapsFor(fs, fp)));
    const float upDelay = float(PolyphaseTable::ReachAfter(kPhases, kUpTaps));
    return uint32_t(upDelay * fs / fp + a);
}

uint32_t CompuSpeak::LpcAnalyzer::getScratchSize() const noexcept
{
    const State& s = *state_;
    const auto lagBound
        = std::min<uint32_t>(std::max<uint32_t>(21, uint32_t(std::lround(s.hostRate / 80.0f)) + 2), kScratchFrameBound);
    // With 512-frame blocks at 48000 Hz the lag bound is 602 and this comes to 14672.
    const uint32_t bound = std::max<uint32_t>(4 * (kScratchFrameBound + lagBound), 80) + (4 * kScratchFrameBound + 8)
        + 8 * s.maxBlockFrames + 160;
    // What a block really takes at most: either the frame conversion with the analysis, or one
    // resynthesis run. Every take is rounded to 16.
    const auto n = uint32_t(std::max(s.settings.windowLength, 1));
    const auto order = uint32_t(std::max(s.settings.order, 1));
    // Without conversion a run never spans more than one analysis frame.
    const uint32_t run = s.converting ? uint32_t(std::ceil(s.maxBlockFrames / s.ratio)) + 4 : n;
    const uint32_t synthesis = 4 * (3 * run + 2 * order) + 16;
    // The converted frame of `n` floats and the `2 * n` floats of analysis scratch are held at the
    // same time, so they add up. Long frames exceed the fixed bound: 2000 samples need 24032.
    const uint32_t analysis = 4 * n + 16 + 4 * (2 * n) + 16;
    return std::max(bound, std::max(synthesis, analysis));
}

// The time is stored beside its coefficient so that `configure` can work the coefficient out again
// at a new analysis rate.
void CompuSpeak::LpcAnalyzer::setGainSmoothingTime(float seconds)
{
    state_->gainSmoothingTime = seconds;
    state_->gainSmoother.coefficient = coefficientFor(seconds, state_->analysisRate());
}

void CompuSpeak::LpcAnalyzer::setVoicingSmoothingTime(float seconds)
{
    state_->voicingSmoothingTime = seconds;
    state_->voicingSmoother.coefficient = coefficientFor(seconds, state_->analysisRate());
}

// The coefficient smoothing is counted in updates, so a new interval changes its coefficient too.
void CompuSpeak::LpcAnalyzer::setUpdatePeriod(float seconds)
{
    State& s = *state_;
    s.updatePeriod = seconds;
    const float fa = s.analysisRate();
    s.updateInterval = std::max(2u, uint32_t(seconds * fa));
    s.coefficientSmoothing = coefficientFor(s.coefficientSmoothingTime, fa / float(s.updateInterval));
}

void CompuSpeak::LpcAnalyzer::setCoefficientSmoothingTime(float seconds)
{
    State& s = *state_;
    s.coefficientSmoothingTime = seconds;
    s.coefficientSmoothing = coefficientFor(seconds, s.analysisRate() / float(s.updateInterval));
}

void CompuSpeak::LpcAnalyzer::setVoicedNoise(float amount) { state_->voicedNoise = amount; }
void CompuSpeak::LpcAnalyzer::setGlideTime(float seconds) { state_->glideTime = seconds; }
void CompuSpeak::LpcAnalyzer::setNoiseLevel(float gain) { state_->noiseLevel = gain; }
// `process` reduces the rate before resynthesis at 0 and after it at 1; with other values it calls
// `reduceRate` at neither point.
void CompuSpeak::LpcAnalyzer::setBitsPosition(int32_t position) { state_->bitsPosition = position; }

void CompuSpeak::LpcAnalyzer::setBitsDecay(float x)
{
    // Exactly 1 lets `process` skip the reduction. The approximation below gives about 0.996 even
    // at zero, so it could not serve as the off state.
    if (x < 0.001f) {
        state_->bitsRateFactor = 1.0f;
        return;
    }
    // 2^-x from the exponent bits: the value's bit pattern grows linearly with its base-2 logarithm.
    const auto bits = int32_t(std::trunc(double(x) * -0.6931472 * 12102203.0 + 1065292800.0));
    // For `x` = 1 the bits are 1056904192, which read as a float give about 0.498, so a sample is
    // held for about two frames.
    float factor = 1.0f;
    std::memcpy(&factor, &bits, sizeof factor);
    state_->bitsRateFactor = factor;
}

// A countdown already under way keeps its length; the new figure is taken up at the next analysed
// frame.
void CompuSpeak::LpcAnalyzer::setFrameHold(float seconds)
{
    State& s = *state_;
    s.frameHoldSeconds = seconds;
    s.holdFrames = uint32_t(seconds / float(std::max(s.settings.windowLength, 1)) * s.analysisRate());
}

// Stored twice because `Build` overwrites the threshold in the setup and `configure` restores it
// from `batsAmount`.
void CompuSpeak::LpcAnalyzer::setBatsAmount(float amount)
{
    state_->batsAmount = amount;
    state_->setup.voicingThreshold = amount;
}

// After switching off, resting channels go on resting until `matchChannels` hands them channel 0's
// history at the next converted run.
void CompuSpeak::LpcAnalyzer::shareMatchingChannels(bool share) noexcept { state_->shareChannels = share; }

const CompuSpeak::LpcSettings& CompuSpeak::LpcAnalyzer::getSettings() const noexcept { return state_->settings; }
const CompuSpeak::LpcFrameResult& CompuSpeak::LpcAnalyzer::getResult() const noexcept { return state_->result; }
// Changes last until the next analysed frame or a reset; the next analysis first keeps the edited
// coefficients as the previous ones.
CompuSpeak::LpcFrameResult& CompuSpeak::LpcAnalyzer::editResult() noexcept { return state_->result; }
float CompuSpeak::LpcAnalyzer::getAnalysisRate() const noexcept { return state_->analysisRate(); }
float CompuSpeak::LpcAnalyzer::getBitsRateFactor() const noexcept { return state_->bitsRateFactor; }
uint32_t CompuSpeak::LpcAnalyzer::getHoldFrames() const noexcept { return state_->holdFrames; }
uint32_t CompuSpeak::LpcAnalyzer::getAnalysedFrames() const noexcept { return state_->analysedFrames; }
const CompuSpeak::LpcAnalysisSetup& CompuSpeak::LpcAnalyzer::getAnalysisSetup() const noexcept { return state_->setup; }

// `io` is both the carrier and the result. Only channel 0 of the voice is read, and it must hold
// as many frames as `io`. Each piece is resynthesised before the frame it completes is analysed,
// so new coefficients act from the following sample on.
void CompuSpeak::LpcAnalyzer::process(const MultichannelBufferView<const float>& voice,
    const MultichannelBufferView<float>& io, ProcessingMemoryPool& host) noexcept
{
    State& s = *state_;
    const uint32_t frames = io.GetNumFrames();
    // The share of a glide covered per step, at most 1: a 200-sample window and 0.01 s give 0.005
    // / 0.01 = 0.5. Times under 1 ms give 1.
    s.fraction = s.glideTime >= 0.001f ? std::min(1.0f, (1.0f / float(s.settings.windowLength)) / s.glideTime) : 1.0f;
    if (s.bitsPosition == 0 && s.bitsRateFactor != 1.0f)
        reduceRate(io);

    const float* voiceSamples = voice.GetChannelPointers()[0];
    uint32_t offset = 0;
    while (offset < frames) {
        // The carrier buffers are sized for `maxBlockFrames`, so a longer block is worked through
        // in several runs.
        const uint32_t remaining = std::min(frames - offset, s.maxBlockFrames);
        if (s.converting) {
            const auto untilFrame = uint32_t(s.frameNeed() - int64_t(s.hostCount));
            const uint32_t n = std::min(remaining, untilFrame);
            feedConverted(voiceSamples, io, offset, n, host);
            offset += n;
            if (int64_t(s.hostCount) == s.frameNeed()) {
                const auto length = uint32_t(s.settings.windowLength);
                ScratchFloats frame(host, length, 0, false);
                const float* queued = s.voiceQueue.GetInput()->GetChannel(0);
                for (uint32_t i = 0; i < length; ++i) {
                    // Host time of this frame sample: with a ratio of 6 and 200-sample frames,
                    // frame 1 starts at 1200. It is counted from the first sample each time, so
                    // rounding does not build up over frames.
                    const double t = double(s.frameIndex * length + i) * s.ratio;
                    frame.Data()[i] = readAt(s.downFilter, queued, t - double(s.voiceBase));
                }
                onFrameComplete(frame.Data(), host);
                ++s.frameIndex;
                // Keep only what the next frame's reads reach back to.
                const int64_t base = int64_t(std::floor(double(s.frameIndex * length) * s.ratio))
                    - (s.downFilter.GetReachBefore() + 2);
                const auto drop = uint32_t(base - s.voiceBase);
                float* data = s.voiceQueue.GetInput()->GetChannel(0);
                // Source and target can overlap, hence a move. Position and base then shift by the
                // same amount, so a sample's index stays its host time minus `voiceBase`. With a
                // reach of 24, going from frame 0 to frame 1 at 1200 shifts the base from -26 to
                // 1174 and drops 1200.
                IPP::Move32(s.voiceQueue.position - drop, data + drop, data);
                s.voiceQueue.position -= drop;
                s.voiceBase = base;
            }
        } else {
            const auto length = uint32_t(s.settings.windowLength);
            const uint32_t n = std::min(remaining, length - s.voiceQueue.position);
            feedDirect(voiceSamples, io, offset, n, host);
            offset += n;
            if (s.voiceQueue.position == length) {
                onFrameComplete(s.voiceQueue.GetInput()->GetChannel(0), host);
                s.voiceQueue.position = 0;
            }
        }
    }

    if (s.bitsPosition == 1 && s.bitsRateFactor != 1.0f)
        reduceRate(io);
}

// Needs no history or delay: the voice is queued and `synthesize` gets pointers straight into
// `io`. `n` must fit in what is left of the current frame.
void CompuSpeak::LpcAnalyzer::feedDirect(const float* voice, const MultichannelBufferView<float>& io, uint32_t offset,
    uint32_t n, ProcessingMemoryPool& host) noexcept
{
    State& s = *state_;
    IPP::Copy32(n, voice + offset, s.voiceQueue.GetInput()->GetChannel(0) + s.voiceQueue.position);
    s.voiceQueue.position += n;
    float* channels[MultichannelBufferView<float>::kMaxChannels] = {};
    const uint32_t count = std::min(io.GetNumChannels(), s.channels);
    for (uint32_t c = 0; c < count; ++c)
        channels[c] = io.GetChannelPointers()[c] + offset;
    synthesize(MultichannelBufferView<float>(count, n, channels), host);
}

// Inline in feedConverted: its code lies with the conversion's, among what every block runs.
[[gnu::always_inline]] inline void CompuSpeak::LpcAnalyzer::matchChannels(
    const MultichannelBufferView<float>& io, uint32_t count, uint32_t offset, uint32_t n) noexcept
{
    // A channel rests while its input and its kept history equal channel 0's bit for bit; its
    // conversion would then give the same samples and is replaced by a copy. Channel 0 is the
    // reference, so the loop starts at 1.
    State& s = *state_;
    const auto keepIn = uint32_t(s.keepIn);
    const float* firstKept = s.carrierIn.GetChannel(0) + s.inStart;
    const uint32_t callable = std::min<uint32_t>(s.channels, MultichannelBufferView<float>::kMaxChannels);
    for (uint32_t c = 1; c < callable; ++c) {
        // Compared as bits: +0 and -0 compare equal and need not convert alike. A channel left out of
        // the call keeps its input as it was, so it parts too.
        const bool sameInput = s.shareChannels && c < count
            && std::memcmp(io.GetChannelPointers()[c] + offset, io.GetChannelPointers()[0] + offset, n * sizeof(float))
                == 0;
        float* kept = s.carrierIn.GetChannel(c) + s.inStart;
        if (s.rests(c) && !sameInput) {
            // While resting, the channel's own history was not written, so it takes over channel
            // 0's before this run's input is added.
            IPP::Copy32(keepIn, firstKept, kept);
            s.resting &= ~(1u << c);
        } else if (!s.rests(c) && sameInput && std::memcmp(kept, firstKept, keepIn * sizeof(float)) == 0) {
            // Equal input alone is not enough: the taps reach back into the kept stretch, so that
            // must match as well.
            s.resting |= 1u << c;
        }
    }
}

TESSALY_AVX2_CLONES void CompuSpeak::LpcAnalyzer::feedConverted(const float* voice,
    const MultichannelBufferView<float>& io, uint32_t offset, uint32_t n, ProcessingMemoryPool& host) noexcept
{
    State& s = *state_;
    const uint32_t count = std::min(io.GetNumChannels(), s.channels);
    const auto keepIn = uint32_t(s.keepIn), keepOut = uint32_t(s.keepOut);
    // Each buffer is read and written from the start of its kept stretch on, so every position below is
    // worked out from that start as it would be from the buffer's own.
    matchChannels(io, count, offset, n);
    // This comes after `matchChannels`, which copies at the old start; a channel that has just
    // parted then has its fresh history moved along with the others.
    if (s.inStart + keepIn + n > s.carrierIn.GetNumFrames()) {
        // A resting channel's stretch is not its own: it takes channel 0's when it parts.
        for (uint32_t c = 0; c < count; ++c)
            if (!s.rests(c))
                IPP::Move32(keepIn, s.carrierIn.GetChannel(c) + s.inStart, s.carrierIn.GetChannel(c));
        s.inStart = 0;
    }
    // Tested against the most a run can make, since the real number is not known yet. Resting
    // channels move too, because each channel's resynthesised output is its own.
    if (s.outStart + keepOut + s.mostMade > s.carrierOut.GetNumFrames()) {
        for (uint32_t c = 0; c < count; ++c)
            IPP::Move32(keepOut, s.carrierOut.GetChannel(c) + s.outStart, s.carrierOut.GetChannel(c));
        s.outStart = 0;
    }
    float* in[MultichannelBufferView<float>::kMaxChannels];
    float* out[MultichannelBufferView<float>::kMaxChannels];
    // The channels that convert their own carrier; the others copy channel 0's result.
    float* ownIn[MultichannelBufferView<float>::kMaxChannels];
    float* ownOut[MultichannelBufferView<float>::kMaxChannels];
    uint32_t owners = 0;
    for (uint32_t c = 0; c < count; ++c) {
        in[c] = s.carrierIn.GetChannel(c) + s.inStart;
        out[c] = s.carrierOut.GetChannel(c) + s.outStart;
        if (s.rests(c))
            continue;
        IPP::Copy32(n, io.GetChannelPointers()[c] + offset, in[c] + keepIn);
        ownIn[owners] = in[c];
        ownOut[owners] = out[c] + keepOut;
        ++owners;
    }

    // Down to the processing rate: every sample whose taps are all here.
    const int64_t lastIn = int64_t(keepIn + n) - 1;
    uint32_t made = 0;
    for (;;) {
        // Index `keepIn` stands for host time `hostCount`. With a ratio of 6 and a reach of 24, a
        // first run of 480 frames makes samples 0 to 75 (450 + 24 = 474); sample 76 would need
        // input 480 and waits for the next run.
        const double x = double(s.fpMade) * s.ratio - double(s.hostCount) + double(keepIn);
        if (int64_t(std::floor(x)) + s.downFilter.GetReachAfter() > lastIn)
            break;
        const BranchRead read = branchAt(s.downFilter, x);
        for (uint32_t c = 0; c < owners; ++c)
            ownOut[c][made] = read.From(ownIn[c]);
        ++s.fpMade;
        ++made;
    }
    // This has to come before `synthesize`, which works in these same buffers.
    if (owners < count)
        for (uint32_t c = 1; c < count; ++c)
            if (s.rests(c))
                IPP::Copy32(made, out[0] + keepOut, out[c] + keepOut);

    // A short run can complete no processing-rate sample at all, and the up filter then reads from
    // kept output alone.
    if (made > 0) {
        float* channels[MultichannelBufferView<float>::kMaxChannels];
        for (uint32_t c = 0; c < count; ++c)
            channels[c] = out[c] + keepOut;
        synthesize(channels, count, made, host);
    }

    // Back up to the host rate, the latency behind.
    for (uint32_t k = 0; k < n; ++k) {
        // Index `keepOut` stands for processing sample `fpOutBase`. With a ratio of 6, a latency
        // of 54, `hostCount` 480 and `fpOutBase` 76, the first read is at 426 / 6 = 71, five
        // samples back, so a reach of 4 ends at sample 75, already made.
        const double u = (double(s.hostCount + k) - double(s.latency)) / s.ratio;
        const double y = u - double(s.fpOutBase) + double(keepOut);
        const BranchRead read = branchAt(s.upFilter, y);
        for (uint32_t c = 0; c < count; ++c)
            io.GetChannelPointers()[c][offset + k] = read.From(out[c]);
    }

    // The voice is read here after `io` has been overwritten, so the two must not share memory.
    IPP::Copy32(n, voice + offset, s.voiceQueue.GetInput()->GetChannel(0) + s.voiceQueue.position);
    s.voiceQueue.position += n;
    // The counts and the buffer starts advance together; if one were left behind, the index
    // formulas above would point at the wrong time.
    s.hostCount += n;
    s.inStart += n;
    s.outStart += made;
    s.fpOutBase += made;
}

void CompuSpeak::LpcAnalyzer::onFrameComplete(const float* frame, ProcessingMemoryPool& host) noexcept
{
    State& s = *state_;
    // During a hold the last result stands and no new glide begins.
    if (s.holdCountdown > 0) {
        --s.holdCountdown;
        return;
    }
    // Must be taken before `Analyse`, which writes the new coefficients over the old ones.
    s.previousCoefficients = s.result.coefficients;
    s.glidePosition = 0;
    s.glideActive = true;
    ScratchFloats scratch(host, 2 * uint32_t(s.settings.windowLength), 0, false);
    s.setup.Analyse(frame, scratch.Data(), s.result);
    ++s.analysedFrames;
    // The gain is a square root, so a negative prediction error comes out as NaN; it is silenced
    // here before it can reach the smoothers.
    if (std::isnan(s.result.gain))
        s.result.gain = 0.0f;
    // A lattice is stable only with reflection coefficients below 1 in magnitude, so one of 1.02
    // is dropped to 0.
    for (float& k : s.result.coefficients)
        if (k * k >= 1.0f)
            k = 0.0f;
    s.holdCountdown = s.holdFrames;
}

// Sample and hold on one phase shared by all channels, which keeps them aligned. With a step of
// 0.5 frame 0 is taken, frame 1 repeats it and frame 2 is taken. Phase and held values carry over
// to the next block.
void CompuSpeak::LpcAnalyzer::reduceRate(const MultichannelBufferView<float>& io) noexcept
{
    State& s = *state_;
    const float step = s.bitsRateFactor;
    const uint32_t count = std::min(io.GetNumChannels(), s.channels);
    for (uint32_t i = 0; i < io.GetNumFrames(); ++i) {
        while (s.reducerPhase >= 1.0f) {
            for (uint32_t c = 0; c < count; ++c)
                s.held[c] = io.GetChannelPointers()[c][i];
            s.reducerPhase -= 1.0f;
        }
        for (uint32_t c = 0; c < count; ++c)
            io.GetChannelPointers()[c][i] = s.held[c];
        s.reducerPhase += step;
    }
}

void CompuSpeak::LpcAnalysisSetup::Build(
    uint32_t length, uint32_t predictorOrder, float rate, float lowestPitchHz, float highestPitchHz)
{
    voicingThreshold = 0.3f;
    windowLength = length;
    order = predictorOrder;
    // Lags are periods in samples, so the highest pitch gives the shortest: at 8000 Hz, 350 Hz
    // gives 23 and 80 Hz gives 100.
    minLag = uint32_t(std::lround(rate / highestPitchHz));
    maxLag = uint32_t(std::lround(rate / lowestPitchHz));
    window.resize(length);
    // A Hamming window, falling to 0.08 at both ends, so the frame's edges weigh little in the
    // autocorrelation.
    for (uint32_t i = 0; i < length; ++i)
        window[i] = 0.54f - 0.46f * std::cos(6.2831855f * float(i) / float(length - 1));
    levinsonState.Reserve(order);
}

// `scratch` must hold twice the window length: the windowed frame first, then the autocorrelation
// by lag.
void CompuSpeak::LpcAnalysisSetup::Analyse(const float* frame, float* scratch, LpcFrameResult& result) noexcept
{
    const uint32_t n = windowLength, p = order;
    float* y = scratch;
    float* r = scratch + n;
    IPP::Multiply(n, frame, window.data(), y);
    // The predictor needs lags 0 to `p`, and the peak test at `maxLag` reads one lag beyond it.
    // Order 10 and a longest lag of 100 give 102, as long as the frame has that many samples.
    const uint32_t lags = std::min(std::max(p + 1, maxLag + 2), n);
    // Four lags side by side, one to a lane: each lane still sums its products in order of i, and the
    // lags' last few products, past the shared stretch, are added one by one.
    using Floats4 = float __attribute__((vector_size(16)));
    uint32_t j = 0;
    for (; j + 4 <= lags && j + 4 <= n; j += 4) {
        Floats4 sums{};
        uint32_t i = 0;
        // Stops where the fourth lane would pass the frame's end. With 200 samples and `j` = 0 it
        // ends at `i` = 197, leaving three products for lane 0 and none for lane 3.
        for (; i + j + 3 < n; ++i) {
            Floats4 ahead;
            std::memcpy(&ahead, y + i + j, sizeof(ahead));
            sums += y[i] * ahead;
        }
        for (uint32_t l = 0; l < 4; ++l) {
            float sum = sums[l];
            for (uint32_t k = i; k + j + l < n; ++k)
                sum += y[k] * y[k + j + l];
            r[j + l] = sum;
        }
    }
    // The lags that do not fill a group of four: of 102, the last two.
    for (; j < lags; ++j) {
        float sum = 0.0f;
        for (uint32_t i = 0; i + j < n; ++i)
            sum += y[i] * y[i + j];
        r[j] = sum;
    }
    float error = 0.0f;
    levinsonState.Solve(p, r, nullptr, result.coefficients.data(), &error, kRegularisation);
    result.gain = std::sqrt(error);

    // Pitch: the strongest autocorrelation peak within the lag range.
    const uint32_t lo = std::max(std::max(minLag, lags == 1 ? 1u : 0u), 1u);
    // A peak is compared with both neighbours, so the range stays one lag inside what was
    // computed; the test on `lags` keeps the unsigned subtraction from wrapping.
    const uint32_t hi = lags >= 2 ? std::min(maxLag, lags - 2) : 0;
    bool found = false;
    uint32_t lag = 0;
    if (minLag <= maxLag && lags >= 2) {
        // Only strict local peaks count, so the slope falling away from lag 0 is not taken for a
        // pitch. Of equal peaks the shortest lag wins.
        for (uint32_t j = lo; j <= hi; ++j)
            if (r[j - 1] < r[j] && r[j + 1] < r[j] && (!found || r[j] > r[lag])) {
                lag = j;
                found = true;
            }
    }
    // Dividing by the energy at lag 0 makes the score independent of level, and silence scores 0
    // instead of dividing by zero. A peak of 0.9 against an energy of 2 scores 0.45, which is
    // voiced at a threshold of 0.3.
    const float score = found && r[0] != 0.0f ? r[lag] / r[0] : 0.0f;
    if (score < voicingThreshold) {
        result.pitchLag = 0;
        result.voiced = false;
    } else {
        result.pitchLag = found ? lag : 0;
        result.voiced = found;
    }
    // At a threshold of exactly zero a frame without any peak still counts as voiced, at the
    // shortest lag.
    if (!found && voicingThreshold == 0.0f) {
        result.pitchLag = minLag;
        result.voiced = true;
    }
}

} // namespace DSP
