#include "dsp/voice/modes/TalkboxDctProcessor.h"

#include "base/TargetClones.h"

#include "dsp/blocks/Vector.h"
#include "dsp/voice/PitchTracker.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>

namespace DSP {

namespace {

constexpr uint32_t kMaxChannels = MultichannelBufferView<float>::kMaxChannels;
constexpr float kRelativePowerFloor = 1e-10f;
constexpr float kAbsolutePowerFloor = 1e-12f;
constexpr float kTinyLevel = 1e-12f;
constexpr float kLiftedShare = 0.75f;
// The tracker's own constants: no lattice, a gate history of 64 analyses, lattice costs every 4.
constexpr uint32_t kTrackerHistory = 64;
constexpr uint32_t kTrackerLatticePeriod = 4;
constexpr int32_t kMinimalShift = 2;
// The frames and spectra in scratch each start on a line, where the transforms' own arrays sit.
constexpr uint32_t kTransformAlignmentFloats = OversampledFilterbank::kFrameAlignmentBytes / sizeof(float);

uint32_t spectrumStride(uint32_t fftSize) noexcept
{
    return (fftSize + 2 + kTransformAlignmentFloats - 1) / kTransformAlignmentFloats * kTransformAlignmentFloats;
}

float* onTransformBoundary(float* memory) noexcept
{
    constexpr uintptr_t boundary = kTransformAlignmentFloats * sizeof(float);
    return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(memory) + boundary - 1) & ~(boundary - 1));
}

// Eight floats to a vector; in the AVX2 copy of the frame they are one register, in the baseline
// copy two. Every lane does what the scalar loop did to its element.
using Floats8 = float __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Doubles2 = double __attribute__((vector_size(16)));

/// The Euclidean norms of up to four arrays of n values, an array to a lane. Each lane adds one square
/// after another in the order of its values, as a plain loop over its array would, and waits on its
/// own sum alone; four values of each array are read at a time and turned into four steps of all lanes.
/// Always inlined, so that the AVX2 copy of the frame holds the four sums in one register.
__attribute__((always_inline)) inline void normsOfFour(
    uint32_t n, const float* const* x, uint32_t count, double* out) noexcept
{
    // Lanes past `count` read the first array again and are dropped.
    const float* a = x[0];
    const float* b = count > 1 ? x[1] : a;
    const float* c = count > 2 ? x[2] : a;
    const float* d = count > 3 ? x[3] : a;
    Doubles4 sums{};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Floats4 ra, rb, rc, rd;
        std::memcpy(&ra, a + i, sizeof(ra));
        std::memcpy(&rb, b + i, sizeof(rb));
        std::memcpy(&rc, c + i, sizeof(rc));
        std::memcpy(&rd, d + i, sizeof(rd));
        const Floats4 abLow = __builtin_shufflevector(ra, rb, 0, 4, 1, 5);
        const Floats4 cdLow = __builtin_shufflevector(rc, rd, 0, 4, 1, 5);
        const Floats4 abHigh = __builtin_shufflevector(ra, rb, 2, 6, 3, 7);
        const Floats4 cdHigh = __builtin_shufflevector(rc, rd, 2, 6, 3, 7);
        const Doubles4 v0 = __builtin_convertvector(__builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5), Doubles4);
        const Doubles4 v1 = __builtin_convertvector(__builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7), Doubles4);
        const Doubles4 v2 = __builtin_convertvector(__builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5), Doubles4);
        const Doubles4 v3 = __builtin_convertvector(__builtin_shufflevector(abHigh, cdHigh, 2, 3, 6, 7), Doubles4);
        sums += v0 * v0;
        sums += v1 * v1;
        sums += v2 * v2;
        sums += v3 * v3;
    }
    for (; i < n; ++i) {
        const Doubles4 v = {double(a[i]), double(b[i]), double(c[i]), double(d[i])};
        sums += v * v;
    }
    for (uint32_t k = 0; k < count; ++k)
        out[k] = std::sqrt(sums[k]);
}

