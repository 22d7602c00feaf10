#include "dsp/voice/Synapse.h"

#include "dsp/voice/LagKernels.h"

#include "dsp/blocks/BiquadDesign.h"
#include "dsp/blocks/Vector.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <xmmintrin.h>

namespace DSP::Synapse {
namespace {

constexpr float kDecimateAbove = 22050.0f;
constexpr unsigned kDecimation = 4;
static_assert((kDecimation & (kDecimation - 1)) == 0, "the sample loop finds decimation steps with a mask");
constexpr float kHopSeconds = 0.00056f;
constexpr unsigned kSmallestHop = 8;
constexpr float kRingSpareSeconds = 0.8f;
constexpr float kLowestVoiceHz = 45.0f;
constexpr float kHighestVoiceHz = 650.0f;
constexpr unsigned kTrackerLagMargin = 3;
// A correction's step to the next note out of a note held this long is taken in two grains.
constexpr float kNoteHeldBeforeStepSeconds = 0.1f;
// The full-rate reading of the current period compares the newest whole periods, at least this long, with
// the ones before, as the tracker does. It only sharpens the decimated reading: it gives way to it where the
// stretches match poorly, and where its best match lies half a sample or more from it, which is then another
// peak of a voice whose overtones move (speech), not the same one read more finely.
constexpr float kFullRateComparedSeconds = 0.006f;
constexpr int kFullRateMostSteps = 1;
constexpr float kFullRateTrusted = 0.8f;
constexpr float kFullRateReach = 0.5f;
constexpr unsigned kTrackerHistory = 64;
constexpr unsigned kTrackerLatticePeriod = 4;
constexpr double kInputHighPassHz = 40.0;
constexpr unsigned kInputHighPassOrder = 4;
// The full-band ring's offset follows the mean of each hop of input with this time constant (a cut near
// 1.6 Hz, which leaves the phases of a voice's harmonics as they are).
constexpr float kOffsetSeconds = 0.1f;
constexpr double kPrefilterQ = 0.707;
constexpr float kNoiseLevel = 1e-10f;
constexpr unsigned kNoisePeriod = 256;
constexpr float kFlushBelow = 1e-12f;
constexpr unsigned kLatencyContext = 0;
constexpr size_t kVerdictAlignment = 64;

// Range limits per vocal range: (lowest, highest) Hz.
constexpr float kRangeLowestHz[3] = {45.0f, 100.0f, 170.0f};
constexpr float kRangeHighestHz[3] = {650.0f, 900.0f, 1200.0f};

const char* const kVocalRangeLabels[] = {"Bass", "Tenor/Alto", "Soprano"};
const char* const kQualityLabels[] = {"Low", "Medium", "High"};
const char* const kStereoInputLabels[] = {"Left Channel Only", "Right Channel Only", "Sum to Mono"};

unsigned roundHalfAway(double x) { return unsigned(std::lround(x)); }

/// out[j] = x[j] - (start + slope * (k + j)) for j < n: each value as it is alone, four at a time.
void subtractRamp(const float* x, float* out, unsigned n, float start, float slope, unsigned k) noexcept
{
    unsigned j = 0;
    const __m128 starts = _mm_set1_ps(start), slopes = _mm_set1_ps(slope), four = _mm_set1_ps(4.0f);
    __m128 at = _mm_setr_ps(float(k), float(k + 1), float(k + 2), float(k + 3));
    for (; j + 4 <= n; j += 4) {
        _mm_storeu_ps(out + j, _mm_sub_ps(_mm_loadu_ps(x + j), _mm_add_ps(starts, _mm_mul_ps(slopes, at))));
        at = _mm_add_ps(at, four);
    }
    for (; j < n; ++j)
        out[j] = x[j] - (start + slope * float(k + j));
}

/// The four lanes of a sum, added in order.
float laneSum(__m128 sum) noexcept
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum);
    return ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3];
}

/// The sum of n values, a multiple of 4, in four lanes and then the lanes in order.
float sumOf(const float* x, unsigned n) noexcept
{
    __m128 sum = _mm_setzero_ps();
    for (unsigned j = 0; j < n; j += 4)
        sum = _mm_add_ps(sum, _mm_loadu_ps(x + j));
    return laneSum(sum);
}

/// subtractRamp from k = 0 over n values, a multiple of 4, and sumOf what it wrote: the same sums in the
/// same lanes, in one pass.
float subtractRampAndSum(const float* x, float* out, unsigned n, float start, float slope) noexcept
{
    const __m128 starts = _mm_set1_ps(start), slopes = _mm_set1_ps(slope), four = _mm_set1_ps(4.0f);
    __m128 at = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    __m128 sum = _mm_setzero_ps();
    for (unsigned j = 0; j < n; j += 4) {
        const __m128 y = _mm_sub_ps(_mm_loadu_ps(x + j), _mm_add_ps(starts, _mm_mul_ps(slopes, at)));
        _mm_storeu_ps(out + j, y);
        sum = _mm_add_ps(sum, y);
        at = _mm_add_ps(at, four);
    }
    return laneSum(sum);
}

unsigned hopFor(float rate)
{
    unsigned hop = 1;
    while (float(hop) < kHopSeconds * rate)
        hop *= 2;
    return std::max(hop, kSmallestHop);
}

unsigned ringLengthFor(float rate, float maxDelay, unsigned depth, unsigned hop)
{
    const unsigned length = roundHalfAway(std::ceil(double(maxDelay)) + kRingSpareSeconds * rate) + depth * hop;
    return length / hop * hop;
}

} // namespace

/// Carries the audio thread's latency limit to the UI thread and back for the element's lifetime; the UI
/// side tells the host when the limit it last saw has changed.
class Synapse::LatencyLimitSyncCommand final : public DSPCommand {
public:
    LatencyLimitSyncCommand(const LatencyLimit* dspCopy, LatencyLimit* uiCopy, std::function<void()> changed)
        : dspCopy_(dspCopy)
        , uiCopy_(uiCopy)
        , changed_(std::move(changed))
    {
    }

