/*
 * Computes a gain per sample for a single-band state or one of several bands, from a gate, a
 * compressor and a limiter, and applies it to a delayed copy of the audio. Parameter writes land
 * in plain storage, then a setter derives coefficients, windows and curve tables from it;
 * processing reads those derived values. A block goes from the lane entry through processInPlace,
 * which cuts it to size, to processBand: sidechain, detection, gain curves, smoothing, lookahead,
 * output gain, meters. Digital silence over a settled state takes a shortcut that gives the same
 * output, and its cached verdict has to be dropped whenever a setting or state moves.
 */
#include "dsp/effects/dynamics/Dynamics.h"

#include "base/ScratchAllocator.h"
#include "dsp/blocks/IIRDesign.h"
#include "dsp/blocks/Vector.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSP::Dynamics {

namespace {
constexpr unsigned kDesignKind = 1;
constexpr float kVintageLevelScale = 0.7f;
// The square root of two: a full-scale sine has an RMS of about 0.7071, which this brings back to
// its peak of 1.
constexpr float kRmsScale = 1.41421f;
// kVintageLevelScale times kRmsScale, so the vintage colour lowers RMS levels by the same 0.7 as
// peak levels.
constexpr float kVintageRmsScale = 0.98994696f;
// The square of kVintageLevelScale, because the envelope detector applies it under the square
// root: sqrt(0.49) is 0.7 on the level.
constexpr float kVintageEnvelopeScale = 0.49f;
// Added to the sidechain samples after filtering. stateRests relies on it too: a peak detector fed
// silence comes to rest at exactly this value, not at zero.
constexpr float kSidechainOffset = 1e-12f;
// Added to the output with a sign that flips every 128 frames, so it averages out over the
// 256-frame cycle of the frame counter.
constexpr float kDenormalOffset = 1e-10f;
constexpr float kAverageBase = 0.9f;
// The fourth root of one half. Multiplied by a window gain of (2/n)^(1/4) it leaves (1/n)^(1/4),
// so the factor 2 in updateAverager cancels out here.
constexpr float kFourthRootHalf = 0.840896f;

// The label counts are passed by hand at registration, so adding or removing a label in these
// tables means changing the count there as well.
const char* const kModeLabels[] = {"Vintage", "Digital", "PDR"};
const char* const kVintageModeLabels[] = {"Vintage", "Optical", "Solid-State"};
const char* const kDetectionLabels[] = {"Peak", "RMS", "Envelope"};
const char* const kSlopeLabels[] = {"6 dB", "12 dB", "24 dB", "48 dB"};
const char* const kFilterModeLabels[]
    = {"None", "Highpass", "Highpass Flat", "Lowpass", "Lowpass Flat", "Highpasss/Lowpass", "Tilt"};
const char* const kMeterBandLabels[] = {"Single Band", "Band 1", "Band 2", "Band 3", "Band 4"};
// Six labels for the range 0 to 5 that registerBandParams gives the source parameters.
const char* const kSourceLabels[] = {"None", "External", "Band 1", "Band 2", "Band 3", "Band 4"};

/// Halves away from zero.
int64_t roundAway(double x) { return int64_t(x >= 0.0 ? x + 0.5 : x - 0.5); }

float lin(float db) { return GainCurve::fromDb(db); }

/// One-pole step with separate rise and fall coefficients.
inline float smooth(float y, float x, float rise, float fall) noexcept { return y + (x - y) * (y < x ? rise : fall); }

// Rounds up to a multiple of 16 with at least 64 bytes to spare, which leaves room for take() to
// move the start forward. Ten floats: 40 + 79 = 119, rounded down to 112, still 72 more than the
// data. Zero floats ask for nothing.
size_t scratchBytesFor(size_t floats) { return floats == 0 ? 0 : ((floats * 4 + 64 + 15) & ~size_t{15}); }

/// Block buffers from the host's scratch memory, given back in reverse order when the block ends,
/// however it ends.
class ScratchBlock {
public:
    explicit ScratchBlock(ProcessingMemoryPool& pool)
        : pool_(pool)
    {
    }
    ~ScratchBlock()
    {
        // Testing before decrementing lets the unsigned index run down to 0 without wrapping.
        for (unsigned i = count_; i-- > 0;)
            pool_.FreeScratch(taken_[i].memory, taken_[i].bytes);
    }
    // A copy would hand the same memory back to the pool twice.
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;

    // Returns a pointer aligned to 16 bytes that stays valid until this object is destroyed. The
    // record array has twelve places and is not checked, so one block must not take more often
    // than that.
    float* take(size_t floats)
    {
        const auto bytes = unsigned(scratchBytesFor(floats));
        void* memory = pool_.AllocateScratch(bytes);
        // The unaligned address and the full size are what the pool has to get back, so they are
        // recorded before the address is adjusted.
        taken_[count_++] = {memory, bytes};
        auto address = reinterpret_cast<std::uintptr_t>(memory);
        // Moves up to the next multiple of 16: 0x1008 becomes 0x1010, and an address already
        // aligned stays put.
        address = (address + 15) & ~std::uintptr_t{15};
        return reinterpret_cast<float*>(address);
    }

private:
    struct Taken {
        void* memory = nullptr;
        unsigned bytes = 0;
    };
    ProcessingMemoryPool& pool_;
    std::array<Taken, 12> taken_{};
    unsigned count_ = 0;
};
} // namespace

// Visits the single band first, then the multiband states. single_ is dereferenced unchecked, so
// it must be built before anything that calls this, including the setters that registration
// triggers.
template <class F> void Dynamics::forEachBand(F&& f)
{
    f(*single_);
    for (auto& band : bands_)
        f(*band);
}

// The order of construction matters: band states, then the global parameters, then meters and band
// parameters, then the values that depend on several settings at once. The mapper gets one slot
// more than there are bands, because the single band takes slot 0.
Dynamics::Dynamics(ElementHost* host, ChannelConfig config, IIRDesignSet* designSet,
    std::shared_ptr<const ExcitationLookupTable>& excitationTable, float sampleRate, Options options)
    : ElementDispatcher(host, String("Dynamics"), sampleRate, config, 0, 0, options.bandCount)
    , MultibandParamMapper(int32_t(options.bandCount + 1), int32_t(kBandGain), int32_t(kBandParamCount))
    , options_(options)
{
    compPresent_ = options.compPresent;
    limPresent_ = options.limPresent;
    gatePresent_ = options.gatePresent;
    bandCount_ = options.bandCount;
    design_ = SidechainFilter::makeDesign(kDesignKind, designSet, sampleRate);
    stateIndex_ = 0;
    const float fs = GetSampleRate();
    // Hold time in samples for the held-gain meter: 500 ms at 48000 Hz is 24000.
    gainHoldSamples_ = uint32_t(roundAway(double(fs) * double(options.holdMs) * 0.001));
    const double releaseSeconds = 0.001 * double(options.releaseMs);
    // One-pole coefficient for the held gain's return to unity. A release of 0 gives 1, which
    // returns in a single step.
    gainHoldDecay_ = releaseSeconds > 0.0 ? float(1.0 - std::exp(-1.0 / (releaseSeconds * double(fs)))) : 1.0f;

    // Takes over the caller's reference and leaves that pointer null. Without a table a new one is
    // made, so the bands have one to share in either case.
    excitationTable_ = excitationTable ? std::move(excitationTable) : std::make_shared<ExcitationLookupTable>();
    excitationTable = nullptr;

    const unsigned channels = GetNumChannels();
    const unsigned maxBlock = GetMaxBlockSize();
    const uint32_t flags = (compPresent_ ? BandState::kCompressor : 0) | (gatePresent_ ? BandState::kGate : 0)
        | (limPresent_ ? BandState::kLimiter : 0);
    // Each band is built in place rather than copied: every one keeps its own reserved buffers and its
    // own exciter state, while the exciter's table is shared.
    for (uint32_t b = 0; b < bandCount_; ++b)
        bands_.push_back(std::make_unique<BandState>(channels, maxBlock, designSet, excitationTable_, flags, fs));
    single_ = std::make_unique<BandState>(channels, maxBlock, designSet, excitationTable_, flags, fs);

    globalGainDb_ = 0.0f;
    globalGainLinear_ = 1.0f;
    analysisOnly_ = options.analysisOnly;

    // Needs the band states to exist, as the setters walk them. It also has to come before the
    // meter options below, which read bufferSizeMs_, one of the values registered here. The
    // metering delegates do not exist yet, hence the null checks in updateBufferSize.
    registerParams();

    DynamicsMeteringDelegate::Options meterOptions;
    meterOptions.minMaxStream = options.minMaxStream;
    meterOptions.bufferSizeMs = bufferSizeMs_;
    meterOptions.holdMs = options.holdMs;
    meterOptions.releaseMs = options.releaseMs;
    meterOptions.grHoldMs = options.grHoldMs;
    meterOptions.grReleaseMs = options.grReleaseMs;
    meterOptions.name = String("Single Band");
    meteringDelegate_ = std::make_shared<DynamicsMeteringDelegate>(this, maxBlock, meterOptions);

    for (unsigned s = 0; s <= bandCount_; ++s) {
        BandState& b = bandState(s);
        // Set before registerBandParams, which puts this name into the label of each band
        // parameter.
        b.name = s == 0 ? String("Single-band") : String("Band %1").Arg(s);
        meterOptions.name = String("Dynamics Band %1").Arg(s);
        b.meteringDelegate = std::make_shared<DynamicsMeteringDelegate>(this, maxBlock, meterOptions);
        // Plain pointers to the delegate the band owns through meteringDelegate. Replacing that
        // delegate means setting both of these again.
        b.appliedGainSink = b.meteringDelegate.get();
        b.detectedLevelsSink = b.meteringDelegate.get();
        registerBandParams(s);
    }

    forEachBand([&](BandState& b) {
        b.envelopers.resize(channels);
        for (Enveloper& e : b.envelopers)
            e.Create();
        // Follows the input and output levels with a time constant of half a second, used for the
        // automatic gain compensation.
        b.levelCoefficient = float(1.0 - std::exp(-1.0 / (0.5 * double(fs))));
        b.resetLookahead(lookaheadMs_, fs);
    });

    // From here on resetElement really resets; during registration it does nothing.
    CompleteParamRegistration();
    // The setters ran one by one while other settings still held their out-of-range start values,
    // so windows and decays that combine several settings are worked out again now that all the
    // defaults are in.
    updateTimeConstants();
    ReserveScratchWithHost();
}

