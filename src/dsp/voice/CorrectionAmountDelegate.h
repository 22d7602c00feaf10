#pragma once

namespace DSP::Synapse {

/// Tells the voice element, once per input sample, what each resynthesised voice should do: its pitch
/// ratio, formant ratio, delay and whether it sounds. `computeCorrection` comes first in every sample,
/// then the per-voice queries. The queries change nothing: the element asks for a voice's ratios and
/// delay only while `voiceActive` says it sounds. Audio thread only.
class CorrectionAmountDelegate {
public:
    virtual ~CorrectionAmountDelegate() = default;

    /// The detected pitch (Hz) and its clarity (0 to 1) for this sample.
    virtual void computeCorrection(float pitchHz, float clarity) noexcept = 0;
    virtual float voicePitchRatio(unsigned voice) noexcept = 0;
    /// Used by the formant-keeping engine only.
    virtual float voiceFormantRatio(unsigned voice) noexcept = 0;
    /// In input samples.
    virtual float voiceDelay(unsigned voice) noexcept = 0;
    virtual bool voiceActive(unsigned voice) noexcept = 0;
    /// Called first when the element resets.
    virtual void reset() noexcept = 0;

    struct VoiceSettings {
        float pitchRatio = 1.0f;
        float formantRatio = 1.0f;
        float delay = 0.0f;
    };
    /// The three queries of one voice at once; a delegate whose queries share work answers in one call.
    virtual VoiceSettings voiceSettings(unsigned voice) noexcept
    {
        return {voicePitchRatio(voice), voiceFormantRatio(voice), voiceDelay(voice)};
    }
    /// `voiceActive` of each of the first `count` voices whose entry in `active` is true; a false entry
    /// (a voice the mixer has silenced) stays false without the voice being asked about.
    virtual void voicesActive(unsigned count, bool* active) noexcept
    {
        for (unsigned k = 0; k < count; ++k)
            active[k] = active[k] && voiceActive(k);
    }
    /// Corrects at least one and at most `frames` samples in turn, all of one detected pitch and clarity,
    /// and returns how many it corrected: the settings of the `count` voices listed in `voices`, written to
    /// `settings`, are what `voiceSettings` would answer at each of them. As `computeCorrection` and then
    /// `voiceSettings` of each listed voice, sample after sample; a delegate that knows its answers stand
    /// for a stretch corrects the stretch at once. The element asks only between its verdicts.
    virtual unsigned correctSamples(float pitchHz, float clarity, unsigned frames, const unsigned* voices,
        unsigned count, VoiceSettings* settings) noexcept
    {
        computeCorrection(pitchHz, clarity);
        for (unsigned n = 0; n < count; ++n)
            settings[n] = voiceSettings(voices[n]);
        return 1;
    }
    /// True when `voicesActive` will give the same answers at every sample of the block about to be
    /// processed, whatever the element's own state: the element then asks once, at the block's first
    /// sample. Asked before each block.
    virtual bool voicesActiveHeldOverBlock() noexcept { return false; }
};

} // namespace DSP::Synapse
