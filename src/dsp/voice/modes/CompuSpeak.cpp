/*
 * Imposes a voice on a carrier with one of three linear-prediction analysers, then shapes the
 * result and matches its level to the voice. Process runs a fixed chain on io in place: the
 * current analyser, a high-pass and high shelf per channel, the envelope matcher fed with a
 * delayed copy of the voice, and last the mode fader. SetMode only records a request and starts a
 * change; the function it hands to the fader makes the swap, so the current mode can trail the
 * requested one. The character controls go to all three analysers, so a swap finds them already
 * set.
 */
#include "dsp/voice/modes/CompuSpeak.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/Vector.h"
#include "dsp/framework/DryDelayLine.h"
#include "dsp/voice/modes/EnvelopeMatcher.h"
#include "dsp/voice/modes/LpcAnalyzer.h"
#include "dsp/voice/modes/ScratchBlocks.h"
#include "dsp/voice/modes/StateVariableFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace DSP {

namespace {

using LoomcraftConstants::CompuSpeakMode;

constexpr float kCrossfadeSeconds = 0.1f;
constexpr double kHighPassHz = 60.0;
// Damping is 1/Q: 1 / 0.6 is 5/3.
constexpr double kHighPassDamping = 5.0 / 3.0; // Q 0.6
constexpr double kShelfHz = 1600.0;
constexpr double kShelfDamping = 5.0 / 6.0; // Q 1.2
// ln 10^(9/20) and ln 10^(6/20): the shelf's square-root gain for +18 dB ("math") and +12 dB.
constexpr double kMathShelfLn = 1.0361632918473205;
constexpr double kOtherShelfLn = 0.6907755278982137;
// Array positions, which differ from the enum's values: Math is 0 there and Spell is 1. A mode
// must go through analyserIndex before it indexes anything.
constexpr size_t kSpell = 0, kMath = 1, kRead = 2;

// Values outside the enum fall to the spell model, so the index always fits the arrays of three.
size_t analyserIndex(CompuSpeakMode mode) noexcept
{
    switch (mode) {
    case CompuSpeakMode::Math:
        return kMath;
    case CompuSpeakMode::Read:
        return kRead;
    default:
        return kSpell;
    }
}

CompuSpeak::LpcSettings settingsFor(size_t index) noexcept
{
    return index == kMath ? CompuSpeak::LpcSettings::Math()
                          : (index == kRead ? CompuSpeak::LpcSettings::Read() : CompuSpeak::LpcSettings::Spell());
}

// Times are in seconds. noiseLn is the natural logarithm of the noise level: -0.6907755 gives
// about 0.501 (-6 dB) and -1.1512926 about 0.316 (-10 dB).
struct Tuning {
    float gainSmoothing, glide, coefficientSmoothing, voicingSmoothing;
    double noiseLn;
};
// The rows must keep the order of kSpell, kMath and kRead, because analyserIndex picks them.
constexpr std::array<Tuning, 3> kTunings = {{
    {0.004f, 0.02f, 0.005f, 0.03f, -0.6907755}, // spell
    {0.005f, 0.0f, 0.005f, 0.03f, -0.6907755}, // math
    {0.022f, 0.014f, 0.016f, 0.032f, -1.1512926}, // read
}};

/// The per-model tuning, applied in a fixed order.
void tune(CompuSpeak::LpcAnalyzer& analyzer, size_t index)
{
    const Tuning& t = kTunings[index];
    analyzer.setGainSmoothingTime(t.gainSmoothing);
    analyzer.setUpdatePeriod(0.0f);
    analyzer.setGlideTime(t.glide);
    analyzer.setCoefficientSmoothingTime(t.coefficientSmoothing);
    analyzer.setVoicingSmoothingTime(t.voicingSmoothing);
    analyzer.setNoiseLevel(float(std::exp(t.noiseLn)));
    analyzer.setBitsPosition(1);
    analyzer.setVoicedNoise(0.0f);
    analyzer.setBitsDecay(0.0f);
    analyzer.setFrameHold(0.0f);
    analyzer.setVoicedNoise(0.0f);
}

/// Host samples by which a model's resynthesis follows the voice's level. A frame's analysis shapes the
/// carrier only once the frame is complete, until the next one is; the conversion back adds its latency;
/// and the gain and the coefficients move to each frame's values over their smoothing times.
uint32_t resynthesisLag(const CompuSpeak::LpcAnalyzer& analyser, size_t index, float sampleRate)
{
    const Tuning& t = kTunings[index];
    // The window is counted in samples at the analysis rate, so dividing by that rate gives
    // seconds. For spell the two smoothing times add 0.009 s, or 432 samples at 48 kHz. They come
    // from kTunings, so editing a row there also moves the level match's delay.
    const double seconds = double(analyser.getSettings().windowLength) / double(analyser.getAnalysisRate())
        + double(t.gainSmoothing) + double(t.coefficientSmoothing);
    return analyser.latencyForSettings(analyser.getSettings()) + uint32_t(std::lround(seconds * double(sampleRate)));
}

} // namespace

