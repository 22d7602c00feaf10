#include "dsp/voice/modes/SynthBank.h"

#include "base/TargetClones.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/voice/Wavetable.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/NoiseOscillatorInline.h"
#include "dsp/voice/modes/OscillatorMath.h"
#include "dsp/voice/modes/SynthKernels.h"
#include "dsp/voice/modes/WavetableOscillatorInline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace DSP {

using namespace SynthKernels;

namespace {

// Oscillators 2 and 3 each sit 0.85 of the detune below the one before.
constexpr float kDetuneStep = -0.85f;

} // namespace

SynthBankVoice::SynthBankVoice(float sampleRate)
    : oscillators_{WavetableOscillator(sampleRate), WavetableOscillator(sampleRate), WavetableOscillator(sampleRate)}
    , lfo_(sampleRate)
    , noise_(sampleRate)
{
}

void SynthBankVoice::Reset() noexcept
{
    // Every state a rest would move on starts again from here.
    restFrames_ = 0;
    for (WavetableOscillator& oscillator : oscillators_)
        oscillator.Reset();
    noise_.Reset();
    lfo_.Reset();
}

void SynthBankVoice::SetTables(const std::array<std::shared_ptr<const WavetableSet>, 3>& sets,
    const std::shared_ptr<Instrument::Wavetable>& lfoTable) noexcept
{
    // The rest's frames moved on the tables it was counted with.
    flushRest();
    for (size_t i = 0; i < oscillators_.size(); ++i)
        oscillators_[i].SetSet(sets[i]);
    lfo_.SetWavetable(lfoTable);
}

SynthBankVoice::LfoReach SynthBankVoice::reachOf(const SynthBankSettings& settings) noexcept
{
    // The LFO reaches the sound through an oscillator's pitch, an audible oscillator's waveshape morph
    // or the crushed noise's rate, each scaled by its amount. Its values are finite and never negative,
    // so at an amount of zero every one of them gives the same product as the zeros put in its place.
    // A silent voice reads the LFO only where it steers a phase: its table values are never heard.
    LfoReach reach{false, false};
    for (const SynthBankSettings::Oscillator& s : settings.oscillators) {
        if (s.gain < kSilent)
            continue;
        if (s.pitchLfoAmount > 0.0f)
            return {true, true};
        reach.audible |= s.waveshapeLfoAmount != 0.0f;
    }
    if (settings.noiseGain > kSilent && settings.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush)
        && settings.noiseLfoAmount != 0.0f)
        return {true, true};
    return reach;
}

void SynthBankVoice::Render(float* output, uint32_t frames, const float* frequency, const float* amplitude,
    const float* level, const SynthBankSettings& settings, Scratch& scratch)
{
    Render(output, frames, frequency, amplitude, level, settings, ReachOf(settings), scratch);
}

TESSALY_AVX2_CLONES void SynthBankVoice::Render(float* output, uint32_t frames, const float* frequency,
    const float* amplitude, const float* level, const SynthBankSettings& settings, const LfoReach& reach,
    Scratch& scratch)
{
    // Only the bank sees its settings change between blocks: a voice rendered on its own keeps no rest.
    render(output, frames, frequency, amplitude, level, settings, reach, scratch);
    flushRest();
}

[[gnu::always_inline]] inline void SynthBankVoice::updateRatios(float d) noexcept
{
    // The ratios follow the detune alone: they are worked out again only when it moves.
    if (!ratiosValid_ || std::bit_cast<uint32_t>(d) != std::bit_cast<uint32_t>(ratiosDetune_)) {
        const float r1 = std::exp2(d / 1200.0f);
        const float r2 = r1 * std::exp2(kDetuneStep * d / 1200.0f);
        const float r3 = r2 * std::exp2(kDetuneStep * d / 1200.0f);
        ratios_ = {r1, r2, r3};
        ratiosDetune_ = d;
        ratiosValid_ = true;
    }
}

