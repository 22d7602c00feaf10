#include "dsp/voice/modes/WavetableOscillator.h"

#include "base/TargetClones.h"
#include "dsp/voice/modes/WavetableOscillatorInline.h"

#include <algorithm>
#include <iterator>

namespace DSP {

using namespace SynthKernels;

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

const Instrument::Wavetable* FindWavetable(
    const WavetableSet& set, float frequencyHz, float& above, float& upTo) noexcept
{
    // Keys are ordered and not numbers-that-are-not: the frequencies that find the same table lie
    // between the keys around the one this frequency finds. One that is not a number finds the first
    // table and lies in no range, so it is looked up again each time, as FindWavetable would.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (set.empty()) {
        above = kInfinity;
        upTo = -kInfinity;
        return nullptr;
    }
    auto it = set.lower_bound(frequencyHz);
    upTo = it == set.end() ? kInfinity : it->first;
    if (it == set.begin()) {
        above = -kInfinity;
        return it->second.get();
    }
    --it;
    above = it->first;
    return it->second.get();
}

void WavetableOscillator::SetSet(std::shared_ptr<const WavetableSet> set) noexcept
{
    set_ = std::move(set);
    phase_ = 0.0f;
    current_ = nullptr;
    lookedUp_ = nullptr;
}

void WavetableOscillator::Reset() noexcept
{
    phase_ = 0.0f;
    current_ = nullptr;
}

void WavetableOscillator::Render(float* sum, uint32_t frames, const float* frequency, const float* amplitude,
    const float* lfo, const float* level, float ratio, const SynthBankSettings::Oscillator& s) noexcept
{
    Render(sum, frames, frequency, amplitude, lfo, level, ratio, s,
        std::any_of(amplitude, amplitude + frames, [](float a) { return a > kSilent; }));
}

void WavetableOscillator::advanceSteady(
    const uint32_t* frames, const float* frequencyHz, uint32_t blocks, float step) noexcept
{
    // advance's steps for blocks of one frequency each: every look-up within a block finds the same
    // table, and each frame's increment is the same product.
    if (!set_ || set_->empty())
        return;
    const WavetableSet& set = *set_;
    float phase = phase_;
    for (uint32_t b = 0; b < blocks; ++b) {
        const float hz = frequencyHz[b];
        if (!current_)
            current_ = tableFor(set, hz);
        const Instrument::Wavetable* pending = tableFor(set, hz);
        const Instrument::Wavetable* current = current_;
        const float increment = step * hz;
        uint32_t wraps = 0;
        phase = OscillatorMath::StepPhase(phase, increment, frames[b], wraps);
        if (wraps != 0)
            current = pending;
        current_ = current;
    }
    phase_ = phase;
}

void WavetableOscillator::Advance(uint32_t frames, const float* frequency, const float* lfo, float ratio,
    const SynthBankSettings::Oscillator& s) noexcept
{
    advance(frames, frequency, lfo, ratio, s);
}

TESSALY_AVX2_CLONES void WavetableOscillator::Render(float* sum, uint32_t frames, const float* frequency,
    const float* amplitude, const float* lfo, const float* level, float ratio, const SynthBankSettings::Oscillator& s,
    bool audible) noexcept
{
    // A voice that is silent all block (an idle one) reads no table value: its phase and its choice of
    // table move on exactly as a reading block's would, without the morph that only a read would use.
    if (!audible)
        advance(frames, frequency, lfo, ratio, s);
    else
        render(sum, frames, frequency, amplitude, lfo, level, ratio, s);
}

} // namespace DSP
