#include "dsp/voice/modes/SynthBank.h"

#include "base/TargetClones.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/voice/Wavetable.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace DSP {

namespace {

constexpr float kSilent = 1e-6f;
constexpr int kTableRecheckSamples = 100;
constexpr uint32_t kNoiseSeed = 12345;
constexpr float kCrushMinHz = 50.0f;
constexpr float kCrushMaxHz = 7999.0f;
// Oscillators 2 and 3 each sit 0.85 of the detune below the one before.
constexpr float kDetuneStep = -0.85f;

// Cheap exp and log on the float bit pattern: plenty for pitch modulation.
constexpr float kBitsPerNat = 12102203.0f;
constexpr float kBitsOfOne = 1065292800.0f;

inline float fastExp(float y) noexcept
{
    const float bits = y * kBitsPerNat + kBitsOfOne;
    return std::bit_cast<float>(static_cast<int32_t>(std::clamp(bits, 0.0f, 2139095039.0f)));
}

/// Brings a phase that has passed 1 back into (0, 1]; true when it wrapped. A phase more than a cycle
/// ahead only comes from a broken pitch signal, and an infinite one would never come back by steps.
inline bool wrapPhase(float& phase) noexcept
{
    if (!(phase > 1.0f))
        return false;
    phase -= 1.0f;
    if (phase > 1.0f)
        phase = std::isfinite(phase) ? phase - std::ceil(phase - 1.0f) : 0.0f;
    return true;
}

inline float fastLog(float x) noexcept
{
    return (static_cast<float>(std::bit_cast<int32_t>(x)) - kBitsOfOne) / kBitsPerNat;
}

} // namespace

WavetableSet MakeWavetableSet(const Instrument::WavetableManager::HarmonicsMap& family, float upperHz)
{
    WavetableSet result;
    if (family.empty())
        return result;
    const auto richest = family.rbegin();
    const float nyquist = 0.5f * richest->second->sampleRate();
    const float upper = upperHz > 0.0f ? upperHz : nyquist;
    const float aliasLimit = upper < nyquist ? 2.0f * nyquist - upper : nyquist;
    result[0.0f] = richest->second;
    for (auto previous = richest, it = std::next(richest); it != family.rend(); previous = it, ++it) {
        const float key
            = std::min(upper / static_cast<float>(it->first + 1), aliasLimit / static_cast<float>(previous->first));
        result[key] = it->second;
    }
    return result;
}

const Instrument::Wavetable* FindWavetable(const WavetableSet& set, float frequencyHz) noexcept
{
    if (set.empty())
        return nullptr;
    auto it = set.lower_bound(frequencyHz);
    if (it == set.begin())
        return it->second.get();
    return std::prev(it)->second.get();
}

void WavetableOscillator::SetSet(std::shared_ptr<const WavetableSet> set) noexcept
{
    set_ = std::move(set);
    phase_ = 0.0f;
    current_ = nullptr;
}

void WavetableOscillator::Reset() noexcept
{
    phase_ = 0.0f;
    current_ = nullptr;
}