struct CompuSpeak::Impl {
    // Indexed by analyserIndex, as is matchDelays.
    std::array<std::unique_ptr<LpcAnalyzer>, 3> analysers;
    std::unique_ptr<CrossfadeBypass> modeFader;
    std::unique_ptr<EnvelopeMatcher> envelopeMatcher;
    // The voice as the level match hears it: as far behind as the current model's resynthesis follows it.
    std::unique_ptr<DryDelayLine> matchedVoice;
    std::array<uint32_t, 3> matchDelays{};
    uint32_t maxBlockFrames = 0;
    // currentMode is the model that is running and requestedMode the last one asked for; they
    // differ while a change is pending.
    CompuSpeakMode currentMode = CompuSpeakMode::Spell;
    CompuSpeakMode requestedMode = CompuSpeakMode::Spell;
    Filter::SvfHighPassStage highPass;
    Filter::SvfHighShelfStage highShelf;
};

CompuSpeak::CompuSpeak(uint32_t channels, uint32_t maxBlockFrames, float sampleRate)
    : impl_(std::make_unique<Impl>())
{
    Impl& m = *impl_;
    // At least one channel, because the change function in SetMode reads the rate from the shelf's
    // states[0].
    channels = std::max(channels, 1u);
    for (size_t i = 0; i < m.analysers.size(); ++i)
        m.analysers[i] = std::make_unique<LpcAnalyzer>(channels, maxBlockFrames, settingsFor(i), sampleRate);
    // At 48 kHz this is 4800 samples.
    const auto fade = uint32_t(std::lround(kCrossfadeSeconds * sampleRate));
    m.modeFader = std::make_unique<CrossfadeBypass>();
    m.modeFader->Create(channels, fade, 0, fade);
    EnvelopeMatcher::Create(m.envelopeMatcher, sampleRate);
    m.maxBlockFrames = maxBlockFrames;
    // Measured as it comes, the voice's level would rise at an onset while the resynthesis is still
    // silent, and the ratio would reach the ceiling just as the resynthesis comes in.
    for (size_t i = 0; i < m.analysers.size(); ++i)
        m.matchDelays[i] = resynthesisLag(*m.analysers[i], i, sampleRate);
    // Built for the longest of the three lags, so the delay of whichever model is chosen later
    // fits.
    m.matchedVoice = std::make_unique<DryDelayLine>(*std::max_element(m.matchDelays.begin(), m.matchDelays.end()));
    m.matchedVoice->SetDelay(m.matchDelays[analyserIndex(m.currentMode)]);

    const double piOverRate = std::numbers::pi / double(sampleRate);
    for (auto* stage : {&m.highPass.states, &m.highShelf.states}) {
        stage->resize(channels);
        for (auto& state : *stage) {
            state.piOverSampleRate = piOverRate;
            state.state.Resize(1);
        }
    }
    // The usual tangent prewarping of the corner: at 48 kHz, tan(pi * 60 / 48000) is about 0.0039.
    m.highPass.g = Filter::FastTan(kHighPassHz * piOverRate);
    m.highPass.k = kHighPassDamping;
    // What the change function in SetMode works out for Spell, the starting mode: exp(0.6908 / 2),
    // whose fourth power is about 3.98, or +12 dB.
    m.highShelf.gainRoot = 1.4125375446227544;
    // g contains the gain root, so the two must be updated together.
    m.highShelf.g = Filter::FastTan(kShelfHz * piOverRate) * m.highShelf.gainRoot;
    m.highShelf.k = kShelfDamping;

    for (size_t i = 0; i < m.analysers.size(); ++i)
        tune(*m.analysers[i], i);
}