    bool executeDSP() override
    {
        carried_ = *dspCopy_;
        return true;
    }

    bool executeUI() override
    {
        const bool differs
            = carried_.set != uiCopy_->set || (carried_.set && uiCopy_->set && carried_.value != uiCopy_->value);
        *uiCopy_ = carried_;
        if (differs && changed_)
            changed_();
        return true;
    }

private:
    LatencyLimit carried_;
    const LatencyLimit* dspCopy_;
    LatencyLimit* uiCopy_;
    std::function<void()> changed_;
};

void Synapse::VerdictsFree::operator()(bool* verdicts) const noexcept
{
    ::operator delete (verdicts, std::align_val_t{kVerdictAlignment});
}

Synapse::Synapse(ElementHost* host, float sampleRate, ChannelConfig config, unsigned voices,
    CorrectionAmountDelegate* correction, unsigned depth, float maxDelay, std::function<void(unsigned)> hook)
    : ElementDispatcher(host, String("Synapse"), sampleRate, config)
    , rate_(sampleRate)
    , decimation_(sampleRate > kDecimateAbove ? kDecimation : 1)
    , voices_(std::max(1u, voices))
    , depth_(depth)
    , hop_(hopFor(sampleRate))
    , inputHighPass_(2, nullptr, (kInputHighPassOrder + 1) / 2, 1)
    , antiAlias_(2, nullptr, 1, 1)
    , prefilterHighPass_(2, nullptr, 1, 1)
    , correction_(correction)
    , hook_(std::move(hook))
{
    const unsigned length = ringLengthFor(sampleRate, maxDelay, depth, hop_);
    ring_.assign(length, 0.0f);
    fullBand_.assign(length, 0.0f);
    decimated_.assign(length / decimation_, 0.0f);
    minLagFull_ = unsigned(sampleRate / kHighestVoiceHz);
    maxLagFull_ = unsigned(sampleRate / kLowestVoiceHz);
    tracker_ = std::make_unique<PitchTracker>((minLagFull_ + kTrackerLagMargin) / decimation_,
        unsigned(std::ceil(sampleRate / kLowestVoiceHz / float(decimation_))), true, kTrackerHistory,
        kTrackerLatticePeriod, sampleRate / float(decimation_));
    lent_ = std::make_unique<GranularSynthLent>(ring_, voices_, minLagFull_, maxLagFull_, maxDelay);
    lent_->setStepHeld(kNoteHeldBeforeStepSeconds * sampleRate);
    lent_->setOwnRing(fullBand_);
    offsetShare_ = float(hop_) / (kOffsetSeconds * sampleRate);
    psola_ = std::make_unique<GranularSynthPSOLA>(ring_, voices_, minLagFull_, maxLagFull_);
    // The tracker's current reading reaches an eighth past its longest lag; the full-rate reading compares
    // up to a period more than its shortest stretch, and reaches a lag and a step further back.
    const float longestReading = 1.125f * float(maxLagFull_) + float(decimation_);
    fullRateStretch_.assign(
        size_t(std::ceil(kFullRateComparedSeconds * sampleRate + 2.0f * longestReading)) + kFullRateMostSteps + 3,
        0.0f);
    engine_ = lent_.get();

    // The buffers exist before the setters run, since registration ends by running each one once.
    const unsigned maxBlock = GetMaxBlockSize();
    voiceBuffers_.assign(voices_, std::vector<float>(maxBlock, 0.0f));
    for (auto& buffer : voiceBuffers_)
        voicePointers_.push_back(buffer.data());
    mono_.assign(maxBlock, 0.0f);
    // The square wave from its phase 0, long enough that a chunk starting at any phase reads it in one piece.
    noise_.resize(kNoisePeriod + maxBlock);
    for (size_t i = 0; i < noise_.size(); ++i)
        noise_[i] = i % kNoisePeriod < kNoisePeriod / 2 ? kNoiseLevel : -kNoiseLevel;
    hopReadings_.assign(maxBlock / hop_ + 1, HopReading{});
    aliasInput_.assign(maxBlock + decimation_, 0.0f);
    const size_t verdictStride = (size_t{voices_} + kVerdictAlignment - 1) / kVerdictAlignment * kVerdictAlignment;
    verdicts_.reset(static_cast<bool*>(::operator new (2 * verdictStride, std::align_val_t{kVerdictAlignment})));
    std::fill_n(verdicts_.get(), 2 * verdictStride, false);
    voiceActive_ = verdicts_.get();
    engineActive_ = verdicts_.get() + verdictStride;
    sounding_ = std::make_unique<unsigned[]>(voices_);
    soundingSettings_ = std::make_unique<CorrectionAmountDelegate::VoiceSettings[]>(voices_);
    written_ = std::make_unique<bool[]>(voices_);

    BiquadCoefficients sections[(kInputHighPassOrder + 1) / 2];
    BiquadDesign::ButterworthHighPass(kInputHighPassOrder, sections, sampleRate, kInputHighPassHz);
    inputHighPass_.SetCoefficients(sections[0].data(), false);

    registerParams();

    PostCommand(new LatencyLimitSyncCommand(&dspLimit_, &uiLimit_, [this] {
        if (auto* h = GetHost())
            h->NotifyLatencyChanged(kLatencyContext);
    }));
}

Synapse::~Synapse() = default;