bool SynthBankVoice::beginRest(const SynthBankSettings& settings, const LfoReach& reach) noexcept
{
    // Only fixed steps move: the LFO off or a table LFO that reaches no silent voice, and no
    // oscillator whose pitch it would steer.
    if (settings.lfoEnabled && (settings.lfoMode != static_cast<uint32_t>(SynthLFO::Mode::Wavetable) || reach.silent))
        return false;
    for (const SynthBankSettings::Oscillator& s : settings.oscillators)
        if (!(s.gain < kSilent) && s.pitchLfoAmount > 0.0f)
            return false;
    updateRatios(settings.detuneCents);
    restOscillators_ = 0;
    for (uint32_t i = 0; i < oscillators_.size(); ++i) {
        const SynthBankSettings::Oscillator& s = settings.oscillators[i];
        if (s.gain < kSilent)
            continue;
        restOscillators_ |= 1u << i;
        restSteps_[i] = oscillators_[i].stepFor(s.octave, ratios_[i]);
    }
    restLfo_ = settings.lfoEnabled;
    restLfoHz_ = settings.lfoFrequencyHz;
    restBlocks_ = 0;
    return true;
}

void SynthBankVoice::addBlockToRest(float frequencyHz, uint32_t frames) noexcept
{
    if (restBlocks_ != 0 && std::bit_cast<uint32_t>(frequencyHz) == std::bit_cast<uint32_t>(restHz_[restBlocks_ - 1])) {
        restLengths_[restBlocks_ - 1] += frames;
    } else {
        if (restBlocks_ == kRestBlocks)
            catchUpRest();
        restHz_[restBlocks_] = frequencyHz;
        restLengths_[restBlocks_] = frames;
        ++restBlocks_;
    }
    restFrames_ += frames;
    if (restFrames_ >= kRestFrames)
        catchUpRest();
}

void SynthBankVoice::catchUpRest() noexcept
{
    // What the rest noted stays valid for the next one under the same settings.
    for (uint32_t i = 0; i < oscillators_.size(); ++i)
        if ((restOscillators_ >> i) & 1u)
            oscillators_[i].advanceSteady(restLengths_.data(), restHz_.data(), restBlocks_, restSteps_[i]);
    if (restLfo_)
        lfo_.Advance(nullptr, restFrames_, static_cast<uint32_t>(SynthLFO::Mode::Wavetable), restLfoHz_);
    restFrames_ = 0;
    restBlocks_ = 0;
}