void WavetableOscillator::Render(float* sum, uint32_t frames, const float* frequency, const float* amplitude,
    const float* lfo, const float* level, float ratio, const SynthBankSettings::Oscillator& s) noexcept
{
    if (s.gain < kSilent || !set_ || set_->empty() || frames == 0)
        return;
    const WavetableSet& set = *set_;
    // The table follows the voice frequency, not the octave-shifted one.
    if (!current_)
        current_ = FindWavetable(set, frequency[0]);
    const Instrument::Wavetable* pending = FindWavetable(set, frequency[0]);
    int countdown = kTableRecheckSamples;
    const float step = samplePeriod_ * std::exp2(s.octave) * ratio;
    // Settings, phase and table live in locals for the block: the sum's stores could otherwise alias
    // them, and every frame would reload the settings and wait on the phase going through memory.
    const float gain = s.gain;
    const float pitchLfoAmount = s.pitchLfoAmount;
    const float waveshapeFollow = s.waveshapeFollow;
    const float waveshapeLfoAmount = s.waveshapeLfoAmount;
    const float waveshape = s.waveshape;
    const Instrument::Wavetable* current = current_;
    float phase = phase_;
    double tableLength = current->length();
    // A voice that is silent all block (an idle one) reads no table value: its phase and its choice of
    // table move on exactly as below, without the morph that only a read would use.
    if (!std::any_of(amplitude, amplitude + frames, [](float a) { return a > kSilent; })) {
        for (uint32_t k = 0; k < frames; ++k) {
            float f = frequency[k];
            if (pitchLfoAmount > 0.0f)
                f = fastExp(fastLog(frequency[k]) + pitchLfoAmount * (2.0f * lfo[k] - 1.0f));
            if (countdown > 0) {
                --countdown;
            } else {
                pending = FindWavetable(set, frequency[k]);
                countdown = kTableRecheckSamples;
            }
            phase += step * f;
            if (wrapPhase(phase))
                current = pending;
        }
        phase_ = phase;
        current_ = current;
        return;
    }
    // The phases run first and the heard reads gather up, so that the interpolator takes them together
    // (two at a time where the processor allows); a read's taps and sums are those of a single read.
    constexpr uint32_t kGathered = 64;
    double positions[kGathered];
    const float* starts[kGathered];
    uint32_t framesOf[kGathered];
    float values[kGathered];
    uint32_t gathered = 0;
    const Instrument::Wavetable* gatheredTable = current;
    Instrument::Wavetable::ShapeIndex shapes = current->shapeIndex(0);
    auto flush = [&] {
        gatheredTable->interpolator()->InterpolateEach(starts, gatheredTable->length(), positions, gathered, values);
        for (uint32_t i = 0; i < gathered; ++i)
            sum[framesOf[i]] += amplitude[framesOf[i]] * gain * values[i];
        gathered = 0;
    };
    for (uint32_t k = 0; k < frames; ++k) {
        float f = frequency[k];
        if (pitchLfoAmount > 0.0f)
            f = fastExp(fastLog(frequency[k]) + pitchLfoAmount * (2.0f * lfo[k] - 1.0f));
        const float morph = std::clamp(level[k] * waveshapeFollow + lfo[k] * waveshapeLfoAmount + waveshape, 0.0f, 1.0f);
        if (countdown > 0) {
            --countdown;
        } else {
            pending = FindWavetable(set, frequency[k]);
            countdown = kTableRecheckSamples;
        }
        phase += step * f;
        if (wrapPhase(phase) && current != pending) {
            current = pending;
            tableLength = current->length();
            shapes = current->shapeIndex(0);
        }
        if (!(f > kSilent && amplitude[k] > kSilent))
            continue;
        const double position = static_cast<double>(phase) * tableLength;
        const float* start = shapes.start(position, static_cast<double>(morph));
        if (!start) {
            sum[k] += amplitude[k] * gain * 0.0f;
            continue;
        }
        if (current != gatheredTable || gathered == kGathered) {
            if (gathered > 0)
                flush();
            gatheredTable = current;
        }
        positions[gathered] = position;
        starts[gathered] = start;
        framesOf[gathered] = k;
        ++gathered;
    }
    if (gathered > 0)
        flush();
    phase_ = phase;
    current_ = current;
}

NoiseOscillator::NoiseOscillator(float sampleRate)
    : samplePeriod_(1.0f / sampleRate)
    , generator_(std::make_shared<NoiseGenerator>(NoiseGenerator::Type::Gaussian, kNoiseSeed))
{
    heldValue_ = generator_->Next();
}

NoiseOscillator::~NoiseOscillator() = default;
NoiseOscillator::NoiseOscillator(NoiseOscillator&&) noexcept = default;
NoiseOscillator& NoiseOscillator::operator=(NoiseOscillator&&) noexcept = default;

void NoiseOscillator::Reset() noexcept
{
    phase_ = 0.0f;
    generator_->Reset();
}

void NoiseOscillator::Render(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    if (settings.noiseMode != static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush)) {
        generator_->Generate(frames, out);
        return;
    }
    float crush = settings.noiseCrushFrequencyHz;
    const float amount = settings.noiseLfoAmount;
    const float follow = settings.noiseVoiceFollow;
    // The LFO's values are finite and never negative, so with no LFO amount its term is a zero that
    // leaves the (positive) base rate as it is: the logarithm is then skipped.
    const bool lfoMoves = amount != 0.0f;
    for (uint32_t k = 0; k < frames; ++k) {
        const float g = lfoMoves ? std::log(1.0f + 1.7182819f * lfo[k]) : 0.0f;
        const float base = follow < kSilent ? crush : crush * std::pow(frequency[k] / 440.0f, follow);
        phase_ += ((50.0f + 7950.0f * g) * amount + base) * 2.0f * samplePeriod_;
        if (wrapPhase(phase_))
            heldValue_ = generator_->Next();
        out[k] = heldValue_;
        crush = std::clamp(crush, kCrushMinHz, kCrushMaxHz);
    }
}

SynthBankVoice::SynthBankVoice(float sampleRate)
    : noise_(sampleRate)
    , lfo_(sampleRate)
{
    oscillators_.assign(3, WavetableOscillator(sampleRate));
}

void SynthBankVoice::Reset() noexcept
{
    for (WavetableOscillator& oscillator : oscillators_)
        oscillator.Reset();
    noise_.Reset();
    lfo_.Reset();
}