void Synapse::registerParams()
{
    RegisterFloatParamFn(
        kFormantScaling, String("Formant Scaling"), {-1.0f, 1.0f}, 0.1f, &formantScaling_, [this](float s) {
            for (unsigned v = 0; v < voices_; ++v)
                lent_->setVoiceFormantExponent(v, s);
        });
    RegisterBoolParamFn(kBypass, String("Bypass"), false, &bypass_, [this](bool) {
        resetElement();
        if (auto* h = GetHost())
            h->NotifyLatencyChanged(kLatencyContext);
    });
    RegisterBoolParamFn(kAnalyze, String("Analyze"), false, &analyze_, [this](bool) {
        applyAnalysisSettings();
        tracker_->setGatedOutput(analyze_ && !disableDP_);
        resetElement();
    });
    RegisterBoolParamFn(kLowLatency, String("Low Latency"), false, &lowLatency_, [this](bool) {
        applyAnalysisSettings();
        resetElement();
    });
    RegisterEnumParamFn(kVocalRange, String("Vocal Range"), {0, 2}, 1, kVocalRangeLabels, &vocalRange_,
        [this](unsigned range) { setVocalRange(range); });
    RegisterBoolParamFn(kFormantPreservation, String("Formant Preservation"), true, &formantPreservation_,
        [this](bool on) { switchEngine(on); });
    RegisterEnumParamFn(
        kResamplingQuality, String("Resampling Quality"), {0, 2}, 2, kQualityLabels, &quality_, [this](unsigned q) {
            lent_->setQuality(q);
            psola_->setQuality(q);
        });
    RegisterBoolParamFn(kDetectGranulePeaks, String("Detect Granule Peaks"), true, &detectPeaks_,
        [this](bool on) { lent_->setDetectPeaks(on); });
    RegisterEnumParamFn(
        kStereoInputMode, String("Stereo Input Mode"), {0, 2}, 2, kStereoInputLabels, &stereoInput_, {});
    RegisterFloatParamFn(kNoteSensitivity, String("Note Sensitivity"), {0.0f, 2.0f}, 0.9f, &noteSensitivity_,
        [this](float t) { tracker_->setGateThreshold(t); });
    RegisterFloatParamFn(kLowpassPrefilterFrequency, String("Lowpass Prefilter Frequency"), {100.0f, 20000.0f}, 300.0f,
        &lowpassHz_, [this](float hz) { setLowpassPrefilter(hz); });
    RegisterFloatParamFn(kHighpassPrefilterFrequency, String("Highpass Prefilter Frequency"), {1.0f, 1000.0f}, 100.0f,
        &highpassHz_, [this](float hz) { setHighpassPrefilter(hz); });
    RegisterFloatParamFn(kAveragingTime, String("Averaging Time"), {0.0f, 100.0f}, 8.16f, &averagingMs_,
        [this](float ms) { setAveragingTime(ms); });
    RegisterFloatParamFn(kClippingThreshold, String("Clipping Threshold"), {0.0f, 1.0f}, 0.0f, &clippingThreshold_, {});
    RegisterBoolParamFn(
        kDisableDynamicProgramming, String("Disable Dynamic Programming"), false, &disableDP_, [this](bool) {
            applyAnalysisSettings();
            tracker_->setGatedOutput(analyze_ && !disableDP_);
            resetElement();
        });
    RegisterEnumParamFn(kDynamicProgrammingPatches, String("Dynamic Programming Patches"), {1, 64}, 4, nullptr,
        &dpPatches_, [this](unsigned period) { tracker_->setLatticePeriod(period); });
    CompleteParamRegistration();
}

bool Synapse::IsActive(ElementThreadID side) const { return !GetBoolParamValue(side, kBypass); }

unsigned Synapse::halfWindow(unsigned range) const
{
    const float lowest = kRangeLowestHz[std::min(range, 2u)];
    const unsigned frame = PitchTracker::frameLengthFor(roundHalfAway(rate_ / lowest) / decimation_);
    return decimation_ / 2 * frame;
}

unsigned Synapse::depthWithin(LatencyLimit limit, unsigned half) const
{
    unsigned d = depth_;
    if (limit.set && half + d * hop_ > limit.value)
        d = limit.value > half ? (limit.value - half) / hop_ : 0;
    return d;
}

unsigned Synapse::latencyFor(ElementThreadID side, LatencyLimit limit) const
{
    if (GetBoolParamValue(side, kBypass) || GetBoolParamValue(side, kLowLatency)
        || GetBoolParamValue(side, kDisableDynamicProgramming))
        return 0;
    const unsigned half = halfWindow(GetEnumParamValue(side, kVocalRange));
    const unsigned latency = half + depthWithin(limit, half) * hop_;
    return limit.set ? std::min(latency, limit.value) : latency;
}

unsigned Synapse::OnGetLatency(ElementThreadID side) const
{
    return latencyFor(side, side == kDSPThread ? dspLimit_ : uiLimit_);
}

unsigned Synapse::GetMaxLatency() const
{
    // The lattice's look-ahead less half the frame of the longest lag the tracker was built for, the
    // frame being as long as the one the reported latency counts.
    const unsigned longestLag = unsigned(std::ceil(rate_ / kLowestVoiceHz / float(decimation_)));
    const unsigned half = decimation_ / 2 * PitchTracker::frameLengthFor(longestLag);
    const unsigned lookAhead = depth_ * hop_;
    return lookAhead > half ? lookAhead - half : 0;
}

void Synapse::applyAnalysisSettings()
{
    const unsigned d = depthWithin(dspLimit_, halfWindow(vocalRange_));
    tracker_->setDynamicProgramming(!lowLatency_ && !disableDP_ && d > 0, d);
    tracker_->configure((minLagFull_ + kTrackerLagMargin) / decimation_, maxLagFull_ / decimation_, hop_);
    const unsigned length = ringLength();
    readPos_ = lowLatency_ ? pos_ : (pos_ + length - latencyFor(kDSPThread, dspLimit_) % length) % length;
    if (auto* h = GetHost())
        h->NotifyLatencyChanged(kLatencyContext);
}

