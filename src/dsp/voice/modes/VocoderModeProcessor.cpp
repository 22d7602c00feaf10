/*
 * Turns the mode number and three parameters into band bank settings, and takes each block from
 * carrier to bus. A variant's fixed record and the live parameters meet in applyRecord, which
 * writes the record and then sends the parameters again. SetMode only asks for a change; the new
 * record is written inside the crossfader's change function. Process gathers the carrier in one
 * work block, unless a sidechain can be read where it lies, lets the bank, matcher and crossfader
 * work on that block, and adds it to the bus last.
 */
#include "dsp/voice/modes/VocoderModeProcessor.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/voice/modes/EnvelopeMatcher.h"
#include "dsp/voice/modes/ScratchBlocks.h"
#include "dsp/voice/modes/VocoderBandBank.h"
#include "dsp/voice/modes/VocoderSpectralFrontEnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace DSP {

namespace {

constexpr uint32_t kBands = VocoderModeProcessor::kBands;

/// The fixed settings of one vocoder variant.
struct VariantRecord {
    uint32_t activeBands;
    float envelopeCurve;
    float sibilanceHz;
    // Decibels at parameter 2 = 0 and, in the next field, at 100; values between are linear in dB.
    float sibilanceDbAtZero;
    float sibilanceDbAtFull;
    float outputDb;
    float secondCarrierQFactor;
    float firstCarrierQFactor;
    std::array<float, kBands> frequencies;
    std::array<float, kBands> qs;
    std::array<float, kBands> gainsDbAtFull;
};

// Indexed by mode number, so the order has to follow the Variant enum.
constexpr std::array<VariantRecord, 3> kVariants = {{
    // smooth
    {8, 0.0f, 8000.0f, -8.0f, 12.0f, 0.0f, 1.0f, 0.5f,
        {100, 220, 500, 800, 1000, 2000, 3000, 5000, 8000, 8000, 8000, 8000, 8000, 8000, 8000},
        {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {12, 12, 4, 10, 10, 10.5f, 12, 12, 5, 5, 5, 5, 5, 5, 5}},
    // vintage
    {10, 0.0f, 6000.0f, 6.0f, 10.0f, -6.0f, 0.5f, 0.5f,
        {150, 220, 350, 500, 750, 1100, 1600, 2200, 3600, 5000, 8000, 8000, 8000, 8000, 8000},
        {12, 10, 7, 7, 5, 6, 9, 11, 10, 12, 5, 5, 5, 5, 5}, {10, 10, 4, -4, -2, -2, 7, 12, 12, 12, 12, 5, 5, 5, 5}},
    // hard: the sibilance stays at -50 dB, which switches it off
    {10, 0.0f, 20000.0f, -50.0f, -50.0f, 0.0f, 0.35f, 0.3f,
        {90, 180, 240, 300, 500, 800, 1000, 1400, 2000, 3800, 5000, 6800, 8000, 8000, 8000},
        {12, 9, 12, 5, 6, 9, 14, 12, 13, 13, 12, 12, 5, 5, 5}, {12, 10, 4, 4, 7, 5, 3, 7, 7.5f, 6.5f, 12, 10, 5, 5, 5}},
}};

constexpr float kDefaultSibilanceHz = 8000.0f;
constexpr double kFadeSeconds = 0.1;

const VariantRecord& RecordFor(uint32_t mode) noexcept
{
    // A mode past the table reads the last record: 7 becomes index 2.
    return kVariants[std::min<uint32_t>(mode, static_cast<uint32_t>(kVariants.size() - 1))];
}

} // namespace

VocoderModeProcessor::VocoderModeProcessor(
    ElementHost& host, uint32_t voices, uint32_t channels, uint32_t maxBlock, float sampleRate)
    : channels_(channels)
    , maxBlock_(maxBlock)
{
    carrier_.Init(voices, channels, sampleRate, maxBlock);
    frontEnd_ = std::make_unique<VocoderSpectralFrontEnd>(host, channels, maxBlock, sampleRate);
    // Built with all 15 bands whatever the variant, so a later change only moves the active count.
    VocoderBandBank::Create(bands_, host, channels, maxBlock, kBands, sampleRate);
    EnvelopeMatcher::Create(matcher_, sampleRate);
    const auto fade = static_cast<uint32_t>(std::lround(kFadeSeconds * sampleRate));
    modeCrossfader_ = std::make_unique<CrossfadeBypass>();
    modeCrossfader_->Create(channels, fade, 0, fade);
    bands_->SetSibilanceFrequency(kDefaultSibilanceHz);
    bands_->SetSynthesisSpread(1.0f);
    // The variant the mode parameter starts on must also be the one heard, or a saved state that
    // never touched the parameter would reload with the bank's neutral defaults.
    applyRecord(currentMode_);
}

VocoderModeProcessor::~VocoderModeProcessor()
{
    // The crossfader goes first because its change function captures this object and writes to the
    // bank.
    modeCrossfader_.reset();
    EnvelopeMatcher::Destroy(matcher_);
    VocoderBandBank::Destroy(bands_);
    frontEnd_.reset();
}

void VocoderModeProcessor::Reset()
{
    carrier_.Reset();
    clearHistory();
}

void VocoderModeProcessor::clearHistory()
{
    frontEnd_->Reset();
    bands_->Reset();
    EnvelopeMatcher::Reset(*matcher_);
    modeCrossfader_->Reset();
}

void VocoderModeProcessor::SetMode(uint32_t mode)
{
    // Compared with the requested mode, not the current one, so repeating a request that is still
    // pending does not begin another change.
    if (mode == requestedMode_)
        return;
    requestedMode_ = mode;
    modeCrossfader_->SetChangeFunction([this](CrossfadeBypass* fader) {
        // Has to precede applyRecord, which ends up in applyParam2, and that picks its record by
        // currentMode_; the other way round, the new bands would get the old variant's gains.
        // Reading requestedMode_ here, not a captured value, lets the latest request win.
        currentMode_ = requestedMode_;
        applyRecord(currentMode_);
        fader->EndChange();
    });
    modeCrossfader_->BeginChange();
}

void VocoderModeProcessor::applyRecord(uint32_t mode)
{
    const VariantRecord& r = RecordFor(mode);
    VocoderBandBank& b = *bands_;
    b.SetBandCount(r.activeBands);
    b.SetEnvelopeCurve(r.envelopeCurve);
    b.SetSibilanceFrequency(r.sibilanceHz);
    b.SetOutputGain(r.outputDb);
    b.SetLastBandHighPass(
        mode == static_cast<uint32_t>(Variant::Smooth) || mode == static_cast<uint32_t>(Variant::Hard));
    b.SetSecondCarrierQFactor(r.secondCarrierQFactor);
    b.SetFirstCarrierQFactor(r.firstCarrierQFactor);
    // Writes all 15 bands, active or not, so none keeps a frequency or Q from the previous
    // variant.
    for (uint32_t i = 0; i < kBands; ++i) {
        b.SetBandFrequency(i, r.frequencies[i]);
        b.SetBandQ(i, r.qs[i]);
    }
    // Sibilance and band gains are scaled from the record, so they must be worked out again after
    // it changes. In the constructor this is also what first gives the bank the parameters'
    // starting values.
    SetParam1(param1_);
    SetParam2(param2_);
    SetParam3(param3_);
}

// Linear in octaves: -100 gives 0.5, 0 gives 2^0 = 1, 50 gives about 1.41 and 100 gives 2. The
// clamp holds parameters outside the range to those ends.
float VocoderModeProcessor::FrequencyRatioFor(float param1) noexcept
{
    const double lo = std::log2(0.5);
    const double hi = std::log2(2.0);
    const double ratio = std::exp2(lo + (hi - lo) * (param1 + 100.0) / 200.0);
    return static_cast<float>(std::clamp(ratio, 0.5, 2.0));
}

// Exponential below 50 for fine control of slow speeds, linear from there on. 0 gives 10, 25 about
// 33, and both pieces meet at 800 for 50; 100 gives 1600.
float VocoderModeProcessor::EnvelopeSpeedFor(float param3) noexcept
{
    const double v = param3 / 100.0;
    if (v < 0.5)
        return static_cast<float>(10.0 + 790.0 * (std::exp(14.0 * v) - 1.0) / (std::exp(7.0) - 1.0));
    return static_cast<float>(800.0 + 800.0 * 2.0 * (v - 0.5));
}

void VocoderModeProcessor::SetParam1(float value)
{
    param1_ = value;
    bands_->SetFrequencyRatio(FrequencyRatioFor(value));
}

void VocoderModeProcessor::SetParam2(float value)
{
    param2_ = value;
    applyParam2();
}

void VocoderModeProcessor::applyParam2() noexcept
{
    // Uses the variant now applied, not one still waiting for its fade. Smooth at 50 gives
    // sibilance -8 + 20 * 0.5 = 2 dB and a first band of 12 * 0.5 = 6 dB; at 0 the bands all sit
    // at 0 dB.
    const VariantRecord& r = RecordFor(currentMode_);
    const float v = param2_ / 100.0f;
    bands_->SetSibilanceGain(r.sibilanceDbAtZero + (r.sibilanceDbAtFull - r.sibilanceDbAtZero) * v);
    for (uint32_t i = 0; i < kBands; ++i)
        bands_->SetBandGain(i, r.gainsDbAtFull[i] * v);
}

void VocoderModeProcessor::SetParam3(float value)
{
    param3_ = value;
    bands_->SetEnvelopeSpeed(EnvelopeSpeedFor(value));
}

uint32_t VocoderModeProcessor::GetLatency() const noexcept { return frontEnd_->GetLatency(); }

uint32_t VocoderModeProcessor::GetScratchSize() const noexcept
{
    // The bank and the matcher run one after the other, so the largest figure covers both; the
    // carrier stage's is added on top because its work block stays in use meanwhile.
    const uint32_t largest
        = std::max({frontEnd_->GetScratchSize(), bands_->GetScratchSize(), EnvelopeMatcher::GetScratchSize(maxBlock_)});
    return largest + carrier_.GetScratchSize(maxBlock_);
}

void VocoderModeProcessor::Process(const MultichannelBufferView<float>& bus, ModeVoiceBlock& block,
    const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames, const float* voice,
    uint32_t voiceFrames, const MultichannelBufferView<const float>* sidechain, ProcessingMemoryPool& pool,
    uint16_t flags)
{
    if (carrier_.SkipsBlock())
        return;
    // The filters and envelopes still hold the sound from before the rest, which would otherwise
    // leak into the new one.
    if (carrier_.ResumesFromRest())
        clearHistory();
    const uint32_t frames = bus.GetNumFrames();
    const uint32_t channels = channels_;
    // Cleared only for a sidechain, which may be mixed down into it or, in kazoo mode, leave it
    // untouched: the synthesizer overwrites the first channel and the others are copies of it.
    ModeWorkBlock k(carrier_, pool, channels, frames, sidechain != nullptr);
    const MultichannelBufferView<float>& kView = k.View();
    const MultichannelBufferView<const float>& kRead = k.ConstView();
    const MultichannelBufferView<const float>* carrierView = &kRead;
    // With equal channel counts the sidechain is read in place and the work block serves only as
    // output; any other count is mixed down into the work block first.
    if (sidechain && sidechain->GetNumChannels() == channels) {
        carrierView = sidechain;
    } else if (sidechain) {
        ModeCarrierStage::MixDownSidechain(*sidechain, kView);
    } else if (channels > 0) {
        carrier_.RenderCarrier(
            k.Channel(0), frames, block, flags, levelReference, levelFrames, singer, singerFrames, pool);
        for (uint32_t c = 1; c < channels; ++c)
            std::memcpy(k.Channel(c), k.Channel(0), sizeof(float) * frames);
    }

    const MultichannelBufferView<const float>& voiceView
        = carrier_.OneChannelView(voice, std::min(voiceFrames, frames));
    // Kazoo mode passes the carrier on without the voice imposed on it. A sidechain read in place
    // never reaches the work block, so it adds nothing here.
    if ((flags & ModeSynthFlags::kKazoo) == 0) {
        bands_->Process(kView, voiceView, *carrierView);
        EnvelopeMatcher::Process(*matcher_, voiceView, kRead, kView, pool);
        modeCrossfader_->Process(frames, k.Channels());
    }
    // Replaces the result only after the vocoder path has run, so outside kazoo mode its filters
    // and fade keep moving while the voice is soloed.
    if ((flags & ModeSynthFlags::kSoloAnalysis) != 0)
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(k.Channel(c), voice, sizeof(float) * std::min(voiceFrames, frames));

    // Runs on every path, kazoo and solo included, so they all pass through the same output stage.
    carrier_.GetModeUtility().Process(kView, pool);
    // Bus channels beyond the mode's own are left as they were, and mode channels the bus lacks
    // are dropped.
    for (uint32_t c = 0; c < std::min(channels, bus.GetNumChannels()); ++c) {
        float* out = bus.GetChannel(c);
        const float* in = k.Channel(c);
        for (uint32_t i = 0; i < frames; ++i)
            out[i] += in[i];
    }
}

} // namespace DSP
