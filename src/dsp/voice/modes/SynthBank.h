#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/WavetableManager.h"
#include "dsp/voice/modes/NoiseOscillator.h"
#include "dsp/voice/modes/SynthBankSettings.h"
#include "dsp/voice/modes/SynthLFO.h"
#include "dsp/voice/modes/WavetableOscillator.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace DSP {

class CrossfadeBypass;
class NoiseGenerator;
class ProcessingMemoryPool;

/// The noise of the voices of a bank that are in step: their generators, seeded alike, stand at the same
/// place in the one sequence, so one oscillator draws a block for all of them, once.
struct SharedNoise {
    enum class Block : uint8_t {
        Untouched, ///< no voice in step has asked for this block yet
        Skipped, ///< they only move on: the bank skips the block's draws once all voices are done
        Made, ///< `values` holds the block's noise
    };
    NoiseOscillator* oscillator = nullptr;
    float* values = nullptr;
    Block block = Block::Untouched;
};

/// Three wavetable oscillators, a noise source and an LFO for one voice. Audio thread.
class alignas(64) SynthBankVoice {
public:
    explicit SynthBankVoice(float sampleRate);

    void Reset() noexcept;
    void SetTables(const std::array<std::shared_ptr<const WavetableSet>, 3>& sets,
        const std::shared_ptr<Instrument::Wavetable>& lfoTable) noexcept;
    /// Scratch runs of a block's frames that the voices of a bank share in turn.
    struct Scratch {
        float* sum = nullptr;
        float* lfo = nullptr; ///< zeroed by the bank before its first voice
        bool lfoWritten = false; ///< whether `lfo` may hold anything but zeros
        SharedNoise* noise = nullptr; ///< the bank's noise for voices in step with it; none for a voice alone
    };
    /// Adds the voice into `output`.
    void Render(float* output, uint32_t frames, const float* frequency, const float* amplitude, const float* level,
        const SynthBankSettings& settings, Scratch& scratch);
    /// Whether this block's LFO values can reach the output or a phase, for a voice with a frame above
    /// silence and for one without: the settings decide, so a bank asks once for all its voices.
    struct LfoReach {
        bool audible = true;
        bool silent = true;
    };
    static LfoReach ReachOf(const SynthBankSettings& settings) noexcept { return reachOf(settings); }
    /// As Render, with the LFO's reach for the settings given.
    void Render(float* output, uint32_t frames, const float* frequency, const float* amplitude, const float* level,
        const SynthBankSettings& settings, const LfoReach& reach, Scratch& scratch);
    /// With the shortcut off, a voice silent all block still adds its zeros into the output.
    void SetSilentShortcut(bool on) noexcept { silentShortcut_ = on; }

    /// The oscillator as it stands after the blocks rendered so far (a rest still pending is caught up).
    const WavetableOscillator& GetOscillator(uint32_t index) const noexcept
    {
        const_cast<SynthBankVoice*>(this)->flushRest();
        return oscillators_[index];
    }

private:
    friend class SynthBank;
    // Render's work, inlined into the bank.
    /// With `silent`, the amplitude is known to be +0 all block and is not read for it.
    inline void render(float* output, uint32_t frames, const float* frequency, const float* amplitude,
        const float* level, const SynthBankSettings& settings, const LfoReach& reach, Scratch& scratch,
        bool silent = false) noexcept;
    static LfoReach reachOf(const SynthBankSettings& settings) noexcept;
    /// This block's noise, from the bank's while the voice is in step with it; null where `values` is
    /// false: then the noise only moves on.
    inline const float* noise(bool values, uint32_t frames, const float* lfo, const float* frequency,
        const SynthBankSettings& settings, Scratch& scratch) noexcept;
    /// Starts a rest where a silent voice's phases would only move by fixed steps (false where they would
    /// not): notes what its oscillators and LFO move on by.
    bool beginRest(const SynthBankSettings& settings, const LfoReach& reach) noexcept;
    /// Counts a silent block of one frequency into the rest, catching up when it is full. Inline for a
    /// block at the frequency of the one before, which is most of them.
    void addToRest(float frequencyHz, uint32_t frames) noexcept
    {
        if (restBlocks_ != 0 && restFrames_ + frames < kRestFrames
            && std::bit_cast<uint32_t>(frequencyHz) == std::bit_cast<uint32_t>(restHz_[restBlocks_ - 1])) {
            restLengths_[restBlocks_ - 1] += frames;
            restFrames_ += frames;
            return;
        }
        addBlockToRest(frequencyHz, frames);
    }
    void addBlockToRest(float frequencyHz, uint32_t frames) noexcept;
    /// Moves the oscillators and the LFO on by the frames of a pending rest at once.
    void flushRest() noexcept
    {
        if (restFrames_ != 0)
            catchUpRest();
    }
    void catchUpRest() noexcept;
    inline void updateRatios(float detuneCents) noexcept;