void Synapse::setVocalRange(unsigned range)
{
    range = std::min(range, 2u);
    maxLagFull_ = roundHalfAway(rate_ / kRangeLowestHz[range]);
    minLagFull_ = roundHalfAway(rate_ / kRangeHighestHz[range]);
    lent_->setLagRange(minLagFull_, maxLagFull_);
    psola_->setLagRange(minLagFull_, maxLagFull_);
    applyAnalysisSettings();
    for (unsigned v = 0; v < voices_; ++v) {
        lent_->setVoiceFormantExponent(v, formantScaling_);
        lent_->setVoiceActive(v, true);
        lent_->setVoiceGain(v, 1.0f);
        psola_->setVoiceActive(v, true);
        psola_->setVoiceGain(v, 1.0f);
    }
    engineActiveKnown_ = false;
}

void Synapse::switchEngine(bool formantPreservation)
{
    GranularSynth* next = engine_;
    if (engine_ == lent_.get() && !formantPreservation)
        next = psola_.get();
    else if (engine_ == psola_.get() && formantPreservation)
        next = lent_.get();
    if (next == engine_)
        return;
    engine_ = next;
    engine_->reset();
    engineActiveKnown_ = false;
}

void Synapse::setLowpassPrefilter(float hz)
{
    const BiquadCoefficients c = BiquadDesign::LowPass(rate_, hz, kPrefilterQ);
    antiAlias_.SetCoefficients(c.data(), false);
}

void Synapse::setHighpassPrefilter(float hz)
{
    const BiquadCoefficients c = BiquadDesign::HighPass(rate_ / float(decimation_), hz, kPrefilterQ);
    prefilterHighPass_.SetCoefficients(c.data(), false);
}

void Synapse::setAveragingTime(float ms)
{
    const float seconds = ms * 0.001f;
    clipCoefficient_
        = seconds > 0.0f ? float(1.0 - std::exp(-1.0 / (double(seconds) * rate_ / double(decimation_)))) : 1.0f;
}

void Synapse::resetElement() { ForceReset(); }

void Synapse::OnReset()
{
    if (correction_)
        correction_->reset();
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    std::fill(fullBand_.begin(), fullBand_.end(), 0.0f);
    offset_ = 0;
    offsetStart_ = 0;
    offsetSlope_ = 0;
    std::fill(decimated_.begin(), decimated_.end(), 0.0f);
    pos_ = 0;
    const unsigned length = ringLength();
    readPos_ = lowLatency_ ? 0 : (length - latencyFor(kDSPThread, dspLimit_) % length) % length;
    inputHighPass_.Reset();
    antiAlias_.Reset();
    prefilterHighPass_.Reset();
    clipFollower_ = 0;
    pitchHz_ = 0;
    clarity_ = 0;
    refinedFrom_ = 0;
    lent_->reset();
    psola_->reset();
    tracker_->reset();
    onsetLag_ = 0;
    onsetSearchIn_ = 0;
    for (auto& buffer : voiceBuffers_)
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    noisePhase_ = 0;
    engineActiveKnown_ = false;
    if (mixer_)
        mixer_->reset();
}

float Synapse::decimate() noexcept
{
    // Each input sample passes the anti-alias filter once, when its group of r is complete.
    const unsigned length = ringLength();
    float sum = 0;
    for (unsigned k = decimation_; k-- > 0;) {
        const unsigned index = (pos_ + length - k) % length;
        sum += antiAlias_.ProcessSample(ring_[index]);
    }
    return decimatedFrom(sum);
}

void Synapse::decimateChunk(unsigned frames, const float* mono) noexcept
{
    // decimate() for every group of r that this chunk completes, before its samples are stepped: the
    // anti-alias filter takes the groups' samples in the same order, in one pass, and each decimated
    // sample is in place before the tracker can read it. A group the chunk leaves open waits for the next.
    const unsigned length = ringLength();
    const unsigned r = decimation_;
    const unsigned carried = (pos_ + r - 1) % r;
    const unsigned groups = (carried + frames) / r;
    if (groups == 0)
        return;
    float* x = aliasInput_.data();
    // The carried samples are the last few before the write position, wrapping round the ring's start.
    const unsigned first = pos_ >= carried ? pos_ - carried : pos_ + length - carried;
    for (unsigned k = 0, at = first; k < carried; ++k, at = at + 1 == length ? 0 : at + 1)
        x[k] = ring_[at];
    std::copy(mono, mono + (groups * r - carried), x + carried);
    antiAlias_.ProcessBlock(groups * r, x, x);
    sumGroups(groups, first);
}

void Synapse::fullBandChunk(unsigned frames, const float* source) noexcept
{
    // Hop by hop, as the ring holds whole hops and a hop is a power of two: the offset taken from each hop
    // moves on from where the last ended towards the newest estimate, and the estimate takes in each hop as
    // it is completed. Whatever the chunks, every sample is worked out the same.
    const unsigned length = ringLength();
    float* const ring = fullBand_.data();
    const float hop = float(hop_);
    unsigned at = pos_;
    for (unsigned i = 0; i < frames;) {
        const unsigned k = at & (hop_ - 1);
        const unsigned n = std::min(frames - i, hop_ - k);
        float sum = 0;
        if (k == 0 && n == hop_)
            sum = subtractRampAndSum(source + i, ring + at, n, offsetStart_, offsetSlope_);
        else
            subtractRamp(source + i, ring + at, n, offsetStart_, offsetSlope_, k);
        i += n;
        at += n;
        if (k + n == hop_) {
            if (k != 0)
                sum = sumOf(ring + at - hop_, hop_);
            // The hop's mean as it came in: its samples here and the mean of what was taken from them.
            const float mean = sum / hop + (offsetStart_ + offsetSlope_ * (0.5f * (hop - 1.0f)));
            offset_ += offsetShare_ * (mean - offset_);
            const float next = offsetStart_ + offsetSlope_ * hop;
            if (std::fabs(offset_) < kFlushBelow && std::fabs(next) < kFlushBelow) {
                offset_ = 0;
                offsetStart_ = 0;
                offsetSlope_ = 0;
            } else {
                offsetStart_ = next;
                offsetSlope_ = (offset_ - next) / hop;
            }
        }
        if (at == length)
            at = 0;
    }
}