CompuSpeak::~CompuSpeak() = default;

void CompuSpeak::Process(const MultichannelBufferView<const float>& voice, const MultichannelBufferView<float>& io,
    const MultichannelBufferView<const float>& ioRead, ProcessingMemoryPool& host)
{
    Impl& m = *impl_;
    // Only the current model runs; the other two keep whatever state they last had, which is why a
    // swap resets them.
    m.analysers[analyserIndex(m.currentMode)]->process(voice, io, host);
    // Filter states exist only for the channels given at construction; io channels beyond them
    // pass unfiltered.
    const uint32_t channels = std::min<uint32_t>(io.GetNumChannels(), uint32_t(m.highPass.states.size()));
    // Each channel's states hold one lane.
    for (uint32_t c = 0; c < channels; ++c)
        Filter::ProcessSvfHighPassThenHighShelf(io.GetRecord(c).frames, io.GetChannelPointers()[c],
            m.highPass.states[c].state, m.highPass, m.highShelf.states[c].state, m.highShelf);
    const uint32_t frames = io.GetNumFrames();
    // The voice is read-only and the delay line works in place, so it needs a copy.
    ScratchFloats heard(host, frames, 0, false);
    // A voice shorter than the block is padded with silence: 300 samples in a block of 512 leave
    // 212 zeros. A voice without channels counts as silence.
    const uint32_t given = voice.GetNumChannels() > 0 ? std::min(voice.GetNumFrames(), frames) : 0;
    if (given > 0)
        IPP::Copy32(given, voice.GetChannelPointers()[0], heard.Data());
    if (given < frames)
        IPP::Zero32(frames - given, heard.Data() + given);
    m.matchedVoice->Process(frames, heard.Data());
    float* heardChannels[1] = {heard.Data()};
    // Runs after the filters, so the level they change is part of what is matched. ioRead must
    // view the same channels as io, or the matcher would measure a different signal from the one
    // it corrects.
    EnvelopeMatcher::Process(
        *m.envelopeMatcher, MultichannelBufferView<const float>(1, frames, heardChannels), ioRead, io, host);
    // Last, so that the fade covers the analyser, the filters and the level match alike.
    m.modeFader->Process(io.GetNumFrames(), io.GetChannelPointers());
}

void CompuSpeak::SetMode(LoomcraftConstants::CompuSpeakMode mode)
{
    Impl& m = *impl_;
    // Compares with the request, not the running mode, so repeating a request during a fade does
    // not start it again.
    if (mode == m.requestedMode)
        return;
    m.requestedMode = mode;
    // The function reads requestedMode when it runs, not when it is set. If Math and then Read are
    // asked for before the swap, Read is what it installs.
    m.modeFader->SetChangeFunction([this](CrossfadeBypass* fader) {
        Impl& s = *impl_;
        for (auto& analyser : s.analysers)
            analyser->reset();
        // Comes before the delay and the shelf gain, since both are chosen by currentMode.
        s.currentMode = s.requestedMode;
        s.matchedVoice->SetDelay(s.matchDelays[analyserIndex(s.currentMode)]);
        const double ln = s.currentMode == CompuSpeakMode::Math ? kMathShelfLn : kOtherShelfLn;
        // Math gives exp(1.0362 / 2), about 1.679, whose fourth power is 7.94, or +18 dB; the
        // other two give 1.4125, or +12 dB.
        s.highShelf.gainRoot = std::sqrt(std::exp(ln));
        // Every channel's state was given the same rate, so the first one serves for all.
        s.highShelf.g = Filter::FastTan(kShelfHz * s.highShelf.states[0].piOverSampleRate) * s.highShelf.gainRoot;
        s.highShelf.k = kShelfDamping;
        fader->EndChange();
    });
    // Must follow SetChangeFunction: before the first block the change applies at once, and it
    // needs the function set above.
    m.modeFader->BeginChange();
}