Dynamics::~Dynamics() = default;

// Binds each global parameter to its storage, range, default and setter. The setters mostly ignore
// their argument and read the member, so they depend on the storage being written before they are
// called.
void Dynamics::registerParams()
{
    auto floatParam = [this](unsigned index, const char* name, float lo, float hi, float def, float* storage,
                          void (Dynamics::*setter)(float)) {
        // Every setter may move what a band at rest was found with.
        RegisterFloatParamFn(index, String(name), {lo, hi}, def, storage,
            setter ? FloatSetter([this, setter](float v) {
                forgetRest();
                (this->*setter)(v);
            })
                   : FloatSetter{});
    };
    // The highest value is derived from the label count, so value and label index run together
    // from 0 to count - 1.
    auto enumParam = [this](unsigned index, const char* name, const char* const* labels, unsigned count, unsigned def,
                         unsigned* storage, void (Dynamics::*setter)(unsigned)) {
        RegisterEnumParamFn(index, String(name), {0u, count - 1}, def, labels, storage,
            setter ? EnumSetter([this, setter](unsigned v) {
                forgetRest();
                (this->*setter)(v);
            })
                   : EnumSetter{});
    };
    // With `resets` a change clears the running state through resetElement; the others are simply
    // picked up by the next block.
    auto boolParam = [this](unsigned index, const char* name, bool def, bool* storage, bool resets) {
        RegisterBoolParamFn(index, String(name), def, storage,
            resets ? BoolSetter([this](bool v) {
                forgetRest();
                resetElement(v);
            })
                   : BoolSetter{});
    };
    floatParam(kGlobalGain, "Global Gain", -30, 30, 0, &globalGainDb_, &Dynamics::updateGlobalGain);
    // No setter, and so no forgetRest: both the full road and the silent shortcut read the mix
    // afresh for each block. The same holds for the gain compensation switch.
    floatParam(kGlobalMix, "Global Mix", 0, 100, 100, &globalMixPercent_, nullptr);
    floatParam(kLookahead, "Lookahead", 0, 10, 1, &lookaheadMs_, &Dynamics::updateLookahead);
    floatParam(kSidechainHpf, "Sidechain HPF", 20, 20000, 50, &sidechainHpfHz_, &Dynamics::updateSidechainHighpass);
    floatParam(kSidechainLpf, "Sidechain LPF", 20, 20000, 18000, &sidechainLpfHz_, &Dynamics::updateSidechainLowpass);
    floatParam(
        kSidechainHpfQ, "Sidechain HPF Q", 0.2f, 5, 0.707f, &sidechainHpfQ_, &Dynamics::updateSidechainHighpassQ);
    floatParam(kSidechainLpfQ, "Sidechain LPF Q", 0.2f, 5, 0.707f, &sidechainLpfQ_, &Dynamics::updateSidechainLowpassQ);
    floatParam(kSidechainThrust, "Sidechain Thrust", 0, 100, 0, &sidechainThrust_, &Dynamics::updateSidechainThrust);
    floatParam(kBandGainSmoothingSeconds, "Band Gain Smoothing Seconds", 0, 10, 0, &bandGainSmoothingSeconds_,
        &Dynamics::updateBandGainSmoothing);
    floatParam(kBufferSizeMs, "Buffer Size MS", 1, 250, 2.5f, &bufferSizeMs_, &Dynamics::updateBufferSize);
    boolParam(kAutoGainCompensation, "Auto Gain Compensation", false, &autoGainCompensation_, false);
    boolParam(kEnableCurveLevelMeter, "Enable Curve Level Meter", true, &enableCurveLevelMeter_, false);
    // These three switches change what is heard or which state processes it, so old delay lines
    // and smoothers are cleared on a change.
    boolParam(kSoloSidechain, "Solo Sidechain", false, &soloSidechain_, true);
    boolParam(kSoloInput, "Solo Input", false, &soloInput_, true);
    boolParam(kEnableMultiband, "Enable Multiband", false, &enableMultiband_, true);
    // Needs no setter, since processBand and restsOnSilence read it on each block.
    enumParam(kDetectionMethod, "Detection Method", kDetectionLabels, 3, Envelope, &detectionMethod_, nullptr);
    enumParam(kMode, "Mode", kModeLabels, 3, Digital, &mode_, &Dynamics::updateMode);
    enumParam(
        kVintageMode, "Vintage Mode", kVintageModeLabels, 3, VintageClassic, &vintageMode_, &Dynamics::updateMode);
    enumParam(
        kSidechainSlope, "Sidechain Slope", kSlopeLabels, 4, 1, &sidechainSlope_, &Dynamics::updateSidechainSlope);
    enumParam(kSidechainFilterMode, "Sidechain Filter Mode", kFilterModeLabels, 7, 0, &sidechainFilterMode_,
        &Dynamics::updateSidechainFilterMode);
    enumParam(kMeterProcessBand, "Meter Process Band", kMeterBandLabels, 5, 1, &meterProcessBand_, nullptr);
}

// Slot 0 is the single band and slots from 1 up are the multiband states. The bound setters get
// the slot, not the value, and read the new value from the band's storage.
void Dynamics::registerBandParams(unsigned s)
{
    BandState& b = bandState(s);
    auto floatParam = [&](BandParam k, const char* name, float lo, float hi, float def, float* storage,
                          void (Dynamics::*setter)(unsigned)) {
        FloatSetter bound;
        // A parameter without a setter keeps an empty function instead of one that would call a
        // null member pointer.
        if (setter != nullptr)
            bound = [this, setter, s](float) {
                forgetRest();
                (this->*setter)(s);
            };
        return RegisterFloatParamFn(bandParamIndex(s, k), String(name).Arg(b.name), {lo, hi}, def, storage, bound);
    };
    floatParam(kBandGain, "%1 Gain", -30, 30, 0, &b.bandGainDb, &Dynamics::updateBandGain);
    floatParam(kBandMix, "%1 Mix", 0, 100, 100, &b.bandMixPercent, nullptr);
    floatParam(kCompThreshold, "%1 Comp Threshold", -130, 0, -10, &b.compThresholdDb, &Dynamics::updateCompThreshold);
    // A ratio below 1 turns the compressor into an expander: the curve builder is told so, and
    // attack and release trade places during smoothing.
    floatParam(kCompRatio, "%1 Comp Ratio", 0.1f, 30, 1, &b.compRatio, &Dynamics::updateCompRatio);
    floatParam(kCompAttack, "%1 Comp Attack", 0, 500, 10, &b.compAttackMs, &Dynamics::updateCompAttack);
    floatParam(kCompRelease, "%1 Comp Release", 0, 5000, 100, &b.compReleaseMs, &Dynamics::updateCompRelease);
    floatParam(kCompKnee, "%1 Comp Soft Knee", 0, 10, 0, &b.compKneeDb, &Dynamics::updateCompKnee);
    floatParam(kLimThreshold, "%1 Lim Threshold", -130, 0, 0, &b.limThresholdDb, &Dynamics::updateLimThreshold);
    floatParam(kLimRatio, "%1 Lim Ratio", 0.4f, 30, 10, &b.limRatio, &Dynamics::updateLimRatio);
    floatParam(kLimAttack, "%1 Lim Attack", 0, 500, 5, &b.limAttackMs, &Dynamics::updateLimTiming);
    floatParam(kLimRelease, "%1 Lim Release", 0, 5000, 100, &b.limReleaseMs, &Dynamics::updateLimTiming);
    floatParam(kLimKnee, "%1 Lim Soft Knee", 0, 10, 0, &b.limKneeDb, &Dynamics::updateLimKnee);
    floatParam(kGateThreshold, "%1 Gate Threshold", -130, 0, -80, &b.gateThresholdDb, &Dynamics::updateGateThreshold);
    floatParam(kGateRatio, "%1 Gate Ratio", 0.1f, 30, 1, &b.gateRatio, &Dynamics::updateGateRatio);
    floatParam(kGateAttack, "%1 Gate Attack", 0, 500, 10, &b.gateAttackMs, &Dynamics::updateGateTiming);
    floatParam(kGateRelease, "%1 Gate Release", 0, 5000, 100, &b.gateReleaseMs, &Dynamics::updateGateTiming);
    floatParam(kGateKnee, "%1 Gate Soft Knee", 0, 10, 0, &b.gateKneeDb, &Dynamics::updateGateKnee);
    // The lowest value, -96, stands for no floor at all; buildGateCurve compares against exactly
    // this number, so the two have to change together.
    floatParam(kGateFloor, "%1 Gate Floor Threshold", -96, 0, -96, &b.gateFloorDb, &Dynamics::updateGateFloor)
        .MinusInfinityFloor();
    auto sourceParam = [&](BandParam k, const char* name, unsigned* storage) {
        RegisterEnumParamFn(bandParamIndex(s, k), String(name).Arg(b.name), {0u, 5u}, 0, kSourceLabels, storage, {});
    };
    sourceParam(kGateSidechainSource, "%1 Gate Sidechain Source", &b.gateSidechainSource);
    sourceParam(kCompSidechainSource, "%1 Comp Sidechain Source", &b.compSidechainSource);
    sourceParam(kLimSidechainSource, "%1 Lim Sidechain Source", &b.limSidechainSource);
}