bool Synapse::filterAndDecimateChunk(unsigned frames, const float* source, float* mono) noexcept
{
    // The input high-pass, the noise and the anti-alias filter in one pass, where the filters have the
    // shapes it knows: each sample as the three passes one after another give it.
    IPP::IIRState_Double* highPass = inputHighPass_.DoubleState();
    IPP::IIRState_Double* alias = antiAlias_.DoubleState();
    if (frames < 2 || highPass == nullptr || alias == nullptr || highPass->order != 2 || highPass->sections != 2
        || alias->order != 2 || alias->sections > 1)
        return false;
    const float* noise = noise_.data() + noisePhase_;
    noisePhase_ = (noisePhase_ + frames) % kNoisePeriod;
    // As decimateChunk: the groups this chunk completes, the carried samples first.
    const unsigned length = ringLength();
    const unsigned r = decimation_;
    const unsigned carried = (pos_ + r - 1) % r;
    const unsigned groups = (carried + frames) / r;
    float* x = aliasInput_.data();
    const unsigned first = pos_ >= carried ? pos_ - carried : pos_ + length - carried;
    if (groups > 0)
        for (unsigned k = 0, at = first; k < carried; ++k, at = at + 1 == length ? 0 : at + 1)
            x[k] = ring_[at];
    Filter::HighPassThenShelfPass* beside = passBeside_;
    if (beside != nullptr && !beside->done && beside->frames == frames && beside->input == source)
        Filter::RunPassBesideTwoBiquadsThenBiquad(*beside, source, noise, mono, highPass, x, groups > 0 ? carried : 0,
            groups > 0 ? groups * r - carried : 0, alias);
    else
        IPP::IIRTwoBiquadsThenBiquadFloatThroughDouble(frames, source, noise, mono, highPass, x,
            groups > 0 ? carried : 0, groups > 0 ? groups * r - carried : 0, alias);
    if (groups > 0)
        sumGroups(groups, first);
    return true;
}

void Synapse::sumGroups(unsigned groups, unsigned first) noexcept
{
    const unsigned length = ringLength();
    const unsigned r = decimation_;
    float* x = aliasInput_.data();
    // Each group's sum goes where its first sample was read (the sums stay behind the groups still to be
    // added), and the prefilter takes the sums in one pass.
    unsigned g = 0;
    if (r == 4) {
        // Four groups at a time, each summed from +0 in its own order: a group's four samples are
        // transposed into four registers, one lane per group.
        for (; g + 4 <= groups; g += 4) {
            __m128 s0 = _mm_loadu_ps(x + 4 * g), s1 = _mm_loadu_ps(x + 4 * g + 4);
            __m128 s2 = _mm_loadu_ps(x + 4 * g + 8), s3 = _mm_loadu_ps(x + 4 * g + 12);
            _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_setzero_ps(), s0), s1), s2), s3);
            _mm_storeu_ps(x + g, sum);
        }
    }
    for (; g < groups; ++g) {
        float sum = 0;
        for (unsigned k = 0; k < r; ++k)
            sum += x[g * r + k];
        x[g] = sum;
    }
    unsigned end = first + r - 1 >= length ? first + r - 1 - length : first + r - 1;
    IPP::IIRState_Double* prefilter = prefilterHighPass_.DoubleState();
    if (prefilter != nullptr && prefilter->order == 2 && prefilter->sections <= 1) {
        // The prefilter's biquad and the clipping in one loop, each sum as the filter's own pass in double
        // gives it: the filter's wait on its last output and the clipping follower's on its last level
        // then overlap, where pass after pass each group waited on both.
        const double* t = prefilter->taps.data();
        const double b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[4], a2 = t[5];
        double d0 = prefilter->delay[0], d1 = prefilter->delay[1];
        for (unsigned g = 0; g < groups; ++g) {
            const double in = static_cast<double>(x[g]);
            const double y = b0 * in + d0;
            d0 = b1 * in + d1 - a1 * y;
            d1 = b2 * in - a2 * y;
            decimated_[end / r] = clipped(static_cast<float>(y));
            end = end + r >= length ? end + r - length : end + r;
        }
        prefilter->delay[0] = d0;
        prefilter->delay[1] = d1;
        return;
    }
    prefilterHighPass_.ProcessInPlace(groups, x);
    for (unsigned g = 0; g < groups; ++g) {
        decimated_[end / r] = clipped(x[g]);
        end = end + r >= length ? end + r - length : end + r;
    }
}

float Synapse::decimatedFrom(float sum) noexcept { return clipped(prefilterHighPass_.ProcessSample(sum)); }

float Synapse::clipped(float y) noexcept
{
    clipFollower_ += (std::fabs(y) - clipFollower_) * clipCoefficient_;
    if (clipFollower_ < kFlushBelow)
        clipFollower_ = 0;
    const float t = clipFollower_ * clippingThreshold_;
    if (y >= t)
        y -= t;
    else if (y <= -t)
        y += t;
    else
        y = 0;
    return y;
}

void Synapse::processInPlace(unsigned int frames, float* const* channels)
{
    const unsigned capacity = unsigned(mono_.size());
    // A block that fits is its own chunk, its channels as they come.
    if (frames <= capacity) {
        const ChannelMean& given = channelMean_;
        const bool meanGiven = given.mean != nullptr && given.frames == frames && GetNumChannels() == 2
            && given.channels != nullptr && given.channels[0] == channels[0] && given.channels[1] == channels[1];
        processChunk(frames, channels, meanGiven ? given.mean : nullptr);
        return;
    }
    for (unsigned done = 0; done < frames;) {
        const unsigned chunk = std::min(frames - done, capacity);
        float* shifted[kMaxMixerChannels];
        const unsigned count = std::min(GetNumChannels(), kMaxMixerChannels);
        for (unsigned c = 0; c < count; ++c)
            shifted[c] = channels[c] + done;
        processChunk(chunk, shifted, nullptr);
        done += chunk;
    }
}