/// normsOfFour of two arrays, a lane of a pair to each: the voice and one carrier, the usual measure,
/// without two lanes' work that would be dropped.
__attribute__((always_inline)) inline void normsOfTwo(uint32_t n, const float* a, const float* b, double* out) noexcept
{
    Doubles2 sums{};
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Floats4 ra, rb;
        std::memcpy(&ra, a + i, sizeof(ra));
        std::memcpy(&rb, b + i, sizeof(rb));
        const Floats4 low = __builtin_shufflevector(ra, rb, 0, 4, 1, 5);
        const Floats4 high = __builtin_shufflevector(ra, rb, 2, 6, 3, 7);
        const Doubles2 v0 = __builtin_convertvector(__builtin_shufflevector(low, low, 0, 1), Doubles2);
        const Doubles2 v1 = __builtin_convertvector(__builtin_shufflevector(low, low, 2, 3), Doubles2);
        const Doubles2 v2 = __builtin_convertvector(__builtin_shufflevector(high, high, 0, 1), Doubles2);
        const Doubles2 v3 = __builtin_convertvector(__builtin_shufflevector(high, high, 2, 3), Doubles2);
        sums += v0 * v0;
        sums += v1 * v1;
        sums += v2 * v2;
        sums += v3 * v3;
    }
    for (; i < n; ++i) {
        const Doubles2 v = {double(a[i]), double(b[i])};
        sums += v * v;
    }
    out[0] = std::sqrt(sums[0]);
    out[1] = std::sqrt(sums[1]);
}

/// The Euclidean norms of `count` arrays of n values, four at a time.
__attribute__((always_inline)) inline void norms(
    uint32_t n, const float* const* x, uint32_t count, double* out) noexcept
{
    if (count == 2) {
        normsOfTwo(n, x[0], x[1], out);
        return;
    }
    for (uint32_t k = 0; k < count; k += 4)
        normsOfFour(n, x + k, std::min(count - k, 4u), out + k);
}

float analysisSeconds(int32_t shift) noexcept
{
    return TalkboxDctProcessor::kAnalysisSeconds / float(std::ldexp(1.0, shift));
}

// Taken by reference: wide vectors are not passed by value here.
inline void load8(Floats8& v, const float* from) noexcept { std::memcpy(&v, from, sizeof(v)); }

inline void store8(float* to, const Floats8& v) noexcept { std::memcpy(to, &v, sizeof(v)); }

/// power[k] = re * re + im * im of the interleaved spectrum's bin k; returns the largest (0 for none).
inline float powerSpectrum(const float* spectrum, uint32_t bins, float* power) noexcept
{
    Floats8 peaks{};
    uint32_t k = 0;
    for (; k + 8 <= bins; k += 8) {
        Floats8 a, b;
        load8(a, spectrum + 2 * k);
        load8(b, spectrum + 2 * k + 8);
        const Floats8 re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        const Floats8 im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        const Floats8 p = re * re + im * im;
        store8(power + k, p);
        peaks = peaks < p ? p : peaks;
    }
    // Powers are never below zero, so the lanes' peaks combine in any order.
    float peak = 0.0f;
    for (uint32_t lane = 0; lane < 8; ++lane)
        peak = std::max(peak, peaks[lane]);
    for (; k < bins; ++k) {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        power[k] = re * re + im * im;
        peak = std::max(peak, power[k]);
    }
    return peak;
}

/// Both parts of bin j of the interleaved spectrum times gains[j].
inline void scaleBins(float* spectrum, uint32_t bins, const float* gains) noexcept
{
    uint32_t j = 0;
    for (; j + 4 <= bins; j += 4) {
        // Four gains widened in registers: written into half of a wide vector in memory and read back
        // whole, they stalled every step on the store.
        Floats4 four;
        std::memcpy(&four, gains + j, sizeof(four));
        const Floats8 g = __builtin_shufflevector(four, four, 0, 0, 1, 1, 2, 2, 3, 3);
        Floats8 x;
        load8(x, spectrum + 2 * j);
        store8(spectrum + 2 * j, x * g);
    }
    for (; j < bins; ++j) {
        spectrum[2 * j] *= gains[j];
        spectrum[2 * j + 1] *= gains[j];
    }
}

