#pragma once

#include "base/CheckedValue.h"
#include "dsp/voice/CorrectionAmountDelegate.h"

#include <cstdint>
#include <memory>

namespace MIDI {
class MusicalScale;
}

namespace DSP::AutoHarmonize {

/// Turns the singer's detected pitch into each voice's pitch ratio: the lead is pulled towards the nearest
/// scale note, and each harmony voice sits a number of scale steps (or octaves) from that note, with its
/// own correction strength and speed, detune, pitch vibrato, formant ratio and a following delay that a
/// slow oscillator can modulate. Each voice's ratio is read back through its own delay line, so a voice
/// can trail the lead. Targets are recomputed only when the input pitch or a setting changes.
/// Audio thread only, except `resizeVoiceDelayLine`, which belongs to set-up.
class HarmonyDelegate final : public DSP::Synapse::CorrectionAmountDelegate {
public:
    static constexpr unsigned kMaxVoices = 25;
    /// Interval codes: 0 an octave down, 7 unison, 14 an octave up; see `setVoiceInterval`.
    static constexpr int kUnison = 7;

    /// At most kMaxVoices voices.
    explicit HarmonyDelegate(unsigned voices);
    ~HarmonyDelegate() override;

    void computeCorrection(float pitchHz, float clarity) noexcept override;
    float voicePitchRatio(unsigned voice) noexcept override;
    float voiceFormantRatio(unsigned voice) noexcept override;
    float voiceDelay(unsigned voice) noexcept override;
    bool voiceActive(unsigned voice) noexcept override { return true; }
    VoiceSettings voiceSettings(unsigned voice) noexcept override;
    /// Past the first sample, corrects on at once for as long as nothing would be stepped or come due and
    /// every listed voice reads its newest ratio, which then stands.
    unsigned correctSamples(float pitchHz, float clarity, unsigned frames, const unsigned* voices, unsigned count,
        VoiceSettings* settings) noexcept override;
    void reset() noexcept override;

    /// Not owned; null until set. Without a scale every voice stays at unity.
    void setScale(const MIDI::MusicalScale* scale) noexcept;
    /// Snap the input to the scale first, then locate its note (else locate the nearest semitone).
    void setQuantizeFirst(bool enabled) noexcept;
    /// 0 octave down; 1..6 six to one scale steps down; 7 unison; 8..13 one to six up; 14 octave up;
    /// 15..19 seven to eleven down; 20..24 seven to eleven up; anything else unison.
    void setVoiceInterval(unsigned voice, int code) noexcept;
    /// 0 keeps the singer's own deviation from the scale, 1 corrects it fully.
    void setVoiceCorrectionAmount(unsigned voice, float amount) noexcept;
    /// An engaged override sets the voice's frequency (Hz) directly.
    void setVoicePitchOverride(unsigned voice, checked_value<float> hz) noexcept;
    /// As `setVoicePitchOverride` for `count` consecutive voices from `firstVoice`: voice i is engaged at
    /// hz[i] when that lies above `engagedAboveHz`, else released.
    void setVoicePitchOverrides(unsigned firstVoice, unsigned count, const float* hz, float engagedAboveHz) noexcept;
    /// Releases the overrides of `count` consecutive voices from `firstVoice`.
    void releaseVoicePitchOverrides(unsigned firstVoice, unsigned count) noexcept;
    /// `voicePitchRatio` of `count` consecutive voices from `firstVoice`, into `ratios`.
    void voicePitchRatios(unsigned firstVoice, unsigned count, float* ratios) noexcept;
    /// Whether the voice's delayed ratio is, for as long as its settings stand, the newest one: no time
    /// LFO depth and a follow delay that rounds to no sample.
    bool readsNewestRatio(unsigned voice) const noexcept;
    /// The newest ratios of the voices from `firstVoice` on, side by side (the first voice's stands
    /// apart from the others'); the values are good until the next corrected sample, and the array stays
    /// where it is for the delegate's life. Only voices that are held (see
    /// `holdVoices`) may be read here.
    const float* newestRatios(unsigned firstVoice) const noexcept;
    /// Keeps `count` consecutive voices from `firstVoice` awake, read or not, until the held voices are
    /// released; resting ones wake at once.
    void holdVoices(unsigned firstVoice, unsigned count) noexcept;
    void releaseHeldVoices() noexcept;
    /// Voices that nothing has read for a while rest: they are not stepped, and whatever reads one
    /// first brings it, with the ratios it would have written, to where it would have been. Allowed
    /// unless turned off; turning it off wakes every voice, and each is then stepped, and its history
    /// rows written, at every sample.
    void setRestingAllowed(bool allowed) noexcept;
    /// Whether the voice rests at present.
    bool resting(unsigned voice) const noexcept;
    /// Whether the voice's group stands still at present: its last step left it as it was, and until its
    /// inputs move it is not stepped, its ratios standing as they are. Never while resting is off.
    bool standingStill(unsigned voice) const noexcept;
    /// Whether the voice's group leaves its history rows unwritten at present: awake, every voice of it
    /// reads its newest ratio, and the rows are replayed once a delay reaches back into them. Never while
    /// resting is off.
    bool rowsUnwritten(unsigned voice) const noexcept;
    /// What the latest wake cost: the samples it stepped and the history rows it wrote, with those a
    /// later change of a line or delay made it replay since.
    struct WakeCost {
        uint64_t steps = 0;
        uint64_t rows = 0;
    };
    WakeCost lastWakeCost() const noexcept;
    void setVoiceFollowDelay(unsigned voice, float samples) noexcept;
    /// The smoothing coefficient per sample: 1 follows at once.
    void setVoiceCorrectionSpeed(unsigned voice, float coefficient) noexcept;
    void setVoiceFormantShift(unsigned voice, float ratio) noexcept;
    void setVoiceDetuneCents(unsigned voice, float cents) noexcept;
    void setVoicePitchLfoRate(unsigned voice, float cyclesPerSample) noexcept;
    void setVoicePitchLfoAmount(unsigned voice, float cents) noexcept;
    void setVoiceLfoPhase(unsigned voice, float radians) noexcept;
    void setVoiceTimeLfoRate(unsigned voice, float cyclesPerSample) noexcept;
    void setVoiceTimeLfoAmount(unsigned voice, float samples) noexcept;
    /// Sizes a voice's delay line for the largest follow delay and time depth (samples). Allocates.
    void resizeVoiceDelayLine(unsigned voice, float maxFollowDelay, float maxTimeDepth);

    /// Approximations that read a float's bit pattern: natural logarithm and exponential.
    static float fastLn(float x) noexcept;
    static float fastExp(float y) noexcept;

private:
    float ratioAtDelay(unsigned voice, float delaySamples) noexcept;
    VoiceSettings wakingVoiceSettings(unsigned voice) noexcept;
    VoiceSettings delayedVoiceSettings(unsigned voice, float delay) noexcept;

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace DSP::AutoHarmonize