// ---- shared steps ----

float Dynamics::coef(float ms) const
{
    // Written as a negated test so that a NaN is caught along with zero and negative times. A
    // result of 1 makes a smoother jump to its target in one step.
    if (!(ms > 0.0f))
        return 1.0f;
    // The 0.5 makes the time constant half the given time. For 10 ms at 48000 Hz the exponent is
    // -100 / 24000, a coefficient of about 0.00416: 63% of the way after 5 ms and 86% after the
    // full 10 ms.
    return 1.0f - std::exp((-1000.0f / ms) / (0.5f * GetSampleRate()));
}

// The parameter table keeps the audio side's value of an enumeration in its storage, here `mode_`
// and `vintageMode_`: reading them there spares the table look-up on every block.
unsigned Dynamics::currentMode() const
{
    // atomic_ref wants a non-const object, hence the cast; nothing is written. Relaxed order is
    // enough because only the number itself matters, not what was written before it.
    return std::atomic_ref<unsigned>(const_cast<unsigned&>(mode_)).load(std::memory_order_relaxed);
}

unsigned Dynamics::currentVintageMode() const
{
    return std::atomic_ref<unsigned>(const_cast<unsigned&>(vintageMode_)).load(std::memory_order_relaxed);
}

// Scales the compressor's release for the current mode, so whatever is derived from it, the
// release coefficients and the averaging windows, has to be recomputed when the mode changes.
// updateMode does that.
float Dynamics::releaseFactor() const
{
    const unsigned mode = currentMode();
    if (mode == PDR)
        return 0.2f;
    if (mode == Vintage && currentVintageMode() != Optical)
        return 0.5f;
    return 1.0f;
}

// Derives the per-sample factor by which a held peak falls. The three detectors of a band share
// it, although only the compressor's timing, its ratio and the lookahead go into it.
void Dynamics::updatePeakDecay()
{
    const double fs = GetSampleRate();
    forEachBand([&](BandState& b) {
        // In milliseconds. With a lookahead of 1, an attack of 10 and a release of 100 this is
        // max(2, 10) + 0.5 = 10.5 ms, or 504 samples at 48000 Hz, and a decay of about 0.998 per
        // sample.
        double t = std::max(2.0 * double(lookaheadMs_), double(std::min(b.compAttackMs, b.compReleaseMs))) + 0.5;
        if (b.compRatio < 1.0f)
            t *= 2.0;
        t *= 0.001;
        const double c = t > 0.0 ? 1.0 - std::exp(-1.0 / (t * fs)) : 1.0;
        // Stored as the factor that remains, not the part that is lost, because the detector
        // multiplies by it directly.
        b.peakDecay = float(1.0 - c);
    });
}

// The RMS half-length is a quarter of the shorter of attack and release, at most 25 ms. An attack
// of 10 ms with a release of 100 ms gives 2.5 ms, 120 samples at 48000 Hz; from 100 ms up the cap
// takes hold.
void Dynamics::updateWindow(DSP::SlidingWindowSmootherT<double>& window, float attackMs, float releaseMs) const
{
    const double seconds = std::min(0.025, double(std::min(attackMs, releaseMs)) * 0.00025);
    const auto b = uint32_t(std::max<int64_t>(0, roundAway(seconds * double(GetSampleRate()))));
    // The window was built at the longest half-length, so this refill stays within its history.
    window.configure(b, 0.0);
}

// Sizes the two averaging windows of the vintage stages from the release as scaled by the mode. A
// release of 100 ms at factor 0.5 and 48000 Hz gives 3600 and 2400 samples.
void Dynamics::updateAverager(BandState& b)
{
    const double fs = GetSampleRate();
    const double c = double(b.compReleaseMs) * double(releaseFactor());
    // A release of 0 would give empty windows and infinite window gains: one value is the least.
    const auto n1 = uint32_t(std::max<int64_t>(1, roundAway(fs * 0.001 * 1.5 * c)));
    const auto n2 = uint32_t(std::max<int64_t>(1, roundAway(fs * 0.001 * c)));
    b.averager.configure(n1, n2, 0.0f, kAverageBase);
    // The longer window has the slowest decay and so the tightest limit; a clamp worked out for it
    // also covers the shorter one.
    const double longest = double(std::max(n1, n2));
    // The averager is fed fourth powers of the level. A geometric sum with ratio 0.9^(1/longest)
    // grows to at most 1 / (1 - ratio) times its input, so clamping the level at this fourth root
    // keeps such a sum below half of FLT_MAX.
    b.averager.levelClamp
        = float(std::sqrt(std::sqrt((1.0 - std::pow(double(kAverageBase), 1.0 / longest)) * 0.5 * double(FLT_MAX))));
    b.averager.windowGain1 = float(std::sqrt(std::sqrt(2.0 / double(n1))));
    b.averager.windowGain2 = float(std::sqrt(std::sqrt(2.0 / double(n2))));
}

// Finds the input level at which the gate has pushed the output down to the floor, and its gain
// there. Threshold -40 dB, floor -60 dB and ratio 2 give d = 20 * (0.5 - 1) = -10: at -50 dB in, a
// gain of -10 dB yields -60 dB out.
void Dynamics::updateGateFloorValues(BandState& b)
{
    // A floor above the threshold counts as the threshold itself, which makes d zero and the floor
    // gain 1.
    const float l = std::min(b.gateFloorDb, b.gateThresholdDb);
    const float d = (b.gateThresholdDb - l) * (1.0f / b.gateRatioCopy - 1.0f);
    b.gateFloorGain = lin(d);
    b.gateFloorDbEffective = l - d;
    b.gateFloorLinear = lin(l - d);
}

// Fills both compressor tables from the derived threshold and slopes, so those have to be up to
// date first. Without vintage shaping the two tables come out equal, as both use the plain slope.
void Dynamics::buildCompCurves(BandState& b)
{
    if (!b.compPresent)
        return;
    const float t = GainCurve::toDb(b.compThresholdLinear);
    const bool expanding = b.compRatio < 1.0f;
    const float slopeA = b.vintageShaping ? b.compVintageSlopeA : b.compSlope;
    const float slopeB = b.vintageShaping ? b.compVintageSlopeB : b.compSlope;
    GainCurve::buildCompressor(b.compCurve, t, b.compKneeDb, slopeA, expanding);
    GainCurve::buildCompressor(b.compCurveB, t, b.compKneeDb, slopeB, expanding);
}

void Dynamics::buildLimCurve(BandState& b)
{
    if (!b.limPresent)
        return;
    // Above both thresholds the limiter cancels the compressor's own slope; without a compressor there
    // is nothing to cancel (its slope would read 0 and turn the limiter into an expander).
    const float compSlope = b.compPresent ? b.compSlope : 1.0f;
    // With a compressor ratio of 4 and a limiter ratio of 10 the slope is 0.1 + (1 - 0.25) = 0.85.
    // The compressor already takes off 0.75 dB per dB, the limiter adds 0.15, and together they
    // leave the 0.1 asked for.
    const float slope = b.limSlope + (compSlope > 1.0f ? 0.0f : 1.0f - compSlope);
    GainCurve::buildLimiter(b.limCurve, GainCurve::toDb(b.limThresholdLinear), b.limKneeDb, slope);
}

void Dynamics::buildGateCurve(BandState& b)
{
    if (!b.gatePresent)
        return;
    // The mirror case of the limiter: only a compressor ratio below 1, an expander, adds to the
    // gate's slope. A ratio of 0.5 adds 0.5.
    const float slope = b.gateRatio + (b.compRatio > 1.0f ? 0.0f : 1.0f - b.compRatio);
    GainCurve::buildGate(b.gateCurve, GainCurve::toDb(b.gateThresholdLinear), b.gateKneeDb, slope,
        !(b.gateRatio < 1.0f), b.gateFloorLinear, b.gateFloorGain, b.gateFloorDb != -96.0f);
}