/// Above `lo` (in bins) the shaped spectrum moves towards the scaled voice, all the way from `hi` on.
/// Always inlined, so that the AVX2 copy of the frame runs its steps a register wide.
__attribute__((always_inline)) inline void blendVoiceAbove(
    float* shaped, const float* voice, uint32_t bins, float lo, float hi, float voiceScale) noexcept
{
    auto blendOne = [&](uint32_t j) {
        const float fj = float(j);
        if (fj <= lo)
            return;
        const float w = fj >= hi ? 1.0f : (fj - lo) / (hi - lo);
        shaped[2 * j] += w * (voiceScale * voice[2 * j] - shaped[2 * j]);
        shaped[2 * j + 1] += w * (voiceScale * voice[2 * j + 1] - shaped[2 * j + 1]);
    };
    // Bins at or below `lo` are left alone: the vector steps start past them, at the first bin above it
    // (none for a `lo` beyond the last bin, all for one below zero).
    uint32_t j = lo >= 0.0f ? uint32_t(std::min(std::floor(lo) + 1.0f, float(bins))) : 0;
    const Floats8 steps = {0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f};
    for (; j + 4 <= bins; j += 4) {
        const Floats8 fj = float(j) + steps;
        const Floats8 w = fj >= hi ? Floats8{} + 1.0f : (fj - lo) / (hi - lo);
        Floats8 s, v;
        load8(s, shaped + 2 * j);
        load8(v, voice + 2 * j);
        store8(shaped + 2 * j, s + w * (voiceScale * v - s));
    }
    for (; j < bins; ++j)
        blendOne(j);
}

} // namespace

struct TalkboxDctProcessor::Resolution {
    int32_t shift = 0;
    int32_t fftSize = 0;
    int32_t hop = 0;
    int32_t bins = 0;
    OversampledFilterbank voiceBank;
    OversampledFilterbank carrierBank;
    CosineTransform dct;
    std::unique_ptr<Synapse::PitchTracker> tracker;
    DataTail history;
    int32_t historyLength = 0;
    int32_t historyWrite = 0;
    int32_t historyDelay = 0;
    /// How far into the hop the tracker's window is complete, and how much of the hop the ring holds.
    uint32_t pitchReadyAt = 0;
    uint32_t ringFilled = 0;
    bool pitchAnalysed = false;
    /// The lifter cut-off the hop's frame is shaped with.
    int32_t frameCutoff = 0;
    /// The frame whose voice is analysed, to be shaped before its first sample goes out.
    bool shapingPending = false;
    Shaping shaping;
    DataTail voiceSpectrum;
    DataTail carrierSpectra;
    std::vector<float> envelope;
    std::vector<float> gains;
    /// The voice's window, shorter than the transform where the transform is longer than the finest
    /// resolution's: the voice is read that finely in every latency mode, so that a consonant, a stop's closure
    /// or a word's edge is not spread over the whole window; the carriers keep the transform's length.
    int32_t voiceWindow = 0;
    /// The voice delayed by half of what the window is short of the transform's length, with room for a hop
    /// ahead: its window is then centred on the carriers'.
    std::vector<float> voiceDelay;
    /// Per bin (re, im): moves the short window from the transform's start to its middle, where the carriers'
    /// window is centred, and raises it to the full window's energy.
    std::vector<float> voiceRecentre;
    RunningExp<float> pitchSmoother;
    FrameQueue queue;
    std::vector<float> lastGain;
    /// Whether the carrier bank's other channels stand for channel 0's state without holding it: set
    /// while alike carriers are shaped once, so that the state is neither copied nor compared at each
    /// frame; copied out when the channels part.
    bool carrierStateShared = false;
    /// Squared lifter taper weights for `taperCutoff`, from the taper's start on.
    std::vector<float> taper;
    int32_t taperCutoff = -1;
};

TalkboxDctProcessor::TalkboxDctProcessor(float sampleRate, int32_t channels, int32_t maxBlockFrames)
    : sampleRate_(sampleRate)
    , channels_(std::clamp<int32_t>(channels, 1, int32_t(kMaxChannels)))
    , maxBlockFrames_(maxBlockFrames)
{
    // Both resolutions the talkbox switches between are built now: a switch happens on the audio thread.
    resolutionFor(kMinimalShift);
    Configure();
}

TalkboxDctProcessor::~TalkboxDctProcessor() = default;

TalkboxDctProcessor::Resolution& TalkboxDctProcessor::resolutionFor(int32_t shift)
{
    const auto index = size_t(std::max(shift, 0));
    if (resolutions_.size() <= index)
        resolutions_.resize(index + 1);
    if (!resolutions_[index]) {
        auto r = std::make_unique<Resolution>();
        buildResolution(*r, int32_t(index));
        resolutions_[index] = std::move(r);
    }
    return *resolutions_[index];
}