void SynthBankVoice::SetTables(const std::array<std::shared_ptr<const WavetableSet>, 3>& sets,
    const std::shared_ptr<Instrument::Wavetable>& lfoTable) noexcept
{
    for (size_t i = 0; i < oscillators_.size(); ++i)
        oscillators_[i].SetSet(sets[i]);
    lfo_.SetWavetable(lfoTable);
}

bool SynthBankVoice::lfoHeard(uint32_t frames, const float* amplitude, const SynthBankSettings& settings) noexcept
{
    // The LFO reaches the sound through an oscillator's pitch, an audible oscillator's waveshape morph
    // or the crushed noise's rate, each scaled by its amount. Its values are finite and never negative,
    // so at an amount of zero every one of them gives the same product as the zeros put in its place.
    // A silent voice reads the LFO only where it steers a phase: its table values are never heard.
    const bool audible = std::any_of(amplitude, amplitude + frames, [](float a) { return a > kSilent; });
    for (const SynthBankSettings::Oscillator& s : settings.oscillators) {
        if (s.gain < kSilent)
            continue;
        if (s.pitchLfoAmount > 0.0f || (audible && s.waveshapeLfoAmount != 0.0f))
            return true;
    }
    return settings.noiseGain > kSilent
        && settings.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush)
        && settings.noiseLfoAmount != 0.0f;
}

TESSALY_AVX2_CLONES void SynthBankVoice::Render(float* output, uint32_t frames, const float* frequency, const float* amplitude,
    const float* level, const SynthBankSettings& settings, ProcessingMemoryPool& pool)
{
    ScratchFloats sumBlock(pool, frames);
    ScratchFloats lfoBlock(pool, frames);
    float* sum = sumBlock.Data();
    float* lfo = lfoBlock.Data();
    if (settings.lfoEnabled) {
        if (lfoHeard(frames, amplitude, settings)) {
            lfo_.Render(lfo, frames, settings.lfoMode, settings.lfoFrequencyHz);
        } else {
            lfo_.Advance(lfo, frames, settings.lfoMode, settings.lfoFrequencyHz);
            std::fill(lfo, lfo + frames, 0.0f);
        }
    }

    const float d = settings.detuneCents;
    const float r1 = std::exp2(d / 1200.0f);
    const float r2 = r1 * std::exp2(kDetuneStep * d / 1200.0f);
    const float r3 = r2 * std::exp2(kDetuneStep * d / 1200.0f);
    const float ratios[3] = {r1, r2, r3};
    for (size_t i = 0; i < oscillators_.size(); ++i)
        oscillators_[i].Render(sum, frames, frequency, amplitude, lfo, level, ratios[i], settings.oscillators[i]);
    for (uint32_t k = 0; k < frames; ++k)
        output[k] += sum[k];

    if (settings.noiseGain > kSilent) {
        noise_.Render(sum, frames, lfo, frequency, settings);
        for (uint32_t k = 0; k < frames; ++k)
            output[k] += sum[k] * amplitude[k] * settings.noiseGain;
    }
}

SynthBank::SynthBank(uint32_t voices, float sampleRate)
    : tableCrossfader_(std::make_unique<CrossfadeBypass>())
{
    voices_.reserve(voices);
    for (uint32_t i = 0; i < voices; ++i)
        voices_.emplace_back(sampleRate);
    const auto fade = static_cast<uint32_t>(std::lround(0.1 * sampleRate));
    tableCrossfader_->Create(1, fade, 0, fade);
}

SynthBank::~SynthBank() = default;

void SynthBank::Reset()
{
    for (SynthBankVoice& voice : voices_)
        voice.Reset();
    tableCrossfader_->Reset();
}

void SynthBank::Render(float* output, uint32_t frames, const MultichannelBufferView<float>& frequency,
    const MultichannelBufferView<float>& amplitude, const float* level, ProcessingMemoryPool& pool)
{
    std::fill(output, output + frames, 0.0f);
    const uint32_t voices
        = std::min({static_cast<uint32_t>(voices_.size()), frequency.GetNumChannels(), amplitude.GetNumChannels()});
    for (uint32_t i = 0; i < voices; ++i)
        voices_[i].Render(output, frames, frequency.GetChannel(i), amplitude.GetChannel(i), level, settings_, pool);
    float* channels[1] = {output};
    tableCrossfader_->Process(frames, channels);
}

void SynthBank::SetOscillatorSet(uint32_t index, std::shared_ptr<const WavetableSet>& set) noexcept
{
    if (index >= oscillatorSets_.size())
        return;
    oscillatorSets_[index].swap(set);
    handOutTables();
}

void SynthBank::SetLfoTable(std::shared_ptr<Instrument::Wavetable>& table) noexcept
{
    lfoTable_.swap(table);
    handOutTables();
}

void SynthBank::handOutTables() noexcept
{
    for (SynthBankVoice& voice : voices_)
        voice.SetTables(oscillatorSets_, lfoTable_);
}

} // namespace DSP