[[gnu::always_inline]] inline void SynthBankVoice::render(float* output, uint32_t frames, const float* frequency,
    const float* amplitude, const float* level, const SynthBankSettings& settings, const LfoReach& reach,
    Scratch& scratch, bool silent) noexcept
{
    // One pass, eight frames a step, tells whether any frame is above silence and whether any is off
    // zero at all (its bits but the sign); the lanes are folded a half at a time and read as sign bits.
    // An amplitude known to be +0 throughout has neither, and is left unread.
    Ints8 above{}, bits{};
    uint32_t k = silent ? frames : 0;
    for (; k + 8 <= frames; k += 8) {
        Floats8 a;
        LoadVector(a, amplitude + k);
        above |= a > kSilent;
        bits |= reinterpret_cast<Ints8>(a) & 0x7fffffff;
    }
    Ints4 aboveLow, aboveHigh, bitsLow, bitsHigh;
    std::memcpy(&aboveLow, &above, sizeof(aboveLow));
    std::memcpy(&aboveHigh, reinterpret_cast<const char*>(&above) + sizeof(aboveLow), sizeof(aboveHigh));
    std::memcpy(&bitsLow, &bits, sizeof(bitsLow));
    std::memcpy(&bitsHigh, reinterpret_cast<const char*>(&bits) + sizeof(bitsLow), sizeof(bitsHigh));
    const Ints4 aboveAny = aboveLow | aboveHigh;
    const Ints4 offZero = (bitsLow | bitsHigh) != 0;
    bool audible = _mm_movemask_ps(reinterpret_cast<__m128>(aboveAny)) != 0;
    bool anyOffZero = _mm_movemask_ps(reinterpret_cast<__m128>(offZero)) != 0;
    for (; k < frames; ++k) {
        audible |= amplitude[k] > kSilent;
        anyOffZero |= (std::bit_cast<uint32_t>(amplitude[k]) & 0x7fffffffu) != 0;
    }
    float* lfo = scratch.lfo;
    float* sum = scratch.sum;
    if (!audible && silentShortcut_ && frames != 0 && SteadyAt(frequency, frames, frequency[0])
        && (restFrames_ != 0 || beginRest(settings, reach))) {
        addToRest(frequency[0], frames);
        // As a table LFO's move would: the run is left reading zero.
        if (settings.lfoEnabled && scratch.lfoWritten) {
            std::fill(lfo, lfo + frames, 0.0f);
            scratch.lfoWritten = false;
        }
        if (settings.noiseGain > kSilent) {
            // White noise weighed by zeros alone is not heard: only its place in the sequence matters.
            const bool values
                = anyOffZero || settings.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush);
            const float* noise = this->noise(values, frames, lfo, frequency, settings, scratch);
            if (anyOffZero)
                AddTerms(output, noise, amplitude, settings.noiseGain, frames, Terms::GainLast);
        }
        return;
    }
    flushRest();
    if (settings.lfoEnabled) {
        if (audible ? reach.audible : reach.silent) {
            lfo_.Render(lfo, frames, settings.lfoMode, settings.lfoFrequencyHz);
            scratch.lfoWritten = true;
        } else {
            // Moving a table LFO on leaves the run alone: while no voice before wrote it, it is still zero.
            lfo_.Advance(lfo, frames, settings.lfoMode, settings.lfoFrequencyHz);
            if (scratch.lfoWritten || settings.lfoMode != static_cast<uint32_t>(SynthLFO::Mode::Wavetable)) {
                std::fill(lfo, lfo + frames, 0.0f);
                scratch.lfoWritten = false;
            }
        }
    }

    updateRatios(settings.detuneCents);
    // A voice silent all block adds nothing to its oscillators' sum, which stays at +0: the output,
    // filled with +0 and then summed, is never -0, so adding that sum cannot change a bit of it, and
    // the sum is neither cleared nor added. The oscillators still move their phases and tables on.
    const bool added = audible || !silentShortcut_;
    if (added)
        std::fill(sum, sum + frames, 0.0f);
    // An oscillator turned down below silence neither reads nor moves on (its own first test): the
    // call is left out here.
    if (audible && frames <= kChunkFrames) {
        // A block of one chunk: the oscillators' reads that share an interpolator and a table length are
        // taken in one call, and each oscillator's terms are still added in turn.
        double positions[3 * kChunkFrames];
        const float* starts[3 * kChunkFrames];
        float values[3 * kChunkFrames];
        uint32_t base = 0;
        uint32_t waiting = 0;
        std::array<uint32_t, 3> waitingIndex{};
        const Resampler* interpolator = nullptr;
        uint32_t length = 0;
        uint32_t guard = 0;
        auto readWaiting = [&]() __attribute__((always_inline))
        {
            if (waiting == 0)
                return;
            interpolator->InterpolateEach(
                starts + base, length, positions + base, waiting * frames, values + base, guard);
            for (uint32_t w = 0; w < waiting; ++w)
                AddTerms(sum, amplitude, values + base + w * frames, settings.oscillators[waitingIndex[w]].gain, frames,
                    Terms::GainFirst);
            base += waiting * frames;
            waiting = 0;
        };
        for (uint32_t i = 0; i < oscillators_.size(); ++i) {
            const SynthBankSettings::Oscillator& s = settings.oscillators[i];
            if (s.gain < kSilent)
                continue;
            WavetableOscillator& oscillator = oscillators_[i];
            const uint32_t at = base + waiting * frames;
            switch (oscillator.prepareReads(
                frames, frequency, amplitude, lfo, level, ratios_[i], s, positions + at, starts + at)) {
            case WavetableOscillator::Prepared::Nothing:
                break;
            case WavetableOscillator::Prepared::Reads: {
                const Instrument::Wavetable& table = *oscillator.current_;
                const Resampler* used = table.interpolator().get();
                const uint32_t tableGuard = table.firstChannelShapes().guard;
                if (waiting != 0 && (used != interpolator || table.length() != length || tableGuard != guard))
                    readWaiting();
                interpolator = used;
                length = table.length();
                guard = tableGuard;
                waitingIndex[waiting++] = i;
                break;
            }
            case WavetableOscillator::Prepared::Render:
                readWaiting();
                oscillator.render(sum, frames, frequency, amplitude, lfo, level, ratios_[i], s);
                break;
            }
        }
        readWaiting();
    } else if (audible) {
        for (size_t i = 0; i < oscillators_.size(); ++i)
            if (!(settings.oscillators[i].gain < kSilent))
                oscillators_[i].render(
                    sum, frames, frequency, amplitude, lfo, level, ratios_[i], settings.oscillators[i]);
    } else {
        for (size_t i = 0; i < oscillators_.size(); ++i)
            if (!(settings.oscillators[i].gain < kSilent))
                oscillators_[i].advance(frames, frequency, lfo, ratios_[i], settings.oscillators[i]);
    }
    if (added)
        AddTerms(output, sum, nullptr, 1.0f, frames, Terms::Plain);

    if (settings.noiseGain > kSilent) {
        // Noise is drawn whether or not it is heard, so that its sequence stays where it would be. Weighed
        // by an amplitude of exactly zero its finite values add only signed zeros, which change no sum
        // that is not -0.
        const float* noise = this->noise(true, frames, lfo, frequency, settings, scratch);
        if (audible || !silentShortcut_ || anyOffZero)
            AddTerms(output, noise, amplitude, settings.noiseGain, frames, Terms::GainLast);
    }
}