void TalkboxDctProcessor::buildResolution(Resolution& r, int32_t shift)
{
    const float seconds = analysisSeconds(shift);
    const auto rate = int32_t(std::lround(sampleRate_));
    r.shift = shift;
    r.voiceBank.Configure(1, rate, uint32_t(maxBlockFrames_));
    r.voiceBank.SetResolution(kOverlap, -1, seconds, OversampledFilterbank::kBlackman);
    const int32_t fftSize = r.voiceBank.GetFFTSize();
    r.voiceWindow = std::min(fftSize, OversampledFilterbank::FFTSizeFor(rate, analysisSeconds(kMinimalShift)));
    if (r.voiceWindow < fftSize)
        r.voiceBank.Init(fftSize, r.voiceBank.GetHop(), r.voiceWindow, OversampledFilterbank::kBlackman);
    r.carrierBank.Configure(channels_, rate, uint32_t(maxBlockFrames_));
    r.carrierBank.SetResolution(kOverlap, -1, seconds, OversampledFilterbank::kBlackman);
    // The carriers are analysed just after the voice, through the same transform and windows.
    r.carrierBank.Borrow(r.voiceBank);
    r.fftSize = r.voiceBank.GetFFTSize();
    r.hop = r.voiceBank.GetHop();
    r.bins = r.fftSize / 2 + 1;
    r.voiceDelay.clear();
    r.voiceRecentre.clear();
    if (r.voiceWindow < r.fftSize) {
        const int32_t move = (r.fftSize - r.voiceWindow) / 2;
        r.voiceDelay.assign(size_t(move + r.hop), 0.0f);
        const double scale = std::sqrt(double(r.fftSize) / double(r.voiceWindow));
        r.voiceRecentre.resize(2 * size_t(r.bins));
        for (int32_t k = 0; k < r.bins; ++k) {
            const double angle = -2.0 * std::numbers::pi * double(int64_t(k) * move % r.fftSize) / double(r.fftSize);
            r.voiceRecentre[2 * size_t(k)] = float(scale * std::cos(angle));
            r.voiceRecentre[2 * size_t(k) + 1] = float(scale * std::sin(angle));
        }
    }

    r.voiceSpectrum.Configure(1, 0, r.fftSize + 2, 0, true);
    r.carrierSpectra.Configure(channels_, 0, r.fftSize + 2, 0, true);
    r.envelope.assign(size_t(r.bins), 0.0f);
    r.gains.assign(size_t(r.bins), 0.0f);
    r.dct.Setup(uint32_t(r.bins));

    const auto minLag = uint32_t(std::lround(sampleRate_ / kHighestPitchHz));
    const auto maxLag = uint32_t(std::lround(sampleRate_ / kLowestPitchHz));
    if (!r.tracker)
        r.tracker = std::make_unique<Synapse::PitchTracker>(
            minLag, maxLag, false, kTrackerHistory, kTrackerLatticePeriod, sampleRate_);
    r.tracker->configure(minLag, maxLag, uint32_t(r.hop));
    // The tracker's frame (a few of its longest periods) is centred on the transform's window.
    const auto trackerFrame = int32_t(r.tracker->frameLength());
    r.historyDelay = trackerFrame > r.fftSize ? 0 : (r.fftSize - trackerFrame) / 2;
    r.historyLength = std::max(r.hop, trackerFrame) + r.historyDelay;
    r.history.Configure(1, 0, r.historyLength, 0, true);
    r.historyWrite = 0;
    r.pitchReadyAt = uint32_t(std::max(r.hop - r.historyDelay, 0));
    restartSteps(r);

    const float frameRate = sampleRate_ / float(r.hop);
    r.pitchSmoother.initial = kDefaultPitchHz;
    r.pitchSmoother.value = kDefaultPitchHz;
    r.pitchSmoother.setTimeConstant(kPitchSmoothingSeconds, frameRate);

    r.queue.Init(channels_ + 1, uint32_t(r.hop), channels_);
    r.lastGain.assign(size_t(channels_), 1.0f);
    r.taper.assign(size_t(r.bins), 0.0f);
    r.taperCutoff = -1;
}

void TalkboxDctProcessor::Configure()
{
    active_ = &resolutionFor(latencyShift_);
    active_->queue.Reset();
    restartSteps(*active_);
}

void TalkboxDctProcessor::restartSteps(Resolution& r) noexcept
{
    r.ringFilled = 0;
    r.pitchAnalysed = false;
    r.shapingPending = false;
}

void TalkboxDctProcessor::Reset()
{
    Resolution& r = *active_;
    r.voiceBank.Reset();
    std::fill(r.voiceDelay.begin(), r.voiceDelay.end(), 0.0f);
    r.carrierBank.Reset();
    r.carrierStateShared = false;
    r.tracker->reset();
    r.history.Reset(0.0f);
    r.historyWrite = 0;
    r.pitchSmoother.reset();
    r.queue.Reset();
    restartSteps(r);
    std::fill(r.lastGain.begin(), r.lastGain.end(), 1.0f);
    lastPitchHz_ = kDefaultPitchHz;
    lastCutoff_ = 0;
}