unsigned Synapse::GetOwnScratchBytes() const
{
    return ScratchRuns::RunBytes(tracker_->preparedScratchFloats(unsigned(hopReadings_.size())));
}

Synapse::HopReading Synapse::readHop(unsigned pos, unsigned readPos, float* scratch) noexcept
{
    const unsigned decimatedLength = ringLength() / decimation_;
    tracker_->analyze(decimated_.data(), decimatedLength, (pos / decimation_ + 1) % decimatedLength, scratch);
    return readAnalysed(readPos);
}

Synapse::HopReading Synapse::readAnalysed(unsigned readPos) noexcept
{
    const unsigned decimatedLength = ringLength() / decimation_;
    // The period of the voice where the engines read it: the newest input with "Low Latency" on, the
    // latency before it otherwise.
    const uint32_t readEnd = (readPos / decimation_ + 1) % decimatedLength;
    HopReading reading;
    reading.lagFull = tracker_->currentLag(decimated_.data(), decimatedLength, readEnd) * float(decimation_);
    if (decimation_ > 1 && tracker_->currentTaken())
        reading.lagFull = fullRateLag(reading.lagFull, readPos);
    reading.pitchHz = rate_ / reading.lagFull;
    reading.clarity = tracker_->clarity();
    reading.lagHeld = tracker_->lagHeld();
    if (!reading.lagHeld) {
        onsetLag_ = 0;
        onsetSearchIn_ = 0;
    } else if (onsetLag_ > 0.0f || onsetSearchIn_ == 0) {
        // Most held hops are a breath or a consonant, in which the search finds nothing: until it finds a
        // voice it looks every few hops, then at every hop.
        onsetLag_ = tracker_->onsetLag(decimated_.data(), decimatedLength, readEnd) * float(decimation_);
        onsetSearchIn_ = kOnsetSearchEvery - 1;
    } else {
        --onsetSearchIn_;
    }
    reading.onsetLagFull = onsetLag_;
    return reading;
}

float Synapse::fullRateLag(float lag, unsigned newest) noexcept
{
    // The tracker reads afresh every other hop and keeps its reading in between.
    if (lag == refinedFrom_)
        return refinedLag_;
    const unsigned length = ringLength();
    // Whole periods, so that where the stretch starts in the waveform's cycle moves the match's peak little.
    const int n = LagKernels::nearestWhole(std::ceil(kFullRateComparedSeconds * rate_ / lag) * lag);
    int tau = LagKernels::nearestWhole(lag);
    const int reach = tau + kFullRateMostSteps + 1;
    const unsigned span = unsigned(n + reach);
    if (span > fullRateStretch_.size() || span > length)
        return lag;
    // The stretch in time order, its newest n samples at the end: in the ring where it lies in one piece,
    // else unwrapped into a copy.
    const unsigned start = (newest + 1 + length - span) % length;
    const float* y = ring_.data() + start;
    if (start + span > length) {
        const unsigned head = length - start;
        std::copy(ring_.data() + start, ring_.data() + length, fullRateStretch_.data());
        std::copy(ring_.data(), ring_.data() + (span - head), fullRateStretch_.data() + head);
        y = fullRateStretch_.data();
    }
    const float* recent = y + reach;
    float left = 0, middle = 0, right = 0;
    // A step carries three of the five sums over to the next lag, as the tracker's own reading does: the
    // kernels add each product in the same lanes and order, so they are the sums the next lag would give.
    float sums[5];
    LagKernels::correlateNear(recent, recent - tau, unsigned(n), sums);
    for (int steps = 0;; ++steps) {
        // sums[1] is the energy of the stretch tau back; those one sample further and nearer differ from it
        // by a sample at each end.
        const float further = sums[1] + recent[-tau - 1] * recent[-tau - 1] - recent[n - tau - 1] * recent[n - tau - 1];
        const float nearer = sums[1] + recent[n - tau] * recent[n - tau] - recent[-tau] * recent[-tau];
        if (!(sums[0] > 0.0f) || !(sums[1] > 0.0f) || !(further > 0.0f) || !(nearer > 0.0f))
            return lag;
        right = sums[2] / std::sqrt(sums[0] * further);
        middle = sums[3] / std::sqrt(sums[0] * sums[1]);
        left = sums[4] / std::sqrt(sums[0] * nearer);
        if (steps == kFullRateMostSteps)
            break;
        if (right > middle) {
            ++tau;
            sums[4] = sums[3];
            sums[3] = sums[2];
            LagKernels::correlateStep(recent, recent - tau, unsigned(n), -1, sums[1], sums[2]);
        } else if (left > middle) {
            --tau;
            sums[2] = sums[3];
            sums[3] = sums[4];
            LagKernels::correlateStep(recent, recent - tau, unsigned(n), 1, sums[1], sums[4]);
        } else {
            break;
        }
    }
    if (middle < kFullRateTrusted || right > middle || left > middle)
        return lag;
    const float d = 2.0f * middle - right - left;
    const float offset = d > 1e-12f ? (right - left) / (2.0f * d) : 0.0f;
    const float refined = float(tau) + std::clamp(offset, -0.5f, 0.5f);
    if (!(std::fabs(refined - lag) < kFullRateReach))
        return lag;
    refinedFrom_ = lag;
    refinedLag_ = refined;
    return refinedLag_;
}