// For a release of 100 ms in PDR mode c is 20 ms: the fast stage releases with 20 ms and the slow
// one with 200 ms. The third stage, used by the vintage shaping, takes twice as long as the first
// two.
void Dynamics::updateCompReleaseCoefficients(BandState& b)
{
    const float c = b.compReleaseMs * releaseFactor();
    b.compReleaseCoeff = coef(c);
    b.compReleaseCoeff2 = coef(c);
    b.compReleaseCoeff3 = coef(2.0f * c);
    b.compPdrReleaseCoeff = coef(10.0f * c);
}

// Recomputes everything that depends on time for all bands. Needed after a mode change, since the
// release factor reaches into the compressor's coefficients and the averaging windows.
void Dynamics::updateTimeConstants()
{
    const float fs = GetSampleRate();
    forEachBand([&](BandState& b) {
        if (b.compPresent) {
            b.compAttackCoeff = coef(b.compAttackMs);
            b.compAttackCoeff2 = coef(0.3f * b.compAttackMs);
            // Independent of the attack setting: it equals coef(2048), as 1000 / 2048 is
            // 0.48828125. expm1 keeps the digits that 1 - exp(x) would lose for an exponent this
            // close to zero, about -0.00002 at 48000 Hz.
            b.compAttackCoeff3 = float(-std::expm1(-0.48828125 / (0.5 * double(fs))));
            updateCompReleaseCoefficients(b);
            updateWindow(b.comp.rms, b.compAttackMs, b.compReleaseMs);
        }
        if (b.limPresent) {
            updateWindow(b.lim.rms, b.limAttackMs, b.limReleaseMs);
            b.limAttackCoeff = coef(b.limAttackMs);
            b.limReleaseCoeff = coef(b.limReleaseMs);
        }
        if (b.gatePresent) {
            updateWindow(b.gate.rms, b.gateAttackMs, b.gateReleaseMs);
            b.gateAttackCoeff = coef(b.gateAttackMs);
            b.gateReleaseCoeff = coef(b.gateReleaseMs);
        }
        updateAverager(b);
    });
    updatePeakDecay();
}

// ---- global setters ----

void Dynamics::updateGlobalGain(float) { globalGainLinear_ = lin(globalGainDb_); }

// Resizing clears the ring, so audio still waiting in it is dropped. The peak decay follows the
// lookahead as well, and the host has to hear of the change because the latency is derived from
// it.
void Dynamics::updateLookahead(float)
{
    const float fs = GetSampleRate();
    forEachBand([&](BandState& b) { b.resetLookahead(lookaheadMs_, fs); });
    updatePeakDecay();
    if (ElementHost* host = GetHost())
        host->NotifyLatencyChanged(kDSPThread);
}

namespace {
// Skips processors that are not present before touching their filter pointer.
template <class Op> void eachFilter(BandState& b, Op&& op)
{
    for (BandState::Detector* d : {&b.comp, &b.gate, &b.lim})
        if (d->present)
            op(*d->filter);
}
} // namespace

void Dynamics::updateSidechainHighpass(float)
{
    // Hands over just the frequency; the empty second argument stands for a Q that has not
    // changed. The three setters below work the same way.
    forEachBand([&](BandState& b) { eachFilter(b, [&](SidechainFilter& f) { f.setHighpass(sidechainHpfHz_, {}); }); });
}

void Dynamics::updateSidechainLowpass(float)
{
    forEachBand([&](BandState& b) { eachFilter(b, [&](SidechainFilter& f) { f.setLowpass(sidechainLpfHz_, {}); }); });
}

void Dynamics::updateSidechainHighpassQ(float)
{
    forEachBand([&](BandState& b) { eachFilter(b, [&](SidechainFilter& f) { f.setHighpass({}, sidechainHpfQ_); }); });
}

void Dynamics::updateSidechainLowpassQ(float)
{
    forEachBand([&](BandState& b) { eachFilter(b, [&](SidechainFilter& f) { f.setLowpass({}, sidechainLpfQ_); }); });
}

void Dynamics::updateSidechainThrust(float)
{
    forEachBand([&](BandState& b) { eachFilter(b, [&](SidechainFilter& f) { f.setThrust(sidechainThrust_); }); });
}

void Dynamics::updateSidechainSlope(unsigned)
{
    // The bands take over the single band's design rather than designing their own.
    BandState& s = *single_;
    // This array and the one inside the loop list the processors in the same order, so index i
    // means the same processor in both.
    BandState::Detector* singles[] = {&s.comp, &s.gate, &s.lim};
    for (unsigned i = 0; i < 3; ++i) {
        // Testing the single band is enough: the constructor built all states with the same flags,
        // so a processor is present in all of them or in none.
        if (!singles[i]->present)
            continue;
        singles[i]->filter->setSlope(int32_t(sidechainSlope_));
        for (auto& band : bands_) {
            BandState::Detector* d[] = {&band->comp, &band->gate, &band->lim};
            d[i]->filter->setSlope(int32_t(sidechainSlope_), singles[i]->filter->coefficients());
        }
    }
}

void Dynamics::updateSidechainFilterMode(unsigned)
{
    BandState& s = *single_;
    BandState::Detector* singles[] = {&s.comp, &s.gate, &s.lim};
    for (unsigned i = 0; i < 3; ++i) {
        if (!singles[i]->present)
            continue;
        // The single band's filter has to be set first, since the bands are then given its
        // coefficients.
        singles[i]->filter->setMode(sidechainFilterMode_);
        for (auto& band : bands_) {
            BandState::Detector* d[] = {&band->comp, &band->gate, &band->lim};
            d[i]->filter->setMode(sidechainFilterMode_, singles[i]->filter->coefficients());
        }
    }
}

void Dynamics::updateBandGainSmoothing(float)
{
    const double seconds = bandGainSmoothingSeconds_;
    // A smoothing time of 0 gives a coefficient of 1, so the gain reaches its target on the next
    // sample.
    const float c = seconds > 0.0 ? float(1.0 - std::exp(-1.0 / (double(GetSampleRate()) * seconds))) : 1.0f;
    for (auto& band : bands_)
        band->bandGain.coefficient = c;
    single_->bandGain.coefficient = c;
}

void Dynamics::updateBufferSize(float ms)
{
    const float fs = GetSampleRate();
    if (meteringDelegate_)
        meteringDelegate_->setBufferSizeMs(ms, fs);
    forEachBand([&](BandState& b) {
        if (b.meteringDelegate)
            b.meteringDelegate->setBufferSizeMs(ms, fs);
    });
}

void Dynamics::resetElement(bool)
{
    // Registration writes defaults through the same setters, at a time when the meters and
    // lookahead rings are not set up yet.
    if (IsParamRegistrationComplete())
        Reset();
}

// Serves both the mode and the vintage mode. The time constants come first because the release
// factor depends on the mode, and the shaping flag has to be set before buildCompCurves, which
// picks its slopes by it.
void Dynamics::updateMode(unsigned)
{
    updateTimeConstants();
    const unsigned mode = currentMode();
    const unsigned vintageMode = currentVintageMode();
    forEachBand([&](BandState& b) {
        b.vintageShaping = mode == Vintage && vintageMode != Optical;
        buildCompCurves(b);
        buildLimCurve(b);
        buildGateCurve(b);
        // Stages that the new mode does not run are parked at unity, so they start from no gain
        // change when the vintage shaping is next switched on.
        if (mode != Vintage || vintageMode == Optical)
            b.compStage2 = b.compStage3 = 1.0f;
        // Has to follow the line above, which would otherwise undo it. PDR uses the second stage
        // as its slow gain, and starting it at the fast stage's value avoids a jump.
        if (mode == PDR)
            b.compStage2 = b.compStage1;
        b.excitation.setMode(vintageMode);
    });
}

// ---- per-band setters ----

void Dynamics::updateBandGain(unsigned band)
{
    BandState& b = bandState(band);
    b.bandGain.target = lin(b.bandGainDb);
    // Until a block has been processed the gain takes its new value at once. Processing clears the
    // flag, and from then on the smoother glides to the target sample by sample.
    if (b.bandGain.settled)
        b.bandGain.value = b.bandGain.target;
}

void Dynamics::updateCompThreshold(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.compPresent)
        return;
    b.compThresholdLinear = lin(b.compThresholdDb);
    buildCompCurves(b);
}

// Above a ratio of 1 the vintage stages share out the gain reduction. Ratio 4 gives slopes 1/1.6 =
// 0.625 and 1/1.2308 = 0.8125, which is 0.375 and 0.1875 dB per dB. Curve A is used once and curve
// B twice, so the three stages add up to 0.75, the same as the plain slope of 0.25.
void Dynamics::updateCompRatio(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.compPresent)
        return;
    const float r = b.compRatio;
    b.compSlope = 1.0f / r;
    // Both branches give 1 at a ratio of exactly 1, so the slopes do not jump when the ratio
    // crosses it.
    const float p = r >= 1.0f ? 2.0f * r / (r + 1.0f) : (r + 1.0f) * 0.5f;
    const float q = r >= 1.0f ? 4.0f * r / (3.0f * r + 1.0f) : (r + 3.0f) * 0.25f;
    b.compVintageSlopeA = 1.0f / p;
    b.compVintageSlopeB = 1.0f / q;
    buildCompCurves(b);
    // The limiter and gate curves cancel the compressor's slope, so they follow its ratio too.
    buildLimCurve(b);
    buildGateCurve(b);
    // Below a ratio of 1 the peak decay time doubles, so it follows the ratio as well.
    updatePeakDecay();
}