[[gnu::always_inline]] inline const float* SynthBankVoice::noise(bool values, uint32_t frames, const float* lfo,
    const float* frequency, const SynthBankSettings& settings, Scratch& scratch) noexcept
{
    if (noiseInStep_ && scratch.noise) {
        // What this voice's own oscillator would draw, as the bank's stands where it would stand.
        SharedNoise& shared = *scratch.noise;
        if (!values) {
            if (shared.block == SharedNoise::Block::Untouched)
                shared.block = SharedNoise::Block::Skipped;
            return nullptr;
        }
        if (shared.block != SharedNoise::Block::Made) {
            shared.oscillator->render(shared.values, frames, lfo, frequency, settings);
            shared.block = SharedNoise::Block::Made;
        }
        return shared.values;
    }
    if (!values) {
        noise_.skip(frames);
        return nullptr;
    }
    noise_.render(scratch.sum, frames, lfo, frequency, settings);
    return scratch.sum;
}

SynthBank::SynthBank(uint32_t voices, float sampleRate)
    : tableCrossfader_(std::make_unique<CrossfadeBypass>())
    , sharedNoise_(sampleRate)
{
    voices_.reserve(voices);
    for (uint32_t i = 0; i < voices; ++i) {
        voices_.emplace_back(sampleRate);
        voices_.back().noiseInStep_ = true;
    }
    const auto fade = static_cast<uint32_t>(std::lround(0.1 * sampleRate));
    tableCrossfader_->Create(1, fade, 0, fade);
}

SynthBank::~SynthBank() = default;

uint32_t SynthBank::ScratchBytes(uint32_t frames) noexcept { return 3 * ScratchRuns::RunBytes(frames); }