void CompuSpeak::SetBits(float x)
{
    // Maps the control's 0 to 1 onto a decay setting of 0 to 5.
    for (auto& analyser : impl_->analysers)
        analyser->setBitsDecay(5.0f * x);
}

void CompuSpeak::SetBytes(float x)
{
    // An exponential curve from 0 to 0.4 s that leaves most of the travel to short holds: 0.5
    // gives about 0.0072 s.
    const float seconds = float(0.4 * (std::exp(8.0 * double(x)) - 1.0) / (std::exp(8.0) - 1.0));
    for (auto& analyser : impl_->analysers)
        analyser->setFrameHold(seconds);
}

void CompuSpeak::SetBats(float x)
{
    // Squared for finer control near zero: 0.5 gives 0.25.
    for (auto& analyser : impl_->analysers)
        analyser->setBatsAmount(x * x);
}

void CompuSpeak::Reset()
{
    Impl& m = *impl_;
    for (auto& analyser : m.analysers)
        analyser->reset();
    m.modeFader->Reset();
    EnvelopeMatcher::Reset(*m.envelopeMatcher);
    m.matchedVoice->Clear();
    // Only the filter memories are zeroed; the coefficients and the stored rate stay, and SetMode
    // needs that rate later.
    for (auto& state : m.highPass.states)
        state.state.Zero();
    for (auto& state : m.highShelf.states)
        state.state.Zero();
}

uint32_t CompuSpeak::LatencyForMode(LoomcraftConstants::CompuSpeakMode mode) const
{
    // The latency is worked out from the settings passed in, so the first analyser can answer for
    // each mode.
    return impl_->analysers[0]->latencyForSettings(settingsFor(analyserIndex(mode)));
}

uint32_t CompuSpeak::MaxLatency() const
{
    return std::max({LatencyForMode(CompuSpeakMode::Spell), LatencyForMode(CompuSpeakMode::Math),
        LatencyForMode(CompuSpeakMode::Read)});
}

uint32_t CompuSpeak::GetScratchSize() const
{
    // The delayed voice is taken once the analyser has given its scratch back.
    uint32_t bytes
        = EnvelopeMatcher::GetScratchSize(impl_->maxBlockFrames) + ScratchRuns::RunBytes(impl_->maxBlockFrames);
    // The matcher and the delayed voice hold scratch at the same time, so their sizes add up; an
    // analyser runs before them, so the larger need decides. All three count, because the mode can
    // change between blocks.
    for (const auto& analyser : impl_->analysers)
        bytes = std::max(bytes, analyser->getScratchSize());
    return bytes;
}

LoomcraftConstants::CompuSpeakMode CompuSpeak::GetCurrentMode() const noexcept { return impl_->currentMode; }
LoomcraftConstants::CompuSpeakMode CompuSpeak::GetRequestedMode() const noexcept { return impl_->requestedMode; }
double CompuSpeak::GetShelfGainRoot() const noexcept { return impl_->highShelf.gainRoot; }

const CompuSpeak::LpcAnalyzer& CompuSpeak::GetAnalyzer(LoomcraftConstants::CompuSpeakMode mode) const noexcept
{
    // Returns the mode's analyser whether or not it is running. The reference is valid as long as
    // this object lives.
    return *impl_->analysers[analyserIndex(mode)];
}

} // namespace DSP