void TalkboxDctProcessor::setLatencyShift(int32_t shift)
{
    latencyShift_ = std::max(shift, 0);
    Configure();
    Reset();
}

uint32_t TalkboxDctProcessor::latencySamples(int32_t shift) const noexcept
{
    const float seconds = analysisSeconds(std::max(shift, 0));
    const auto rate = int32_t(std::lround(sampleRate_));
    return uint32_t(OversampledFilterbank::HopFor(kOverlap, rate, seconds)
        + OversampledFilterbank::LatencyFor(kOverlap, -1, rate, seconds));
}

int32_t TalkboxDctProcessor::getFFTSize() const noexcept { return active_->fftSize; }
int32_t TalkboxDctProcessor::getHop() const noexcept { return active_->hop; }
float TalkboxDctProcessor::getLastGain(int32_t channel) const noexcept { return active_->lastGain[size_t(channel)]; }

uint32_t TalkboxDctProcessor::GetScratchSize() const noexcept
{
    // The finest resolution has the largest transform; every resolution's tracker is the same.
    const auto rate = int32_t(std::lround(sampleRate_));
    const auto fftSize = uint32_t(OversampledFilterbank::FFTSizeFor(rate, analysisSeconds(0)));
    const uint32_t spectra = kTransformAlignmentFloats - 1 + fftSize + uint32_t(channels_) * spectrumStride(fftSize);
    uint32_t tracker = 0;
    for (const auto& r : resolutions_)
        if (r)
            tracker = std::max(tracker, r->tracker->scratchFloats());
    return ScratchRuns::RunBytes(std::max(spectra, tracker));
}

void TalkboxDctProcessor::process(const MultichannelBufferView<float>& output,
    const MultichannelBufferView<const float>& voice, const MultichannelBufferView<const float>& carrier,
    ProcessingMemoryPool* scratch) noexcept
{
    lastCallSteps_ = {};
    Resolution& r = *active_;
    MultichannelBuffer<float>& in = *r.queue.GetInput();
    MultichannelBuffer<float>& out = *r.queue.GetOutput();
    const uint32_t frames = output.GetNumFrames();
    const auto channels = uint32_t(channels_);
    const uint32_t carrierChannels = carrier.GetNumChannels();
    if (carrierChannels == 0 || voice.GetNumChannels() == 0)
        return;
    const auto hop = uint32_t(r.hop);
    uint32_t at = 0;
    uint32_t remaining = frames;
    // A step of a frame already taken in this call: the pitch then waits for a call of its own, if one
    // comes before the hop is complete.
    bool stepTaken = false;
    while (remaining > 0) {
        if (r.shapingPending) {
            shapeFrame(scratch);
            stepTaken = true;
        }
        const uint32_t fill = r.queue.position;
        const uint32_t run = std::min(remaining, hop - fill);
        IPP::Copy32(run, voice.GetChannelPointers()[0] + at, in.GetChannel(0) + fill);
        for (uint32_t c = 0; c < channels; ++c) {
            // A carrier with fewer channels repeats its last one.
            const float* source = carrier.GetChannelPointers()[std::min(c, carrierChannels - 1)];
            IPP::Copy32(run, source + at, in.GetChannel(c + 1) + fill);
        }
        // Carrier and output may share memory: the carrier's samples are in the queue before these go out.
        for (uint32_t c = 0; c < channels && c < output.GetNumChannels(); ++c)
            IPP::Copy32(run, out.GetChannel(c) + fill, output.GetChannelPointers()[c] + at);
        r.queue.position = fill + run;
        at += run;
        remaining -= run;
        const bool complete = r.queue.position == hop;
        if (!r.pitchAnalysed && r.queue.position >= r.pitchReadyAt && (complete || (spreadsFrame_ && !stepTaken))) {
            analysePitch(scratch);
            stepTaken = true;
        }
        if (complete) {
            analyseVoice(scratch);
            if (!spreadsFrame_)
                shapeFrame(scratch);
            r.queue.position = 0;
            stepTaken = true;
        }
    }
}