unsigned Synapse::readHopsAhead(unsigned frames, const float* mono) noexcept
{
    const unsigned length = ringLength();
    // The ring holds whole hops and a hop is a power of two: hops come every hop_ samples from the first.
    const unsigned first = (hop_ - (pos_ & (hop_ - 1))) & (hop_ - 1);
    unsigned count = 0;
    if (first >= frames)
        return count;
    // The full-rate reading of a hop reads the ring up to where the engines read then: the chunk's samples
    // are put in place now rather than as each is stepped (the stepping writes the same values again). The
    // ring's spare span keeps what they overwrite out of every reader's reach.
    const unsigned head = std::min(frames, length - pos_);
    std::copy(mono, mono + head, ring_.data() + pos_);
    std::copy(mono + head, mono + frames, ring_.data());
    // One scratch run serves the chunk's analyses. The frames' transforms all go first, then the analyses
    // and the readings in order: each half's code and tables then serve every hop of the chunk, where one
    // hop after another they pushed each other out of the caches at every hop.
    const unsigned hops = std::min(unsigned(hopReadings_.size()), (frames - first + hop_ - 1) / hop_);
    const ScratchFloats scratch(*GetHost(), tracker_->preparedScratchFloats(hops), 0, false);
    const unsigned decimatedLength = length / decimation_;
    for (unsigned h = 0; h < hops; ++h) {
        const unsigned pos = (pos_ + first + h * hop_) % length;
        tracker_->prepareFrame(
            decimated_.data(), decimatedLength, (pos / decimation_ + 1) % decimatedLength, scratch.Data(), h);
    }
    for (; count < hops; ++count) {
        tracker_->analyzePrepared(scratch.Data(), count);
        hopReadings_[count] = readAnalysed((readPos_ + first + count * hop_) % length);
    }
    return count;
}

template <class Engine>
unsigned Synapse::correct(Engine& engine, unsigned left, unsigned pos, bool verdictsHeld, bool& verdictsTaken)
{
    CorrectionAmountDelegate::VoiceSettings* const settings = soundingSettings_.get();
    const auto give = [&] {
        // The engines read a voice's ratios and delay only while it sounds, and a voice that comes on gets
        // them here before its first tick: a silent voice need not be asked.
        for (unsigned n = 0; n < soundingCount_; ++n) {
            const unsigned k = sounding_[n];
            engine.setVoicePitchRatio(k, settings[n].pitchRatio);
            lent_->setVoiceFormantRatio(k, settings[n].formantRatio);
            engine.setVoiceDelay(k, settings[n].delay);
        }
    };
    if (verdictsTaken) {
        // With the block's verdicts taken, nothing the delegate reads moves before the tracker's next
        // analysis, and the engine reads nothing of the delegate's: the delegate may correct up to there
        // at once. Its answers stand for every sample it corrected, and the engines only keep them.
        const unsigned toAnalysis = hop_ - (pos & (hop_ - 1));
        const unsigned done = correction_->correctSamples(
            pitchHz_, clarity_, std::min(left, toAnalysis), sounding_.get(), soundingCount_, settings);
        give();
        return done;
    }
    correction_->computeCorrection(pitchHz_, clarity_);
    bool* active = voiceActive_;
    // The mixer may silence a voice first; the correction is asked only about the rest.
    if (mixer_)
        mixer_->voicesAudible(voices_, active);
    else
        std::fill_n(active, voices_, true);
    correction_->voicesActive(voices_, active);
    verdictsTaken = verdictsHeld;
    const bool changed = !engineActiveKnown_ || !std::equal(active, active + voices_, engineActive_);
    if (changed) {
        soundingCount_ = 0;
        for (unsigned k = 0; k < voices_; ++k)
            if (active[k])
                sounding_[soundingCount_++] = k;
    }
    for (unsigned n = 0; n < soundingCount_; ++n)
        settings[n] = correction_->voiceSettings(sounding_[n]);
    give();
    if (changed) {
        engine.setVoicesActive(voices_, active);
        std::copy(active, active + voices_, engineActive_);
        engineActiveKnown_ = true;
    }
    return 1;
}

template <class Engine>
void Synapse::stepSamples(unsigned frames, const float* mono, bool decimatedAhead, bool verdictsHeld)
{
    const unsigned length = ringLength();
    // Without a hook nothing else reads the positions while the chunk is stepped, so they stay in locals;
    // a hook may reset the element between samples, and then they are the members themselves.
    constexpr bool kHooked = std::is_same_v<Engine, GranularSynth>;
    unsigned steppedPos = pos_;
    unsigned steppedReadPos = readPos_;
    unsigned& pos = kHooked ? pos_ : steppedPos;
    unsigned& readPos = kHooked ? readPos_ : steppedReadPos;
    // The ring is sized once, at construction.
    float* const ring = ring_.data();
    bool verdictsTaken = false;
    // The samples, from this one on, that the delegate has already corrected.
    unsigned corrected = 0;
    const auto takeReading = [&](Engine& engine, const HopReading& reading) {
        pitchHz_ = reading.pitchHz;
        clarity_ = reading.clarity;
        engine.setPeriod(reading.lagFull);
        engine.setClarity(clarity_);
        lent_->setPeriodHeld(reading.lagHeld);
        lent_->setOnsetPeriod(reading.onsetLagFull);
    };
    if constexpr (kHooked) {
        for (unsigned j = 0; j < frames; ++j) {
            if (hook_)
                hook_(j);
            Engine& engine = *engine_;
            ring[pos] = mono[j];
            // Both are powers of two, and the ring holds whole hops, so a mask finds their boundaries.
            if (!decimatedAhead && (pos & (decimation_ - 1)) == 0)
                decimated_[pos / decimation_] = decimate();
            if ((pos & (hop_ - 1)) == 0)
                takeReading(engine, readHop(pos, readPos, nullptr));
            if (correction_) {
                if (corrected == 0)
                    corrected = correct(engine, frames - j, pos, verdictsHeld, verdictsTaken);
                --corrected;
            }
            engine.tick(readPos);
            pos = pos + 1 == length ? 0 : pos + 1;
            readPos = readPos + 1 == length ? 0 : readPos + 1;
        }
        return;
    }
    // Without a hook, which may reset the element between samples, the tracker reads the whole chunk's
    // hops first, from the decimated ring already written ahead; a chunk with a hop in it is then in the
    // ring. The engine reads no further than its read position as it ticks, so the chunk's samples may
    // all be there before its first tick.
    const unsigned hopsRead = readHopsAhead(frames, mono);
    if (hopsRead == 0) {
        const unsigned head = std::min(frames, length - pos);
        std::copy(mono, mono + head, ring + pos);
        std::copy(mono + head, mono + frames, ring);
    }
    unsigned nextHop = 0;
    Engine& engine = static_cast<Engine&>(*engine_);
    // Between a hop's reading and the delegate's next answer nothing reaches the engine: it ticks through
    // each such run at once. A run stays within a hop, and the ring holds whole hops.
    for (unsigned j = 0; j < frames;) {
        if ((pos & (hop_ - 1)) == 0)
            takeReading(engine, nextHop < hopsRead ? hopReadings_[nextHop++] : readHop(pos, readPos, nullptr));
        unsigned run = std::min(frames - j, hop_ - (pos & (hop_ - 1)));
        if (correction_) {
            if (corrected == 0)
                corrected = correct(engine, frames - j, pos, verdictsHeld, verdictsTaken);
            run = std::min(run, corrected);
            corrected -= run;
        }
        if constexpr (std::is_same_v<Engine, GranularSynthLent>) {
            engine.tickRun(readPos, run);
        } else {
            for (unsigned k = 0; k < run; ++k)
                engine.tick(readPos + k >= length ? readPos + k - length : readPos + k);
        }
        pos = pos + run >= length ? pos + run - length : pos + run;
        readPos = readPos + run >= length ? readPos + run - length : readPos + run;
        j += run;
    }
    pos_ = pos;
    readPos_ = readPos;
}