void SynthBank::Reset()
{
    for (SynthBankVoice& voice : voices_)
        voice.Reset();
    sharedNoise_.Reset();
    tableCrossfader_->Reset();
}

// The voices and their oscillators are inlined here: calls per voice and oscillator cost a short block as
// much as their set-up.
TESSALY_AVX2_CLONES void SynthBank::Render(float* output, uint32_t frames,
    const MultichannelBufferView<float>& frequency, const MultichannelBufferView<float>& amplitude, const float* level,
    ProcessingMemoryPool& pool, uint32_t silentVoices)
{
    std::fill(output, output + frames, 0.0f);
    // Rests counted under other settings move on by those before these apply, and the LFO's reach,
    // which the settings alone decide, is worked out again.
    if (std::memcmp(&settings_, &restSettings_, sizeof(settings_)) != 0) {
        for (SynthBankVoice& voice : voices_)
            voice.flushRest();
        std::memcpy(&restSettings_, &settings_, sizeof(settings_));
        reach_ = settings_.lfoEnabled ? SynthBankVoice::reachOf(settings_) : SynthBankVoice::LfoReach{};
    }
    const uint32_t voices
        = std::min({static_cast<uint32_t>(voices_.size()), frequency.GetNumChannels(), amplitude.GetNumChannels()});
    // Three scratch runs, taken in one call, serve the voices in turn: a pool call per voice would take a
    // lock each. They lie as three runs of ScratchRuns would. Each voice writes its sum before it reads
    // it; the LFO run starts at zero, which is what its voices read while the LFO is off or has no table
    // to write from; the third holds the block's noise of the voices in step, once one has asked for it.
    const uint32_t runBytes = ScratchRuns::RunBytes(frames);
    const ScratchFloats runs(pool, 0, 3 * runBytes, false);
    SharedNoise shared{&sharedNoise_, runs.Data() + 2 * (runBytes / sizeof(float))};
    SynthBankVoice::Scratch scratch{runs.Data(), runs.Data() + runBytes / sizeof(float), false, &shared};
    std::fill(scratch.lfo, scratch.lfo + frames, 0.0f);
    if (settings_.noiseGain > kSilent)
        keepNoiseInStep(voices);
    const SynthBankVoice::LfoReach reach = reach_;
    // The channel tables are read in place: every voice is below both channel counts, and a view without
    // frames hands out no channel, as GetChannel would.
    float* const* frequencies = frequency.GetChannelPointers();
    float* const* amplitudes = amplitude.GetChannelPointers();
    const bool withFrames = frequency.GetNumFrames() != 0 && amplitude.GetNumFrames() != 0;
    for (uint32_t i = 0; i < voices; ++i)
        voices_[i].render(output, frames, withFrames ? frequencies[i] : nullptr, withFrames ? amplitudes[i] : nullptr,
            level, settings_, reach, scratch, i < 32 && ((silentVoices >> i) & 1u) != 0);
    if (shared.block == SharedNoise::Block::Skipped)
        sharedNoise_.skip(frames);
    float* channels[1] = {output};
    tableCrossfader_->Process(frames, channels);
}

void SynthBank::keepNoiseInStep(uint32_t rendered) noexcept
{
    // Crushed noise whose rate follows a voice's own pitch or LFO draws as often as that voice's
    // signals say, and a voice that this block leaves out draws nothing: from then on each goes its own way.
    const SynthBankSettings& s = settings_;
    const bool apart = s.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush)
        && (s.noiseLfoAmount != 0.0f || !(s.noiseVoiceFollow < kSilent));
    if (!apart && rendered >= voices_.size())
        return;
    for (uint32_t i = 0; i < voices_.size(); ++i) {
        SynthBankVoice& voice = voices_[i];
        if (voice.noiseInStep_ && (apart || i >= rendered)) {
            voice.noise_.CopyStateFrom(sharedNoise_);
            voice.noiseInStep_ = false;
        }
    }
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