    // The members lie by when a block reads them, each group from the start of a line: a heard voice
    // reads the first line, its oscillators' and its LFO's; a resting one the first two.
    bool silentShortcut_ = true;
    // While true the voice's noise is the bank's, and noise_ stands still until the voice leaves the step.
    bool noiseInStep_ = false;
    // A voice silent all block at one frequency, with no LFO that steers it and the shortcut on, only
    // moves its phases on by a fixed step a frame: the blocks of such a rest are noted (a run of blocks
    // at one frequency as one) and their frames run at once, when the voice is heard again or its
    // frequency moves within a block, when (through the bank) a setting changes, before its tables
    // change, or every kRestFrames frames. The phases go through the same steps in the same order, so
    // they come out the same to the bit.
    static constexpr uint32_t kRestFrames = 256;
    static constexpr uint32_t kRestBlocks = 8;
    uint32_t restFrames_ = 0;
    uint32_t restBlocks_ = 0;
    std::array<float, 3> restSteps_{};
    uint32_t restOscillators_ = 0; ///< bit i: oscillator i moves on during the rest
    bool restLfo_ = false; ///< whether the LFO's table phase moves on during the rest
    float restLfoHz_ = 0.0f;
    // The oscillators' detune ratios for the detune they were last worked out for.
    bool ratiosValid_ = false;
    float ratiosDetune_ = 0.0f;
    std::array<float, 3> ratios_{1.0f, 1.0f, 1.0f};
    alignas(64) std::array<float, kRestBlocks> restHz_{};
    std::array<uint32_t, kRestBlocks> restLengths_{};
    alignas(64) std::array<WavetableOscillator, 3> oscillators_;
    alignas(64) SynthLFO lfo_;
    NoiseOscillator noise_;
};

/// The carrier synthesizer of one voice mode: N voices sharing one settings record and one set of
/// tables, summed into a mono channel that passes a crossfader so that tables change at silence.
/// Built where the element is built; Render, Reset and the table setters on the audio thread (the
/// setters inside the crossfader's change function).
class SynthBank {
public:
    SynthBank(uint32_t voices, float sampleRate);
    ~SynthBank();
    SynthBank(const SynthBank&) = delete;
    SynthBank& operator=(const SynthBank&) = delete;

    void Reset();
    /// Overwrites `frames` samples of `output`. The views hold one channel per voice; bit v of
    /// `silentVoices` says that amplitude channel v is +0 all block, which then is not read.
    void Render(float* output, uint32_t frames, const MultichannelBufferView<float>& frequency,
        const MultichannelBufferView<float>& amplitude, const float* level, ProcessingMemoryPool& pool,
        uint32_t silentVoices = 0);
    static uint32_t ScratchBytes(uint32_t frames) noexcept;

    /// Installs `set` for oscillator `index` (0..2) and leaves the one it replaces in `set`, so that the
    /// caller can send it back to be freed away from the audio thread.
    void SetOscillatorSet(uint32_t index, std::shared_ptr<const WavetableSet>& set) noexcept;
    /// As SetOscillatorSet, for the LFO's table.
    void SetLfoTable(std::shared_ptr<Instrument::Wavetable>& table) noexcept;

    /// Voices silent all block skip adding what cannot change the output (on unless a test compares).
    void SetSilentShortcut(bool on) noexcept
    {
        for (SynthBankVoice& voice : voices_)
            voice.SetSilentShortcut(on);
    }

    SynthBankSettings& Settings() noexcept { return settings_; }
    CrossfadeBypass& TableCrossfader() noexcept { return *tableCrossfader_; }
    uint32_t GetVoiceCount() const noexcept { return static_cast<uint32_t>(voices_.size()); }
    const SynthBankVoice& GetVoice(uint32_t index) const noexcept { return voices_[index]; }

private:
    void handOutTables() noexcept;
    /// Lets the voices whose noise this block would take apart from the others' leave the step, with
    /// the shared state as their own, before any voice draws.
    void keepNoiseInStep(uint32_t rendered) noexcept;

    std::vector<SynthBankVoice> voices_;
    SynthBankSettings settings_;
    std::array<std::shared_ptr<const WavetableSet>, 3> oscillatorSets_{};
    std::shared_ptr<Instrument::Wavetable> lfoTable_;
    std::unique_ptr<CrossfadeBypass> tableCrossfader_;
    // The settings the voices' pending rests were counted under: when a setting changes, the rests are
    // caught up with these before the new ones apply.
    SynthBankSettings restSettings_;
    SynthBankVoice::LfoReach reach_;
    // The noise of every voice that is in step with the others. Voices start in step, seeded alike;
    // one whose noise would come out otherwise (crushed noise whose rate follows its own pitch or LFO,
    // or a voice the block leaves out) takes this one's state and goes on with its own from then on.
    NoiseOscillator sharedNoise_;
};

} // namespace DSP