void Dynamics::updateCompAttack(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.compPresent)
        return;
    b.compAttackCoeff = coef(b.compAttackMs);
    b.compAttackCoeff2 = coef(0.3f * b.compAttackMs);
    b.compAttackCoeff3 = float(-std::expm1(-0.48828125 / (0.5 * double(GetSampleRate()))));
    updateWindow(b.comp.rms, b.compAttackMs, b.compReleaseMs);
    updatePeakDecay();
}

// Besides its coefficients the release sets the RMS half-length, the averaging windows and the
// peak decay, so all of them are brought up to date here.
void Dynamics::updateCompRelease(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.compPresent)
        return;
    updateCompReleaseCoefficients(b);
    updateWindow(b.comp.rms, b.compAttackMs, b.compReleaseMs);
    updateAverager(b);
    updatePeakDecay();
}

// Needs no check of its own, as buildCompCurves returns when there is no compressor. The other two
// knee setters rely on their builders in the same way.
void Dynamics::updateCompKnee(unsigned band) { buildCompCurves(bandState(band)); }

void Dynamics::updateLimThreshold(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.limPresent)
        return;
    b.limThresholdLinear = lin(b.limThresholdDb);
    buildLimCurve(b);
}

void Dynamics::updateLimRatio(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.limPresent)
        return;
    b.limSlope = 1.0f / b.limRatio;
    buildLimCurve(b);
}

void Dynamics::updateLimTiming(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.limPresent)
        return;
    // Attack and release are pure functions of their settings, so either change recomputes both.
    b.limAttackCoeff = coef(b.limAttackMs);
    b.limReleaseCoeff = coef(b.limReleaseMs);
    updateWindow(b.lim.rms, b.limAttackMs, b.limReleaseMs);
}

void Dynamics::updateLimKnee(unsigned band) { buildLimCurve(bandState(band)); }

void Dynamics::updateGateThreshold(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.gatePresent)
        return;
    b.gateThresholdLinear = lin(b.gateThresholdDb);
    // The curve below reads the floor gain and level, so these have to be derived first. The floor
    // itself moves with the threshold and the ratio, not just with its own setting.
    updateGateFloorValues(b);
    buildGateCurve(b);
}

void Dynamics::updateGateRatio(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.gatePresent)
        return;
    b.gateRatioCopy = b.gateRatio;
    updateGateFloorValues(b);
    buildGateCurve(b);
}

void Dynamics::updateGateTiming(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.gatePresent)
        return;
    b.gateAttackCoeff = coef(b.gateAttackMs);
    b.gateReleaseCoeff = coef(b.gateReleaseMs);
    updateWindow(b.gate.rms, b.gateAttackMs, b.gateReleaseMs);
}

void Dynamics::updateGateKnee(unsigned band) { buildGateCurve(bandState(band)); }

void Dynamics::updateGateFloor(unsigned band)
{
    BandState& b = bandState(band);
    if (!b.gatePresent)
        return;
    updateGateFloorValues(b);
    buildGateCurve(b);
}

// ---- element operations ----

unsigned Dynamics::OnGetLatency(ElementThreadID side) const
{
    // Each side asks for its own view of the parameter; until registration is complete there is
    // only the stored member to read.
    const float ms = IsParamRegistrationComplete() ? GetFloatParamValue(side, kLookahead) : lookaheadMs_;
    const int64_t n = roundAway(double(ms) * double(GetSampleRate()) * 0.001);
    // A ring of n frames delays by n - 1, because a frame is written before the oldest one is
    // read. 1 ms at 48000 Hz is 48 frames and a latency of 47; a lookahead of 0 gives 0.
    return n != 0 ? unsigned(n - 1) : 0;
}

unsigned Dynamics::OnGetMaxLatency() const
{
    const int64_t n = roundAway(BandState::kMaxLookaheadMs * double(GetSampleRate()) * 0.001);
    return n != 0 ? unsigned(n - 1) : 0;
}

// Clears the running state of all bands, not just the active one, and drops the rest verdict, as
// the state it was based on is gone.
void Dynamics::OnReset()
{
    const float fs = GetSampleRate();
    const unsigned maxBlock = GetMaxBlockSize();
    forEachBand([&](BandState& b) { b.reset(lookaheadMs_, fs, maxBlock); });
    forgetRest();
    if (meteringDelegate_)
        meteringDelegate_->reset();
}

unsigned Dynamics::GetOwnScratchBytes() const
{
    const size_t m = GetMaxBlockSize();
    const size_t c = GetNumChannels();
    // Three level buffers and up to five gain buffers, plus the interleaved block.
    constexpr size_t kBlockBuffers = 8;
    // An upper bound for the single request processBand makes. That needs at most seven level and
    // gain buffers, and its rounding up to whole groups of four floats fits in the 64 spare bytes
    // that each buffer is counted with here.
    const size_t bytes = scratchBytesFor(m) * std::max(kBlockBuffers, c + 6) + scratchBytesFor(c * m)
        + (meteringDelegate_ ? Util::ScratchAllocator::BytesTaken(meteringDelegate_->scratchBytes()) : 0);
    return unsigned(bytes);
}

void Dynamics::ProcessLaneBlock(unsigned lane, unsigned frames, float* const* channels)
{
    // Picks the state before processInPlace reads it. With multiband off, lane 0 uses slot 0, the
    // single band; with it on, lane 0 uses slot 1.
    stateIndex_ = (enableMultiband_ ? 1u : 0u) + lane;
    processInPlace(frames, channels);
}

void Dynamics::processInPlace(unsigned int frames, float* const* channels)
{
    const unsigned nch = GetNumChannels();
    // Anything but mono or stereo is left untouched, since the code below keeps fixed pairs of
    // channel pointers and delayed samples.
    if (frames == 0 || nch > 2 || nch == 0)
        return;
    // A lane beyond the last band falls back to the last state instead of reading past the end.
    const unsigned index = std::min(stateIndex_, bandCount_);
    BandState& b = bandState(index);
    // Longer blocks than the buffers were sized for go through in pieces.
    for (unsigned done = 0; done < frames;) {
        const unsigned n = std::min(frames - done, b.maxBlockFrames);
        float* pieces[2] = {channels[0] + done, nch > 1 ? channels[1] + done : nullptr};
        if (b.meteringDelegate)
            b.meteringDelegate->beginBlock(n, pieces);
        // The meter calls around this see the same piece and length, the first before processing
        // changes the audio in place and the second after.
        processBand(b, n, pieces);
        if (b.meteringDelegate)
            b.meteringDelegate->endBlock(n, pieces);
        done += n;
    }
}

// A band fed digital silence settles: the peak detectors hold the sidechain offset, every gain
// smoother sits on a value its next step leaves unchanged, the level followers flush to zero and
// the lookahead ring holds zeros. From there a silent block only moves the frame counter and the
// ring position, and its output is the denormal offset times the constant output gain. The check
// below accepts exactly those states, for the configurations whose full road it mirrors (digital
// mode, peak detection, sidechain filters passing through, no solo, no editor reading meters);
// anything else, or any state still moving, takes the full road.
/// Whether every one of `n` samples compares equal to zero, as `x == 0.0f` has it (either zero, and with
/// denormals read as zero whatever reads them so); a NaN does not.
static bool AllCompareZero(unsigned n, const float* x) noexcept
{
    // Shared by both loops, so the scalar loop carries on where the vector loop stopped, with up
    // to 15 samples left, or does all the work on other platforms.
    unsigned i = 0;
#if defined(__SSE__) && defined(__x86_64__)
    const __m128 zero = _mm_setzero_ps();
    for (; i + 16 <= n; i += 16) {
        // The not-equal comparison is also true for NaN, which is what makes a NaN count as not
        // zero. The four results are merged so that 16 samples need a single branch.
        const __m128 differs = _mm_or_ps(
            _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(x + i), zero), _mm_cmpneq_ps(_mm_loadu_ps(x + i + 4), zero)),
            _mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(x + i + 8), zero), _mm_cmpneq_ps(_mm_loadu_ps(x + i + 12), zero)));
        if (_mm_movemask_ps(differs) != 0)
            return false;
    }