void Synapse::processChunk(unsigned frames, float* const* channels, const float* mean)
{
    const unsigned channelCount = std::min(GetNumChannels(), kMaxMixerChannels);
    if (channelCount == 0 || frames == 0)
        return;
    float* mono = mono_.data();
    const float* source = mono;
    if (channelCount == 2 && stereoInput_ == unsigned(StereoInput::Sum) && mean != nullptr) {
        // The owner's mean may differ from the sum here only in the sign of a zero, where both channels
        // are -0. The high-pass carries such a difference only as the sign of a zero, and the noise below
        // leaves no zero whose sign could show: from there on the bits are the same.
        source = mean;
    } else {
        if (channelCount == 2 && stereoInput_ == unsigned(StereoInput::Right))
            std::copy(channels[1], channels[1] + frames, mono);
        else if (channelCount == 2 && stereoInput_ == unsigned(StereoInput::Sum)) {
            IPP::Add(frames, channels[0], channels[1], mono);
            IPP::ScaleInPlace(frames, mono, 0.5f);
        } else
            std::copy(channels[0], channels[0] + frames, mono);
    }
    // The chunk goes into the full-band ring at once: the engine reads no further than its read position.
    fullBandChunk(frames, source);
    // A hook may change the filters between samples, so with one each group is decimated as it completes.
    const bool decimatedAhead = !hook_;
    if (!decimatedAhead || !filterAndDecimateChunk(frames, source, mono)) {
        if (inputHighPass_.HasEffect())
            inputHighPass_.ProcessBlock(frames, source, mono);
        else if (source != mono)
            std::copy(source, source + frames, mono);
        // The square wave's half periods, each added in one run.
        for (unsigned i = 0; i < frames;) {
            const unsigned phase = (noisePhase_ + i) % kNoisePeriod;
            const float level = phase < kNoisePeriod / 2 ? kNoiseLevel : -kNoiseLevel;
            const unsigned end = std::min(frames, i + kNoisePeriod / 2 - phase % (kNoisePeriod / 2));
            IPP::AddScalarInPlace(end - i, mono + i, level);
            i = end;
        }
        noisePhase_ = (noisePhase_ + frames) % kNoisePeriod;
        if (decimatedAhead)
            decimateChunk(frames, mono);
    }
    // Verdicts that hold over the block are taken at its first sample only; a hook may change anything
    // between samples, so with one they are asked at every sample.
    const bool verdictsHeld = correction_ && !hook_ && (!mixer_ || mixer_->voicesAudibleHeldOverBlock())
        && correction_->voicesActiveHeldOverBlock();
    // The engine stays over the chunk unless a hook switches it: then its calls go through the base class.
    if (hook_)
        stepSamples<GranularSynth>(frames, mono, decimatedAhead, verdictsHeld);
    else if (engine_ == lent_.get())
        stepSamples<GranularSynthLent>(frames, mono, decimatedAhead, verdictsHeld);
    else
        stepSamples<GranularSynthPSOLA>(frames, mono, decimatedAhead, verdictsHeld);

    if (mixer_) {
        // Rendered where the mixer takes them when it offers the memory, which spares a copy of every voice.
        const unsigned voices = std::min(voices_, kMaxMixerVoices);
        float* const* targets = !bypass_ && voices == voices_ ? mixer_->voiceTargets(frames, voices) : nullptr;
        float* const* rendered = targets ? targets : voicePointers_.data();
        if (bypass_) {
            engine_->render(frames, rendered);
            return;
        }
        // The mixer hears which voices sounded, and the silent ones are neither cleared nor copied.
        bool* written = written_.get();
        engine_->renderWritten(frames, rendered, written);
        mixer_->mixWritten(frames, {rendered, voices}, written, {channels, channelCount});
        return;
    }
    engine_->render(frames, voicePointers_.data());
    if (bypass_)
        return;
    float* out = channels[0];
    std::copy(voicePointers_[0], voicePointers_[0] + frames, out);
    for (unsigned k = 1; k < voices_; ++k)
        for (unsigned i = 0; i < frames; ++i)
            out[i] += voicePointers_[k][i];
    for (unsigned c = 1; c < channelCount; ++c)
        std::copy(out, out + frames, channels[c]);
}

} // namespace DSP::Synapse