void TalkboxDctProcessor::fillRing(Resolution& r, uint32_t upTo) noexcept
{
    const float* voiceIn = r.queue.GetInput()->GetChannel(0);
    float* ring = r.history.GetChannel(0);
    // In at most two pieces: up to the ring's end, then from its start.
    uint32_t from = r.ringFilled;
    while (from < upTo) {
        const uint32_t piece = std::min(upTo - from, uint32_t(r.historyLength - r.historyWrite));
        IPP::Copy32(piece, voiceIn + from, ring + r.historyWrite);
        from += piece;
        r.historyWrite += int32_t(piece);
        if (r.historyWrite == r.historyLength)
            r.historyWrite = 0;
    }
    r.ringFilled = std::max(r.ringFilled, upTo);
}

void TalkboxDctProcessor::analysePitch(ProcessingMemoryPool* scratch) noexcept
{
    Resolution& r = *active_;
    ++lastCallSteps_.pitch;
    fillRing(r, r.queue.position);
    // The tracker's window ends historyDelay samples before the hop does, wherever the ring stands now.
    const int64_t length = r.historyLength;
    const int64_t hopStart = int64_t(r.historyWrite) - int64_t(r.ringFilled);
    const auto end = uint32_t(((hopStart + r.hop - r.historyDelay) % length + length) % length);
    std::optional<ScratchFloats> work;
    if (scratch)
        work.emplace(*scratch, r.tracker->scratchFloats(), 0, false);
    r.tracker->analyze(r.history.GetChannel(0), uint32_t(r.historyLength), end, work ? work->Data() : nullptr);
    float pitchHz = r.pitchSmoother.value;
    const float period = r.tracker->lag();
    if (r.tracker->clarity() >= kConfidentClarity && period > 0.0f) {
        pitchHz = sampleRate_ / period;
        r.pitchSmoother.update(pitchHz);
    }
    lastPitchHz_ = pitchHz;

    // Keep the quefrencies below the pitch period: the envelope without the harmonics' ripple.
    const auto lifterLength = int32_t(std::lround(sampleRate_ / pitchHz));
    r.frameCutoff = std::clamp(lifterLength, 0, r.bins - 1);
    lastCutoff_ = r.frameCutoff;
    r.pitchAnalysed = true;
}

TESSALY_AVX2_CLONES void TalkboxDctProcessor::analyseVoice(ProcessingMemoryPool* scratch) noexcept
{
    Resolution& r = *active_;
    ++lastCallSteps_.voice;
    fillRing(r, uint32_t(r.hop));
    const auto hop = uint32_t(r.hop);
    const auto bins = uint32_t(r.bins);

    // The frames are built in scratch, or else in the bank's own frame.
    std::optional<ScratchFloats> frameScratch;
    if (scratch)
        frameScratch.emplace(*scratch, kTransformAlignmentFloats - 1 + uint32_t(r.fftSize), 0, false);
    float* const frame = frameScratch ? onTransformBoundary(frameScratch->Data()) : r.voiceBank.FrameScratch();

    // Voice: power spectrum, floored so silence keeps the log finite, then its cepstrum.
    const float* voiceIn = r.queue.GetInput()->GetChannel(0);
    float* voiceSpectrum = r.voiceSpectrum.GetChannel(0);
    if (r.voiceDelay.empty()) {
        r.voiceBank.Analyze(&voiceIn, hop, &voiceSpectrum, 0, 0, -1, frame);
    } else {
        float* delay = r.voiceDelay.data();
        const auto delayed = uint32_t(r.voiceDelay.size());
        IPP::Copy32(hop, voiceIn, delay + (delayed - hop));
        const float* oldest = delay;
        r.voiceBank.Analyze(&oldest, hop, &voiceSpectrum, 0, 0, -1, frame);
        IPP::Move32(delayed - hop, delay + hop, delay);
        const float* turn = r.voiceRecentre.data();
        for (uint32_t k = 0; k < bins; ++k) {
            const float re = voiceSpectrum[2 * k], im = voiceSpectrum[2 * k + 1];
            const float c = turn[2 * k], t = turn[2 * k + 1];
            voiceSpectrum[2 * k] = re * c - im * t;
            voiceSpectrum[2 * k + 1] = re * t + im * c;
        }
    }
    float* cep = r.envelope.data();
    const float peak = powerSpectrum(voiceSpectrum, bins, cep);
    IPP::AddScalarInPlace(bins, cep, peak * kRelativePowerFloor + kAbsolutePowerFloor);
    IPP::LnInPlace(bins, cep);
    // The lifter keeps the quefrencies below the frame's cut-off alone: the cepstrum is worked out that far.
    // Its work space is the frame the analysis has just been through.
    r.dct.TransformUpTo(cep, cep, uint32_t(r.frameCutoff), frame);

    r.shaping = {envelopeDepthPercent_, shiftSemitones_, sibilanceHz_, sibilanceGain_, levelFollowsVoice_, gainCeiling_,
        gainFloor_};
    r.shapingPending = true;
    r.ringFilled = 0;
    r.pitchAnalysed = false;
}