#endif
    for (; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// The cheap tests on settings come first and the scans of audio and state last. Each condition
// rules out a path that holdAtRest does not reproduce, so a new feature on the full road needs
// either a test here or a counterpart there.
bool Dynamics::restsOnSilence(const BandState& b, unsigned frames, const float* const* channels) const
{
    if (!silenceShortcut_ || currentMode() != Digital || detectionMethod_ != Peak || soloSidechain_
        || (soloInput_ && b.compPresent) || GetHost()->HasEditor())
        return false;
    const unsigned nch = GetNumChannels();
    for (unsigned c = 0; c < nch; ++c)
        if (!AllCompareZero(frames, channels[c]))
            return false;
    // A sidechain handed in is read on the full road.
    const auto supplied = [](const BandState::Detector& d) { return d.present && d.supplied; };
    if (supplied(b.comp) || supplied(b.gate) || supplied(b.lim))
        return false;
    // The cached verdict spares the scan of the ring and the smoothers on later silent blocks. It
    // holds only as long as whatever changes a setting or a state calls forgetRest.
    return b.restFound || stateRests(b);
}

bool Dynamics::stateRests(const BandState& b) const
{
    for (const float x : b.lookahead)
        if (x != 0.0f)
            return false;
    // Negative zero is refused too, because the level followers settle on positive zero.
    auto zero = [](float x) { return x == 0.0f && !std::signbit(x); };
    if (!zero(b.inLevel) || !zero(b.outLevel) || b.bandGain.value != b.bandGain.target)
        return false;
    // What each present detector's peak does with a silent input.
    const float silentPeak = 0.0f + kSidechainOffset;
    // Repeats one step of the peak detector for a silent input. At rest the peak equals the
    // sidechain offset: its decayed value is smaller, so the offset wins and comes out unchanged.
    // A filter that is not passing through has a state of its own that is not examined, so it
    // counts as moving.
    auto moves = [&](const BandState::Detector& d) {
        const bool filters = !d.filter->passesThrough();
        const float decayed = d.peak * b.peakDecay;
        const float next = decayed > silentPeak ? decayed : silentPeak;
        return d.supplied || filters || next != d.peak;
    };
    for (const BandState::Detector* d : {&b.comp, &b.gate, &b.lim})
        if (d->present && moves(*d))
            return false;
    // A smoother is at rest when its next step towards the curve's gain for the held level is no step.
    auto holds = [&](float state, const GainCurve::Table& curve, float level, float rise, float fall) {
        // An exact comparison on purpose. A smoother may stop short of its target once the step is
        // too small to change the float, and that counts as rest as well.
        return smooth(state, GainCurve::lookup(curve.data(), level, b.curveScale), rise, fall) == state;
    };
    // Below a ratio of one the compressor and limiter swap their attack and release.
    const bool compSwap = b.compRatio < 1.0f;
    const bool limSwap = b.limRatio < 1.0f;
    // Looking at the first compressor stage is enough, as the digital mode does not run the other
    // two. The rise and fall coefficients must be picked exactly as in processBand.
    return (!b.compPresent
               || holds(b.compStage1, b.compCurve, b.comp.peak, compSwap ? b.compAttackCoeff : b.compReleaseCoeff,
                   compSwap ? b.compReleaseCoeff : b.compAttackCoeff))
        && (!b.gatePresent || holds(b.gateState, b.gateCurve, b.gate.peak, b.gateAttackCoeff, b.gateReleaseCoeff))
        && (!b.limPresent
            || holds(b.limState, b.limCurve, b.lim.peak, limSwap ? b.limAttackCoeff : b.limReleaseCoeff,
                limSwap ? b.limReleaseCoeff : b.limAttackCoeff));
}

// The full road's silent block with every step whose result is known left out; the arithmetic
// that reaches the output is the same, in the same order.
void Dynamics::holdAtRest(BandState& b, unsigned frames, float* const* channels)
{
    const unsigned nch = GetNumChannels();
    // Two percentages multiplied, so 1e-4 brings them back to a fraction: 50 and 50 give 0.25.
    const float mix = std::clamp(globalMixPercent_ * 1e-4f * b.bandMixPercent, 0.0f, 1.0f);
    float g = b.compPresent ? b.compStage1 : 1.0f;
    if (b.gatePresent)
        g *= b.gateState;
    if (b.limPresent)
        g *= b.limState;
    const float gm = (g - 1.0f) * mix + 1.0f;
    // The level ratio of the full road with both levels at the zero that stateRests has checked;
    // it comes out as 1.
    const float makeUp = autoGainCompensation_ ? std::clamp((0.0f + 1e-9f) / (0.0f + 1e-9f), 0.03f, 10.0f) : 1.0f;
    const float out = b.bandGain.value * globalGainLinear_;
    // Each output channel takes one of two values, by the half of the counter's cycle it falls in.
    float values[2][2] = {};
    for (unsigned half = 0; half < 2; ++half) {
        const float offset = half == 0 ? kDenormalOffset : -kDenormalOffset;
        for (unsigned c = 0; c < nch; ++c) {
            float x = gm * 0.0f;
            // The second channel gets twice the offset, as on the full road.
            x += c == 0 ? offset : 2.0f * offset;
            if (autoGainCompensation_)
                x *= makeUp;
            if (!analysisOnly_)
                x *= out;
            values[half][c] = x;
        }
    }
    if (!analysisOnly_) {
        // In runs up to the end of the counter's half each run is in.
        constexpr unsigned kHalfCycle = 128;
        uint8_t counter = b.frameCounter;
        for (unsigned n = 0; n < frames;) {
            const unsigned half = counter < kHalfCycle ? 0 : 1;
            // Frames left before the counter changes half. With the counter at 100 and 64 frames
            // to go, 28 frames take the positive value and the remaining 36 the negative one.
            const unsigned run = std::min(frames - n, (half + 1) * kHalfCycle - counter);
            // A value of either zero keeps its sign, which the vector fill would not.
            for (unsigned c = 0; c < nch; ++c) {
                if (values[half][c] != 0.0f)
                    IPP::FillFloat(run, channels[c] + n, values[half][c]);
                else
                    std::fill_n(channels[c] + n, run, values[half][c]);
            }
            n += run;
            counter = uint8_t(counter + run);
        }
    }
    // The gain is the same for the whole block, so the sink gets one run instead of a call for
    // each frame.
    if (b.appliedGainSink != nullptr)
        b.appliedGainSink->setAppliedGainRun(frames, gm);
    b.frameCounter = uint8_t(b.frameCounter + frames);
    // The ring already holds zeros, so moving the position stands in for writing them. Adding in
    // size_t keeps the sum from wrapping at 32 bits before the remainder is taken.
    if (!b.lookahead.empty())
        b.lookaheadWrite = uint32_t((b.lookaheadWrite + size_t{frames} * nch) % b.lookahead.size());
    // Keeps a later gain change gliding, just as it would after a block on the full road.
    if (!analysisOnly_)
        b.bandGain.settled = false;
    b.publishedFrames = frames;
    ++shortcutPieces_;
}

void Dynamics::forgetRest() noexcept
{
    forEachBand([](BandState& b) { b.restFound = false; });
}

// Handles at most maxBlockFrames frames in place. Detection and gains come from the undelayed
// sidechain and are applied to the delayed audio, so the gain can move ahead of a peak.
void Dynamics::processBand(BandState& b, unsigned frames, float* const* channels)
{
    if (restsOnSilence(b, frames, channels)) {
        b.restFound = true;
        holdAtRest(b, frames, channels);
        return;
    }
    // Cleared before any state is touched, as the block below may move it away from rest.
    b.restFound = false;
    const unsigned nch = GetNumChannels();
    const float fs = GetSampleRate();
    const unsigned mode = currentMode();
    const unsigned vintageMode = currentVintageMode();
    // Vintage classic uses both the colour and the three-stage shaping; Optical has the colour
    // alone and Solid-State the shaping alone.
    const bool vintageColour = mode == Vintage && vintageMode != SolidState;
    const bool vintageShaping = mode == Vintage && vintageMode != Optical;
    const bool pdr = mode == PDR;
    const float mix = std::clamp(globalMixPercent_ * 1e-4f * b.bandMixPercent, 0.0f, 1.0f);

    BandState::Detector* detectors[] = {&b.comp, &b.gate, &b.lim};
    for (BandState::Detector* d : detectors) {
        if (!d->present)
            continue;
        // A supplied sidechain is already in the detector's own channels; otherwise they get a
        // copy of the band's input, so filtering does not touch the audio.
        if (!d->supplied)
            for (unsigned c = 0; c < nch; ++c)
                std::memcpy(d->channels[c], channels[c], frames * sizeof(float));
        // In place, a filter passing through leaves the sidechain as it is.
        if (!d->filter->passesThrough())
            d->filter->process(frames, d->channels.data(), d->channels.data());
        if (vintageColour)
            d->colour->ProcessChannelsInPlace(frames, d->channels.data());
        // Comes after both filters, so that the offset reaches the detector unfiltered.
        for (unsigned c = 0; c < nch; ++c)
            for (unsigned n = 0; n < frames; ++n)
                d->channels[c][n] += kSidechainOffset;
    }

    // The block's buffers share one piece of scratch memory, each starting on 16 bytes.
    const size_t stride = (size_t{frames} + 3) & ~size_t{3};
    // Has to agree with the carve calls below, or the interleaved block would run past the memory
    // taken. Without a compressor the one buffer counted is the plain gain buffer. All three
    // processors in digital mode need 2 + 2 + 2 = 6.
    const size_t buffers = (b.compPresent ? 2u : 1u) + (b.compPresent && (vintageShaping || pdr) ? 1u : 0u)
        + (b.gatePresent ? 2u : 0u) + (b.limPresent ? 2u : 0u);
    ScratchBlock scratch(*GetHost());
    float* next = scratch.take(stride * buffers + size_t{nch} * frames);
    // Hands out the next stride of the shared memory, or null for a buffer this block does not
    // need. The code below uses that null to tell that a level is absent.
    auto carve = [&next, stride](bool wanted) {
        float* p = wanted ? next : nullptr;
        if (wanted)
            next += stride;
        return p;
    };
    float* compLevel = carve(b.compPresent);
    float* compA = carve(b.compPresent);
    float* compB = carve(b.compPresent && (vintageShaping || pdr));
    float* gateLevel = carve(b.gatePresent);
    float* gateGain = carve(b.gatePresent);
    float* limLevel = carve(b.limPresent);
    float* limGain = carve(b.limPresent);
    // With a compressor the total gain shares its buffer, so the gate and the limiter multiply
    // straight into the compressor's output.
    float* gain = b.compPresent ? compA : carve(true);
    float* interleaved = next;

    // Detection.
    const float inverseChannels = 1.0f / float(nch);
    auto detect = [&](BandState::Detector& d, float* level) {
        const float* s0 = d.channels[0];
        const float* s1 = nch > 1 ? d.channels[1] : nullptr;
        if (detectionMethod_ == Peak) {
            const float scale = vintageColour ? kVintageLevelScale : 1.0f;
            float peak = d.peak;
            for (unsigned n = 0; n < frames; ++n) {
                // The louder channel drives the detector, so both channels get the same gain and
                // the stereo image stays put.
                const float x = s1 ? std::max(std::fabs(s0[n]), std::fabs(s1[n])) : std::fabs(s0[n]);
                const float decayed = peak * b.peakDecay;
                // Rises at once and falls by the decay factor: a held peak of 1.0 with a decay of
                // 0.998 and a new sample of 0.5 gives 0.998.
                peak = decayed > x ? decayed : x;
                level[n] = peak * scale;
            }
            // Kept without the scale, which is applied to the output alone; otherwise it would
            // build up from sample to sample.
            d.peak = peak;
        } else {
            const float scale = vintageColour ? kVintageRmsScale : kRmsScale;
            for (unsigned n = 0; n < frames; ++n) {
                const float p = (s0[n] * s0[n] + (s1 ? s1[n] * s1[n] : 0.0f)) * inverseChannels;
                // The window's output is already its normalised weighted mean.
                const double h = d.rms.update(double(p));
                // Reads very small, negative or NaN means as silence, so the square root gets no
                // such value.
                level[n] = h > 1e-35 ? float(std::sqrt(h)) * scale : 0.0f;
            }
        }
    };
    if (detectionMethod_ == Envelope) {
        // The envelope listens to the compressor's sidechain; without one, to the first present one.
        BandState::Detector* source = b.compPresent ? &b.comp
            : b.gatePresent                         ? &b.gate
            : b.limPresent                          ? &b.lim
                                                    : nullptr;
        // Goes through the processors in the same order as `source`, so the level lands in the
        // buffer of the processor whose sidechain was used.
        float* first = compLevel ? compLevel : gateLevel ? gateLevel : limLevel;
        if (source != nullptr && first != nullptr) {
            const float k = vintageColour ? kVintageEnvelopeScale : 1.0f;
            for (unsigned n = 0; n < frames; ++n) {
                float sum = 0.0f;
                for (unsigned c = 0; c < nch; ++c) {
                    const float e = b.envelopers[c].Process(source->channels[c][n]);
                    sum += e * e;
                }
                first[n] = std::sqrt(sum * inverseChannels * k);
            }
            // The other processors get the same levels by copy. The envelopers keep state from
            // sample to sample, so running them once more would move them twice.
            for (float* other : {compLevel, gateLevel, limLevel})
                if (other != nullptr && other != first)
                    std::memcpy(other, first, frames * sizeof(float));
        }
    } else {
        if (b.compPresent)
            detect(b.comp, compLevel);
        if (b.gatePresent)
            detect(b.gate, gateLevel);
        if (b.limPresent)
            detect(b.lim, limLevel);
    }

    // Gains and smoothing.
    if (b.compPresent) {
        // While compressing, a rising gain is the release and a falling one the attack. Below a
        // ratio of 1 the gain rises with the level, so the two trade places.
        const bool swap = b.compRatio < 1.0f;
        const float rise1 = swap ? b.compAttackCoeff : b.compReleaseCoeff;
        const float fall1 = swap ? b.compReleaseCoeff : b.compAttackCoeff;
        if (vintageShaping) {
            const float rise2 = swap ? b.compAttackCoeff2 : b.compReleaseCoeff2;
            const float fall2 = swap ? b.compReleaseCoeff2 : b.compAttackCoeff2;
            const float rise3 = swap ? b.compAttackCoeff3 : b.compReleaseCoeff3;
            const float fall3 = swap ? b.compReleaseCoeff3 : b.compAttackCoeff3;
            const float scale = b.curveScale;
            // Interpolates between two table entries: position 10.25 gives entry 10 plus a quarter
            // of the step to entry 11. Past the top the index stays at 4094 and the fraction grows
            // beyond 1, which extends the last segment in a straight line; the floor of 0 keeps
            // that from turning into a negative gain.
            auto at = [](const GainCurve::Table& table, float pos, bool clampLow) {
                auto i = int32_t(pos);
                if (i >= 4095)
                    i = 4094;
                if (clampLow && i < 0)
                    i = 0;
                const float f = pos - float(i);
                return std::max(0.0f, table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * f);
            };
            for (unsigned n = 0; n < frames; ++n) {
                const float level = compLevel[n];
                const float c = std::sqrt(level);
                // The upper clamp keeps the fourth power from overflowing the running sums. The
                // lower one gives 1e-32, still a normal float.
                const float u = std::max(std::min(level, b.averager.levelClamp), 1e-8f);
                const auto w = b.averager.push(u * u * u * u);
                // The fourth root undoes the fourth power. A running sum can drift slightly below
                // zero, and pow would turn that into a NaN, hence the max.
                const float a = std::pow(std::max(w[0], 0.0f), 0.25f) * b.averager.windowGain1 * kFourthRootHalf;
                const float bb = std::pow(std::max(w[1], 0.0f), 0.25f) * b.averager.windowGain2 * kFourthRootHalf;
                // Takes whichever is higher, the level now or its average: a peak acts at once,
                // and the average keeps the gain down after it has passed.
                const float la = level > a ? level : a;
                const float lb = level > bb ? level : bb;
                const float ga = at(b.compCurve, std::sqrt(la) * scale, false);
                const float gb = at(b.compCurveB, std::sqrt(lb) * scale, false);
                // The third stage follows the current level alone, without an average.
                const float gc = at(b.compCurveB, c * scale, true);
                b.compStage1 = smooth(b.compStage1, ga, rise1, fall1);
                b.compStage2 = smooth(b.compStage2, gb, rise2, fall2);
                b.compStage3 = smooth(b.compStage3, gc, rise3, fall3);
                // Multiplying the gains adds up their reductions in dB, which is why each curve
                // carries just a share of the full slope.
                compA[n] = b.compStage1 * b.compStage2 * b.compStage3;
            }
        } else {
            const float* table = b.compCurve.data();
            const float risePdr = swap ? b.compAttackCoeff : b.compPdrReleaseCoeff;
            const float fallPdr = swap ? b.compPdrReleaseCoeff : b.compAttackCoeff;
            for (unsigned n = 0; n < frames; ++n) {
                const float target = GainCurve::lookup(table, compLevel[n], b.curveScale);
                b.compStage1 = smooth(b.compStage1, target, rise1, fall1);
                float g = b.compStage1;
                if (pdr) {
                    b.compStage2 = smooth(b.compStage2, target, risePdr, fallPdr);
                    const float slow = b.compStage2;
                    // How far the gain is from unity, in either direction, so that expansion
                    // counts as well.
                    const float depth = std::fabs(g - 1.0f);
                    const float average = b.pdrAverage.update(depth);
                    float follower = b.pdrFollower.update(depth);
                    // Written back into the follower's state, so that it does not linger among
                    // denormals while the gain sits at unity.
                    if (follower < 1e-30f)
                        follower = b.pdrFollower.state = 0.0f;
                    const float r = (average + 1e-9f) / (follower + 3e-9f);
                    // Fades from the fast to the slow release as the ratio goes from 0.2 to 0.5:
                    // at 0.35 the two are mixed half and half.
                    const float w = r <= 0.2f ? 0.0f : r >= 0.5f ? 1.0f : (r - 0.2f) * 3.3333333f;
                    g += (slow - g) * w;
                    compB[n] = slow;
                }
                compA[n] = g;
            }
        }
    } else {
        // The gate and the limiter multiply into this buffer, so it has to start at unity when
        // there is no compressor.
        std::fill(gain, gain + frames, 1.0f);
    }
    if (b.gatePresent) {
        const float* table = b.gateCurve.data();
        for (unsigned n = 0; n < frames; ++n) {
            // For the gate a rising gain is opening, so attack is the rise and release the fall,
            // the reverse of the compressor.
            b.gateState = smooth(b.gateState, GainCurve::lookup(table, gateLevel[n], b.curveScale), b.gateAttackCoeff,
                b.gateReleaseCoeff);
            gateGain[n] = b.gateState;
            gain[n] *= b.gateState;
        }
    }
    if (b.limPresent) {
        const bool swap = b.limRatio < 1.0f;
        const float rise = swap ? b.limAttackCoeff : b.limReleaseCoeff;
        const float fall = swap ? b.limReleaseCoeff : b.limAttackCoeff;
        const float* table = b.limCurve.data();
        for (unsigned n = 0; n < frames; ++n) {
            b.limState = smooth(b.limState, GainCurve::lookup(table, limLevel[n], b.curveScale), rise, fall);
            limGain[n] = b.limState;
            gain[n] *= b.limState;
        }
    }
    // Points into scratch memory, so it holds until the end of this call and is cleared there.
    b.publishedGain = gain;
    b.publishedFrames = frames;

    for (unsigned n = 0; n < frames; ++n)
        for (unsigned c = 0; c < nch; ++c)
            interleaved[size_t{n} * nch + c] = channels[c][n];

    const bool editorOpen = GetHost()->HasEditor();
    // Start values beyond what the gains are expected to reach, so that the first frame sets both.
    float blockMin = 1e30f;
    float blockMax = 0.0f;
    const auto ringLength = uint32_t(b.lookahead.size());
    for (unsigned n = 0; n < frames; ++n) {
        float* frame = interleaved + size_t{n} * nch;
        // Lookahead: the ring's oldest frame comes out as the new one goes in.
        float delayed[2] = {0.0f, 0.0f};
        // Written before the position moves on; the frame read after that is the oldest in the
        // ring. With a ring of one frame the position wraps back to the frame just written, which
        // gives no delay.
        for (unsigned c = 0; c < nch; ++c)
            b.lookahead[b.lookaheadWrite + c] = frame[c];
        b.lookaheadWrite += nch;
        if (b.lookaheadWrite >= ringLength)
            b.lookaheadWrite = 0;
        for (unsigned c = 0; c < nch; ++c)
            delayed[c] = b.lookahead[b.lookaheadWrite + c];

        const float g = gain[n];
        blockMin = std::min(blockMin, g);
        blockMax = std::max(blockMax, g);
        if (editorOpen) {
            // A gain further from unity than the held one, on its own side of 1, takes over at
            // once and starts the hold again. After gainHoldSamples_ frames the counter returns to
            // 0, and the value then drifts back until it is within 0.001 of unity.
            if ((g <= 1.0f && g < b.heldGain) || (g > 1.0f && g > b.heldGain)) {
                b.heldGain = g;
                b.heldGainCounter = 1;
                b.heldGainChanged = true;
            } else if (b.heldGainCounter != 0) {
                if (++b.heldGainCounter > gainHoldSamples_)
                    b.heldGainCounter = 0;
            } else if (std::fabs(b.heldGain - 1.0f) > 0.001f) {
                b.heldGain += (1.0f - b.heldGain) * gainHoldDecay_;
                b.heldGainChanged = true;
            }
            float& curve = b.blockGainCurve[n];
            // Keeps the strongest gain seen at this position of the block, so a reader that skips
            // some blocks does not miss a short dip.
            if ((g <= 1.0f && g < curve) || (g >= 1.0f && g > curve))
                curve = g;
            b.blockGainCurveUpdated = true;
        }
        // Mixes dry and processed signal through the gain itself: a gain of 0.5 at half mix
        // becomes 0.75. Both parts come from the same delayed sample, so they stay aligned.
        const float gm = (g - 1.0f) * mix + 1.0f;
        float sumIn = 0.0f;
        float sumOut = 0.0f;
        for (unsigned c = 0; c < nch; ++c) {
            frame[c] = gm * delayed[c];
            sumIn += std::fabs(delayed[c]);
            sumOut += std::fabs(frame[c]);
        }
        const float offset = b.frameCounter < 128 ? kDenormalOffset : -kDenormalOffset;
        frame[0] += offset;
        if (nch > 1)
            frame[1] += 2.0f * offset;
        // Measured before the offset, the compensation and the output gain, so the compensation
        // does not feed on its own result.
        b.inLevel += (sumIn - b.inLevel) * b.levelCoefficient;
        b.outLevel += (sumOut - b.outLevel) * b.levelCoefficient;
        if (b.inLevel < 1e-15f)
            b.inLevel = 0.0f;
        if (b.outLevel < 1e-15f)
            b.outLevel = 0.0f;
        if (autoGainCompensation_) {
            // The small terms make the ratio 1 on silence instead of 0 / 0. The clamp keeps the
            // make-up between 0.03 and 10.
            const float a = std::clamp((b.inLevel + 1e-9f) / (b.outLevel + 1e-9f), 0.03f, 10.0f);
            for (unsigned c = 0; c < nch; ++c)
                frame[c] *= a;
        }
        if (!analysisOnly_) {
            BandState::GainSmoother& s = b.bandGain;
            s.settled = false;
            if (s.value != s.target) {
                const float next = s.value + (s.target - s.value) * s.coefficient;
                // When the step is too small to change the float, the value snaps to the target.
                // Without that it could stay a hair away for good, and stateRests, which asks for
                // equality, would not find the band at rest.
                s.value = next == s.value ? s.target : next;
            }
            const float out = s.value * globalGainLinear_;
            for (unsigned c = 0; c < nch; ++c)
                frame[c] *= out;
        }
        // Eight bits wide, so it wraps after 256 frames and the sign of the offset follows from
        // its upper half.
        ++b.frameCounter;
        if (b.appliedGainSink != nullptr)
            b.appliedGainSink->setAppliedGain(n, gm);
    }

    // In analysis mode the detectors, gains and meters still run, but the caller's audio is not
    // overwritten here.
    if (!analysisOnly_) {
        for (unsigned n = 0; n < frames; ++n)
            for (unsigned c = 0; c < nch; ++c)
                channels[c][n] = interleaved[size_t{n} * nch + c];
        if (mode == Vintage)
            b.excitation.process(frames, channels);
    }
    // Replaces the output with the sidechain as the detector heard it, after its filters. It comes
    // last so that no gain or excitation is applied to it, and it takes effect in analysis mode as
    // well.
    if (soloSidechain_ || (soloInput_ && b.compPresent)) {
        BandState::Detector* source = b.compPresent ? &b.comp
            : b.gatePresent                         ? &b.gate
            : b.limPresent                          ? &b.lim
                                                    : nullptr;
        if (source != nullptr)
            for (unsigned c = 0; c < nch; ++c)
                std::memcpy(channels[c], source->channels[c], frames * sizeof(float));
    }

    if (editorOpen) {
        // Turns a time constant of 50 ms into a factor for a whole block: 480 frames at 48000 Hz
        // make 100 blocks a second, so it is exp(-1 / 5), about 0.82, and the display covers 18%
        // of the remaining distance.
        const float r1 = std::exp(-1.0f / (fs / float(frames) * 0.05f));
        float& d = b.displayedGain;
        // Stronger gain changes show at once; otherwise the display glides towards this block's
        // value until it is within 0.0001 of unity.
        if (blockMin <= 1.0f && blockMin < d)
            d = blockMin;
        else if (blockMax > 1.0f && blockMax > d)
            d = blockMax;
        else if (std::fabs(d - 1.0f) > 1e-4f)
            d += ((blockMin <= 1.0f ? blockMin : blockMax) - d) * (1.0f - r1);
        b.displayedGainChanged = true;
        const float r2 = std::exp(-1.0f / (fs / float(frames) * 0.1f));
        for (auto [d2, level] : {std::pair{&b.comp, compLevel}, {&b.lim, limLevel}, {&b.gate, gateLevel}}) {
            // A processor this band does not run has no level: its meter reads silence.
            if (level == nullptr) {
                d2->meterValue = 0.0f;
                continue;
            }
            const float p = *std::max_element(level, level + frames);
            float& v = d2->meterValue;
            // The level meters rise at once and fall with a time constant of 100 ms; very small
            // values are cut to 0 so they do not linger.
            if (v < p)
                v = p;
            else {
                v += (p - v) * (1.0f - r2);
                if (v < 1e-12f)
                    v = 0.0f;
            }
        }
        b.levelMetersChanged = true;
        if (b.detectedLevelsSink != nullptr) {
            static const float kNoLevels[1] = {0.0f};
            b.detectedLevelsSink->setDetectedLevels(frames,
                compLevel ? std::span<const float>(compLevel, frames) : std::span<const float>(kNoLevels, 0),
                gateLevel ? std::span<const float>(gateLevel, frames) : std::span<const float>(kNoLevels, 0));
        }
    }
    // A supplied sidechain counts for this pass alone; unless it is supplied again, the next one
    // copies the band's input.
    for (BandState::Detector* d : detectors)
        d->supplied = false;
    // The scratch memory goes back to the host when this function returns, so the pointer must not
    // outlive it.
    b.publishedGain = nullptr;
}

} // namespace DSP::Dynamics
