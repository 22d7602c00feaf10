/*
 * Allocates, configures and clears the working state of one dynamics band: compressor, limiter and
 * gate detectors, gain curves, lookahead line and meter values. The constructor builds detector
 * filters and curves just for the processors named in the flags, then calls configure for the
 * buffers and coefficients that follow the sample rate. A reset relies on that setup and returns
 * the running state to silence and unity gain while keeping the designs and curves.
 */
#include "dsp/effects/dynamics/BandState.h"

#include "dsp/blocks/BiquadDesign.h"
#include "dsp/effects/dynamics/DynamicsMeteringDelegate.h"

#include <algorithm>
#include <cmath>

namespace DSP::Dynamics {

namespace {
constexpr double kColourFrequencyHz = 3500.0;
constexpr double kColourGainDb = 9.0;
constexpr double kColourQ = 0.2;
constexpr double kPdrAverageSeconds = 0.2;
constexpr double kLevelFollowerSeconds = 0.5;

// Rounds halves up, so 2.5 becomes 3; zero, negative and NaN inputs give 0.
uint32_t roundedFrames(double x) { return x > 0.0 ? uint32_t(x + 0.5) : 0; }
} // namespace

BandState::BandState(unsigned channelCount, uint32_t maxBlock, IIRDesignSet* designSet,
    std::shared_ptr<const ExcitationLookupTable> excitationTable, uint32_t processorFlags, float sampleRate)
    : maxBlockFrames(maxBlock)
    , channels(channelCount)
    , compPresent((processorFlags & kCompressor) != 0)
    , limPresent((processorFlags & kLimiter) != 0)
    , gatePresent((processorFlags & kGate) != 0)
    , excitation(channelCount, std::move(excitationTable), sampleRate)
{
    comp.present = compPresent;
    lim.present = limPresent;
    gate.present = gatePresent;
    const uint32_t maxHalfWidth = roundedFrames(kMaxRmsWindowSeconds * double(sampleRate));
    for (Detector* d : {&comp, &gate, &lim}) {
        if (!d->present)
            continue;
        d->filter = std::make_unique<SidechainFilter>(channels, designSet, sampleRate);
        // Configured once at the longest window, so later window changes stay within its history.
        d->rms.configure(maxHalfWidth, 0.0);
        d->rms.configure(0, 0.0);
    }
    if (compPresent) {
        compCurve.assign(GainCurve::kSize, 1.0f);
        compCurveB.assign(GainCurve::kSize, 1.0f);
    }
    if (limPresent)
        limCurve.assign(GainCurve::kSize, 1.0f);
    if (gatePresent)
        gateCurve.assign(GainCurve::kSize, 1.0f);
    curveScale = GainCurve::kScale;
    configure(channels, sampleRate);
}

BandState::~BandState() = default;

void BandState::configure(unsigned channelCount, float sampleRate)
{
    channels = channelCount;
    // Capacity only; resetLookahead sets the actual size and can then reuse this storage.
    lookahead.reserve(size_t{channels} * roundedFrames(kMaxLookaheadMs * 0.001 * double(sampleRate)));
    // The peak needs its centre below half the sample rate. At 7000 Hz the two are equal, so the
    // colour filter passes the signal through.
    colourDesign = kColourFrequencyHz < 0.5 * double(sampleRate)
        ? BiquadDesign::Peak(sampleRate, kColourFrequencyHz, kColourGainDb, kColourQ)
        : BiquadCoefficients::PassThrough();
    for (Detector* d : {&comp, &gate, &lim}) {
        if (!d->present)
            continue;
        d->colour = std::make_unique<IIRFilter>(2, colourDesign.data(), 1, channels);
        // One block per channel, laid end to end: with 2 channels and 512 frames, channel 1 starts
        // at 512. The assignment may move the storage, so the channel pointers are taken again
        // afterwards.
        d->sidechain.assign(size_t{channels} * maxBlockFrames, 0.0f);
        for (unsigned c = 0; c < channels && c < d->channels.size(); ++c)
            d->channels[c] = d->sidechain.data() + size_t{c} * maxBlockFrames;
        d->supplied = false;
    }
    // Room for one and a half times the longest release, which is 72 frames per millisecond at 48
    // kHz.
    averager.reserve(roundedFrames(0.001 * double(sampleRate) * 1.5 * kMaxReleaseMs));
    blockGainCurve.assign(maxBlockFrames, 1.0f);
    // One-pole coefficient for a 0.2 s time constant, about 0.000104 at 48 kHz. The average uses
    // it both ways, the follower only for its fall.
    const auto c = float(1.0 - std::exp(-1.0 / (kPdrAverageSeconds * double(sampleRate))));
    pdrAverage.initial = 1.0f;
    pdrAverage.coefficient = c;
    pdrAverage.value = 1.0f;
    pdrFollower.initial = 1.0f;
    pdrFollower.rise = 1.0f;
    pdrFollower.fall = c;
    pdrFollower.state = 1.0f;
    levelCoefficient = float(1.0 - std::exp(-1.0 / (kLevelFollowerSeconds * double(sampleRate))));
}

void BandState::resetLookahead(float lookaheadMs, float sampleRate)
{
    // At least one frame is kept, so a lookahead of 0 ms still leaves a non-empty line. At 48 kHz,
    // 5 ms gives 240 frames per channel.
    const uint32_t frames = std::max<uint32_t>(1, roundedFrames(double(lookaheadMs) * double(sampleRate) * 0.001));
    lookahead.assign(size_t{frames} * channels, 0.0f);
    // The new line may be shorter than the old one, so an index kept from before could point past
    // its end.
    lookaheadWrite = 0;
}

void BandState::reset(float lookaheadMs, float sampleRate, uint32_t maxBlock)
{
    for (Enveloper& e : envelopers)
        e.Reset();
    comp.peak = lim.peak = gate.peak = 0.0f;
    excitation.reset();
    for (Detector* d : {&comp, &gate, &lim}) {
        // Cleared ahead of the presence check, so absent detectors also report zero; their filter
        // pointers are null and must not be reached.
        d->meterValue = 0.0f;
        if (!d->present)
            continue;
        d->filter->reset();
        d->rms.reset();
        d->colour->Reset();
    }
    compStage1 = compStage2 = compStage3 = limState = gateState = 1.0f;
    // The changed flags are raised along with the values, so that the cleared readings count as
    // new.
    levelMetersChanged = true;
    displayedGain = 1.0f;
    displayedGainChanged = true;
    heldGain = 1.0f;
    heldGainCounter = 0;
    heldGainChanged = true;
    blockGainCurve.resize(maxBlock, 1.0f);
    // Resizing writes only added elements; the fill also clears gains left from earlier blocks.
    std::fill(blockGainCurve.begin(), blockGainCurve.end(), 1.0f);
    blockGainCurveUpdated = true;
    inLevel = outLevel = 0.0f;
    resetLookahead(lookaheadMs, sampleRate);
    if (!averager.settled())
        averager.reinitialise();
    frameCounter = 0;
    // Ends a gain glide by landing on its target, so the band keeps its requested gain through a
    // reset.
    bandGain.value = bandGain.target;
    bandGain.settled = true;
    if (meteringDelegate)
        meteringDelegate->reset();
    pdrAverage.reset();
    pdrFollower.reset();
}

} // namespace DSP::Dynamics