TESSALY_AVX2_CLONES void TalkboxDctProcessor::shapeFrame(ProcessingMemoryPool* scratch) noexcept
{
    Resolution& r = *active_;
    ++lastCallSteps_.shaping;
    r.shapingPending = false;
    const Shaping& settings = r.shaping;
    MultichannelBuffer<float>& in = *r.queue.GetInput();
    MultichannelBuffer<float>& out = *r.queue.GetOutput();
    const auto hop = uint32_t(r.hop);
    const auto bins = uint32_t(r.bins);
    const uint32_t spectrumFloats = uint32_t(r.fftSize) + 2;
    auto channels = uint32_t(channels_);
    const float* voiceSpectrum = r.voiceSpectrum.GetChannel(0);
    float* cep = r.envelope.data();

    // The frame the carriers are built in, then their spectra, made and used up here: in scratch, or else
    // in the bank's frame and the stage's own spectra.
    const uint32_t stride = spectrumStride(uint32_t(r.fftSize));
    std::optional<ScratchFloats> frameScratch;
    if (scratch)
        frameScratch.emplace(
            *scratch, kTransformAlignmentFloats - 1 + uint32_t(r.fftSize) + channels * stride, 0, false);
    float* const frame = frameScratch ? onTransformBoundary(frameScratch->Data()) : r.carrierBank.FrameScratch();
    float* const spectraMemory = frameScratch ? frame + r.fftSize : nullptr;

    const int32_t cutoff = r.frameCutoff;
    const auto taperStart = int32_t(std::floor(float(cutoff) * kLiftedShare));
    // The taper depends on the cutoff alone, which holds while the pitch does: its cosines are
    // computed again only when the cutoff moves.
    if (cutoff != r.taperCutoff) {
        for (int32_t j = taperStart; j < cutoff; ++j) {
            const float w = 0.5f
                + 0.5f * float(std::cos(double(j - taperStart) * std::numbers::pi / double(cutoff - taperStart)));
            r.taper[size_t(j - taperStart)] = w * w;
        }
        r.taperCutoff = cutoff;
    }
    for (int32_t j = taperStart; j < cutoff; ++j)
        cep[j] *= r.taper[size_t(j - taperStart)];
    IPP::Zero32(bins - uint32_t(cutoff), cep + cutoff);
    // Its work space is the frame the carriers' analysis goes through next.
    r.dct.Transform(cep, cep, frame);
    // Two over the point count (not over the interval count): the envelope's level rests on this scale.
    IPP::ScaleInPlace(bins, cep, 2.0f / float(bins));
    IPP::ExpInPlace(bins, cep);
    // Each frame's envelope is imposed as it is, unsmoothed from frame to frame: power smoothed across
    // frames let a vowel's shape outweigh a consonant up to 40 dB quieter after it for several frames, so
    // the consonant took the vowel's colour; the transform's overlapping windows already join the frames.

    // Per-bin amplitude gains, shared by every carrier channel; the fourth root is two square roots.
    const float depth = settings.envelopeDepthPercent / 100.0f;
    const bool fullDepth = depth == 1.0f;
    const float readStep = float(std::exp2(-double(settings.shiftSemitones) / 12.0));
    const bool shifted = settings.shiftSemitones != 0.0f;
    float* gains = r.gains.data();
    if (!shifted && fullDepth) {
        // The common case on its own: no read shift and the whole envelope, the square root per bin,
        // taken in place, since each bin's root reads that bin alone.
        gains = cep;
        uint32_t j = 0;
        // Four roots at a time, each rounded as the scalar root is.
        for (; j + 4 <= bins; j += 4)
            _mm_storeu_ps(gains + j, _mm_sqrt_ps(_mm_loadu_ps(cep + j)));
        for (; j < bins; ++j)
            gains[j] = std::sqrt(cep[j]);
    }
    for (uint32_t j = 0; j < bins && (shifted || !fullDepth); ++j) {
        uint32_t k = j;
        if (shifted)
            k = std::min(bins - 1, uint32_t(std::nearbyint(float(j) * readStep)));
        const float e = cep[k];
        if (fullDepth) {
            r.gains[j] = std::sqrt(e);
        } else {
            const float quarter = std::sqrt(std::sqrt(e));
            const float g = (1.0f - quarter) * (1.0f - depth) + quarter;
            r.gains[j] = g * g;
        }
    }

    std::array<const float*, kMaxChannels> carrierIn{};
    std::array<float*, kMaxChannels> spectra{};
    std::array<float*, kMaxChannels> outputs{};
    for (uint32_t c = 0; c < channels; ++c) {
        carrierIn[c] = in.GetChannel(c + 1);
        spectra[c] = spectraMemory ? spectraMemory + c * stride : r.carrierSpectra.GetChannel(int32_t(c));
        outputs[c] = out.GetChannel(c);
    }
    const uint32_t allChannels = channels;
    if (sharesAlikeCarriers_ && carriersAlike(r, carrierIn.data(), allChannels))
        channels = 1;
    else if (r.carrierStateShared) {
        for (uint32_t c = 1; c < uint32_t(channels_); ++c)
            r.carrierBank.CopyChannelState(0, int32_t(c));
        r.carrierStateShared = false;
    }
    r.carrierBank.Analyze(carrierIn.data(), hop, spectra.data(), 0, 0, int32_t(channels), frame);

    // The carriers' own norms (when their level is kept) before they are shaped, then the voice's and
    // the shaped carriers' together.
    std::array<double, kMaxChannels> references{};
    if (!settings.levelFollowsVoice)
        norms(spectrumFloats, spectra.data(), channels, references.data());
    for (uint32_t c = 0; c < channels; ++c)
        scaleBins(spectra[c], bins, gains);
    std::array<const float*, kMaxChannels + 1> measured{};
    measured[0] = voiceSpectrum;
    std::copy(spectra.begin(), spectra.begin() + channels, measured.begin() + 1);
    std::array<double, kMaxChannels + 1> measures{};
    norms(spectrumFloats, measured.data(), channels + 1, measures.data());
    const double voiceNorm = measures[0];
    const float sampleRate = sampleRate_;
    const float lo = 0.7f * settings.sibilanceHz * float(r.fftSize) / sampleRate;
    const float hi = 1.5f * settings.sibilanceHz * float(r.fftSize) / sampleRate;
    for (uint32_t c = 0; c < channels; ++c) {
        float* s = spectra[c];
        const double reference = settings.levelFollowsVoice ? voiceNorm : references[c];
        const double shaped = measures[1 + c];
        float gain = float((reference + kTinyLevel) / (shaped + kTinyLevel));
        if (settings.gainFloor.enabled)
            gain = std::max(gain, settings.gainFloor.value);
        if (settings.gainCeiling.enabled)
            gain = std::min(gain, settings.gainCeiling.value);
        IPP::ScaleInPlace(spectrumFloats, s, gain);
        r.lastGain[c] = gain;

        // Above the crossover the voice's own spectrum comes through, so consonants stay clear.
        const float voiceScale
            = float((shaped * gain + kTinyLevel) * settings.sibilanceGain / (voiceNorm + kTinyLevel));
        blendVoiceAbove(s, voiceSpectrum, bins, lo, hi, voiceScale);
    }
    // Nothing reads the shaped spectra after this: the inverse transforms may run on them.
    r.carrierBank.SynthesizeConsuming(outputs.data(), hop, spectra.data(), 0, 0, int32_t(channels), frame);
    // Carriers alike to the bit are shaped alike: the first one's frame stands for them all.
    for (uint32_t c = channels; c < allChannels; ++c) {
        IPP::Copy32(hop, outputs[0], outputs[c]);
        r.lastGain[c] = r.lastGain[0];
    }
    if (channels < allChannels)
        r.carrierStateShared = true;
}

bool TalkboxDctProcessor::carriersAlike(const Resolution& r, const float* const* carriers, uint32_t channels) noexcept
{
    if (channels < 2)
        return false;
    const size_t bytes = size_t(r.hop) * sizeof(float);
    for (uint32_t c = 1; c < channels; ++c)
        if (std::memcmp(carriers[c], carriers[0], bytes) != 0)
            return false;
    if (r.carrierStateShared)
        return true;
    for (uint32_t c = 1; c < channels; ++c)
        if (!r.carrierBank.ChannelStateEquals(int32_t(c), 0))
            return false;
    return true;
}

} // namespace DSP
