#pragma once

#include "dsp/voice/WavetableManager.h"
#include "dsp/voice/modes/SynthBankSettings.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

namespace DSP {

/// Band-limited tables of one waveform keyed by the lowest voice frequency (Hz) each serves.
using WavetableSet = std::map<float, std::shared_ptr<Instrument::Wavetable>>;

/// Builds the set for a family of tables keyed by harmonic count: a table takes over once all it lacks
/// lies above `upperHz`, and at the latest when the richer one would alias below `upperHz`.
WavetableSet MakeWavetableSet(const Instrument::WavetableManager::HarmonicsMap& family, float upperHz = 18000.0f);

/// The table for a voice frequency: the greatest key below it, else the first; null for an empty set.
const Instrument::Wavetable* FindWavetable(const WavetableSet& set, float frequencyHz) noexcept;
/// As FindWavetable, also giving the frequencies f with above < f <= upTo that find the same table.
const Instrument::Wavetable* FindWavetable(
    const WavetableSet& set, float frequencyHz, float& above, float& upTo) noexcept;

/// One oscillator reading a frequency-keyed set. The set owns its tables, so the oscillator keeps plain
/// pointers to them and touches no reference count while it renders. Audio thread.
class WavetableOscillator {
public:
    static constexpr float kSilentGain = 1e-6f; ///< a gain or amplitude at or below it is not heard

    explicit WavetableOscillator(float sampleRate)
        : samplePeriod_(1.0f / sampleRate)
    {
    }

    void SetSet(std::shared_ptr<const WavetableSet> set) noexcept;
    void Reset() noexcept;
    /// Adds into `sum`; `frequency`, `amplitude`, `lfo` and `level` hold one value per frame.
    void Render(float* sum, uint32_t frames, const float* frequency, const float* amplitude, const float* lfo,
        const float* level, float ratio, const SynthBankSettings::Oscillator& settings) noexcept;
    /// As above, told whether any frame's amplitude is above silence (the voice knows it already).
    void Render(float* sum, uint32_t frames, const float* frequency, const float* amplitude, const float* lfo,
        const float* level, float ratio, const SynthBankSettings::Oscillator& settings, bool audible) noexcept;

    /// What Render does in a block whose every amplitude is at or below silence: the phase and the
    /// choice of table move on, and nothing is read or added.
    void Advance(uint32_t frames, const float* frequency, const float* lfo, float ratio,
        const SynthBankSettings::Oscillator& settings) noexcept;

    float GetPhase() const noexcept { return phase_; }
    const Instrument::Wavetable* GetCurrentTable() const noexcept { return current_; }

private:
    friend class SynthBankVoice;
    // Render's reading and moving-on paths, inlined into the voices.
    inline void render(float* sum, uint32_t frames, const float* frequency, const float* amplitude, const float* lfo,
        const float* level, float ratio, const SynthBankSettings::Oscillator& settings) noexcept;
    inline void advance(uint32_t frames, const float* frequency, const float* lfo, float ratio,
        const SynthBankSettings::Oscillator& settings) noexcept;
    /// What prepareReads made of a block.
    enum class Prepared {
        Nothing, ///< the oscillator is off or has no tables: it neither reads nor moves on
        Reads, ///< the reads are worked out, and the phase and table have moved on
        Render, ///< nothing changed: render has to take the block itself
    };
    /// For a block of at most one chunk whose frames are all heard and read inside one table: runs the
    /// phases and works out each frame's read into `positions` and `starts` as render would, leaving the
    /// reading to the caller, so that a voice's oscillators can be read in one go. A hand-over to
    /// another table within the block, or a frame that is not heard or reads outside, leaves it to render.
    inline Prepared prepareReads(uint32_t frames, const float* frequency, const float* amplitude, const float* lfo,
        const float* level, float ratio, const SynthBankSettings::Oscillator& settings, double* positions,
        const float** starts) noexcept;
    /// What advance does over blocks each of one frequency without a pitch LFO: `frames[i]` frames at
    /// `frequencyHz[i]`, `step` being the step per hertz (a gain above silence is for the caller to check).
    void advanceSteady(const uint32_t* frames, const float* frequencyHz, uint32_t blocks, float step) noexcept;

    float phase_ = 0.0f;
    float samplePeriod_ = 1.0f / 44100.0f;
    std::shared_ptr<const WavetableSet> set_;
    const Instrument::Wavetable* current_ = nullptr;
    // The table last looked up in the set and the frequencies that find it too: a note asks for the
    // same one at every block's start and every recheck, and the set's search is not free.
    const Instrument::Wavetable* tableFor(const WavetableSet& set, float frequencyHz) noexcept
    {
        if (!lookedUp_ || !(lookedUpAbove_ < frequencyHz && frequencyHz <= lookedUpUpTo_))
            lookedUp_ = FindWavetable(set, frequencyHz, lookedUpAbove_, lookedUpUpTo_);
        return lookedUp_;
    }
    const Instrument::Wavetable* lookedUp_ = nullptr;
    float lookedUpAbove_ = 0.0f;
    float lookedUpUpTo_ = 0.0f;
    /// What a block starts from: false for an oscillator that is off or has no tables; else the table
    /// the voice frequency asks for now and the phase step per hertz.
    bool startBlock(uint32_t frames, const float* frequency, float ratio, const SynthBankSettings::Oscillator& s,
        const Instrument::Wavetable*& pending, float& step) noexcept
    {
        if (s.gain < kSilentGain || !set_ || set_->empty() || frames == 0)
            return false;
        // The table follows the voice frequency, not the octave-shifted one.
        if (!current_)
            current_ = tableFor(*set_, frequency[0]);
        pending = tableFor(*set_, frequency[0]);
        step = stepFor(s.octave, ratio);
        return true;
    }
    /// The phase step per hertz: 2^octave is worked out again only when the octave moves.
    float stepFor(float octave, float ratio) noexcept
    {
        if (!octaveValid_ || std::bit_cast<uint32_t>(octave) != std::bit_cast<uint32_t>(octave_)) {
            octaveScale_ = std::exp2(octave);
            octave_ = octave;
            octaveValid_ = true;
        }
        return samplePeriod_ * octaveScale_ * ratio;
    }
    // 2^octave for the octave it was last worked out for.
    bool octaveValid_ = false;
    float octave_ = 0.0f;
    float octaveScale_ = 1.0f;
};

} // namespace DSP
