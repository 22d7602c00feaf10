// The vocal element's parameters: their declarations, their setters and the routines the setters share.

#include "dsp/product/LoomcraftDSP.h"

#include "dsp/product/LoomcraftDSPImpl.h"
#include "dsp/product/VocalGains.h"
#include "dsp/voice/Synapse.h"
#include "dsp/voice/SynthVoiceController.h"
#include "dsp/voice/modes/CompuSpeakModeProcessor.h"
#include "dsp/voice/modes/ModeCarrierStage.h"
#include "dsp/voice/modes/SynthBank.h"
#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "dsp/voice/modes/VocoderModeProcessor.h"

#include <algorithm>
#include <cmath>

namespace DSP {

namespace {

using Kind = SynthPatch::ParamKind;
using VoiceMode = LoomcraftCorrectionDelegate::VoiceMode;

// A label's position in its table is the value the parameter stores, so a table needs one entry
// more than the last value its parameter is registered with. Reordering labels changes what a
// stored value means.
const char* const kScaleTypeLabels[] = {"chromatic", "major", "minor"};
const char* const kNoteLabels[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const kVocalRangeLabels[] = {"low", "mid", "high"};
// Holds 33 labels for the targets 0 to 32. The defaults registered below, 2 for X and 0 for Y,
// point to "vocoder gain" and "plurina gain".
const char* const kXYPadTargetLabels[] = {"plurina gain", "bytelon gain", "vocoder gain", "talkbox gain",
    "dry voice gain", "plurina formant", "plurina character", "plurina humanize", "vocoder shift", "vocoder contour",
    "vocoder scale", "bytelon bits", "bytelon bytes", "bytelon bats", "talkbox drive", "talkbox speaker",
    "talkbox formant", "master dry/wet", "filter freq", "filter resonance", "filter dry/wet", "distort drive",
    "distort tone", "distort dry/wet", "shred timing", "shred intensity", "shred dry/wet", "transform width",
    "transform dry/wet", "delay time", "delay width", "delay feedback", "delay dry/wet"};
// Runs from highest to lowest with unison in the middle at 7. UpdateScale depends on that order,
// since it turns the position into a code by subtracting it from 14.
const char* const kMajorMinorIntervalLabels[] = {"superoctave", "7th", "6th", "5th", "4th", "3rd", "2nd", "unison",
    "-2nd", "-3rd", "-4th", "-5th", "-6th", "-7th", "suboctave"};
// Goes down in semitones with unison at 12. These positions index kChromaticIntervalCodes, whose
// codes are not in pitch order, so the two tables must stay aligned entry by entry.
const char* const kChromaticIntervalLabels[] = {"superoctave", "+11", "+10", "+9", "+8", "+7", "+6", "+5", "+4", "+3",
    "+2", "+1", "unison", "-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9", "-10", "-11", "suboctave"};
const char* const kLfoModeLabels[] = {"Wavetable", "Sample And Hold", "Smooth Sample and Hold"};
const char* const kPortamentoLabels[] = {"Never", "Legato", "Always"};
const char* const kNoiseModeLabels[] = {"White", "Crush"};
const char* const kVocoderVariantLabels[] = {"smooth", "vintage", "hard"};
const char* const kSibilanceLabels[] = {"bright", "classic", "dark"};
const char* const kLatencyModeLabels[] = {"normal", "minimal"};
const char* const kCompuSpeakModelLabels[] = {"math", "spell", "read"};
// Indexed by mode slot: 0 is the harmony and 1 to 3 are the synthesizer modes. The text becomes
// part of the registered parameter names, and ParamIndex looks parameters up by name, so changing
// an entry breaks lookups that use the old name.
const char* const kModeNames[] = {"Harmonizer", "Vocoder", "Talkbox", "CompuSpeak"};

/// The harmony delegate's interval code for each chromatic interval label (7 is unison).
constexpr int kChromaticIntervalCodes[25]
    = {14, 24, 23, 22, 21, 20, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15, 16, 17, 18, 19, 0};
// Both interval scales meet here: major/minor position 7 gives 14 - 7 = 7, and chromatic position
// 12 maps to 7 in the code table. It is also the fallback for a chromatic interval outside the
// table.
constexpr int kUnisonCode = 7;
// Label positions, not interval codes: voices 1 to 3 start at unison, voice 4 at the 5th, voice 5
// at the suboctave and the rest at the superoctave.
constexpr unsigned kDefaultMajorMinor[LoomcraftDSP::kMaxDefaultVoices] = {7, 7, 7, 3, 14, 0, 0, 0};
// The chromatic counterpart of the table above: position 12 is unison, 5 is "+7" (a fifth in
// semitones), 24 the suboctave and 0 the superoctave. Switching between scale types therefore
// keeps the default harmony close to the same.
constexpr unsigned kDefaultChromatic[LoomcraftDSP::kMaxDefaultVoices] = {12, 12, 12, 5, 24, 0, 0, 0};
// Only the first harmony voice starts audible.
constexpr float kDefaultVoiceGain[LoomcraftDSP::kMaxDefaultVoices] = {100, 0, 0, 0, 0, 0, 0, 0};

// Harmony voices take three indices apiece from here: major/minor interval, chromatic interval,
// gain. Voice 2 thus has its gain at 196 + 3 + 2 = 201 and voice 3 at 204, which the two doubler
// constants below must match if this layout moves.
constexpr unsigned kFirstVoiceParam = 196;
constexpr unsigned kDoublerVoice2GainParam = 201;
constexpr unsigned kDoublerVoice3GainParam = 204;
constexpr unsigned kFormantScalingChildParam = 0;

/// Gain controls of 0 to 100 span -35 dB to 0 dB; 0 itself is silence.
float ModeGainLinear(float percent) noexcept
{
    // The curve is linear in dB: 50 gives -17.5 dB and 100 gives unity. Without the special case,
    // 0 would still let the signal through at -35 dB. The exact comparison is enough because only
    // the bottom of the control means silence.
    return percent == 0.0f ? 0.0f : VocalGains::DbToLinear(-35.0f + 35.0f * percent / 100.0f);
}

/// One-pole coefficient for a time constant of (100 - speed) ms; speed 100 is instant.
float CorrectionCoefficient(float speed, float sampleRate) noexcept
{
    // Speed 99 leaves 1 ms, which at 44100 Hz gives a coefficient of about 0.022 per sample; speed
    // 0 leaves 100 ms and about 0.00023. The early return also keeps the division below away from
    // a zero time.
    const double seconds = 0.001 * (100.0 - speed);
    if (seconds <= 0.0)
        return 1.0f;
    return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * sampleRate)));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Shared routines

void LoomcraftDSP::Impl::UpdateScale()
{
    // Scale kinds 0 to 2 are the positions of the scale type labels; 3 stands for the custom notes
    // and can only come from the switch, which overrides the scale type. The choice is made in a
    // local, so the stored settings survive.
    unsigned kind = global.useCustomScale ? 3u : global.scaleType;
    // With lead correction off the scale falls back to chromatic, even over a custom scale.
    // Harmony intervals then come from the chromatic settings, and turning correction on again
    // restores the chosen scale.
    if (!global.leadCorrectionEnabled)
        kind = 0;
    bool notes[12];
    std::copy(global.customScaleNotes.begin(), global.customScaleNotes.end(), notes);
    scaleHolder.setScale(kind, global.rootNote, notes, global.referencePitchHz);
    // Fetched after setScale so that the correction and the note voices receive the scale just
    // built. They are handed a pointer, and scaleHolder, a member of this Impl, stays the one
    // place where the scale is set.
    const MIDI::MusicalScale* scale = scaleHolder.getScale();
    correctionDelegate.SetScale(scale);
    // Only major and minor use the major/minor intervals. Chromatic and custom scales both read
    // the chromatic interval, so the two settings of a voice are kept side by side and this
    // decides which one counts.
    const bool diatonic = kind == 1 || kind == 2;
    for (unsigned k = 0; k < perVoiceSettings.size(); ++k) {
        const AutoHarmonyVoiceSettings& voice = perVoiceSettings[k];
        int code = kUnisonCode;
        // The labels run downwards while the codes run upwards: superoctave 0 becomes 14, the 5th
        // at 3 becomes 11 and suboctave 14 becomes 0. The clamp keeps an oversized value from
        // giving a negative code.
        if (diatonic)
            code = 14 - static_cast<int>(std::min(voice.majorMinorInterval, 14u));
        else if (voice.chromaticInterval < 25)
            code = kChromaticIntervalCodes[voice.chromaticInterval];
        correctionDelegate.SetVoiceInterval(k, code);
        // Indexes the note voices with the harmony voice number, so there must be at least as many
        // note voices as entries in perVoiceSettings.
        voiceControllerDelegate.Voice(k).SetScale(scale);
    }
}

void LoomcraftDSP::Impl::UpdateModeCorrection()
{
    // The modes take their pitch from the singer only when neither MIDI nor the side chain drives
    // them. Setters that change either switch, or the lead correction settings, have to call this
    // again.
    const bool tracking = !global.midiMode && !global.sidechainEnabled;
    // The talkbox level stops following the voice in one case only: the modes are driven from MIDI
    // or the side chain and "Talkbox Env Follows Synth" is on. While the singer is tracked, that
    // switch has no effect here.
    talkbox->GetDctProcessor().setLevelFollowsVoice(tracking || !talkboxSettings.envelopeFollowsSynth);
    // These starting values mean full and instant correction, and they stay in force when the
    // modes are not tracking the singer. A partial amount or a slow speed set for the lead then
    // does not reach the modes.
    float amount = 1.0f;
    double seconds = 0.0;
    if (tracking) {
        amount = global.leadCorrectionEnabled ? global.leadCorrectionAmount / 100.0f : 0.0f;
        seconds = 0.001 * (100.0 - global.leadCorrectionSpeed);
    }
    // The correction numbers its paths with the lead at 0, the harmony at 1 and the synthesizer
    // modes at 2 to 4. Path 0 is left out because the lead's own setters write it whatever the
    // MIDI or side chain state.
    for (unsigned mode = 1; mode <= 4; ++mode) {
        const double rate = element.GetSampleRate();
        const float coefficient = seconds > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate))) : 1.0f;
        correctionDelegate.SetCorrectionSpeed(mode, coefficient);
        correctionDelegate.SetCorrectionAmount(mode, amount);
    }
}

void LoomcraftDSP::Impl::UpdatePitchLfoAmounts()
{
    // Vibrato depth is the mode's amount scaled by the modulation wheel, and only in MIDI mode: 50
    // cents with the wheel at 0.5 gives 25. The wheel value starts at 0, so there is no vibrato
    // until it moves. This has to run again when the amount, the wheel or MIDI mode changes.
    const float wheel = voiceControllerDelegate.GetModWheelValue();
    for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode) {
        const float cents = global.midiMode ? SynthSettings(mode).pitchLfoAmountCents * wheel : 0.0f;
        // Adding 1 converts a synthesizer mode number to the correction's path number. The
        // harmony's path 1 is not touched; its vibrato comes from the humanize setter.
        correctionDelegate.SetPitchLfoAmount(mode + 1, cents);
    }
}

void LoomcraftDSP::Impl::ApplyPortamento(unsigned modeIndex)
{
    const SynthModeSettings& settings = SynthSettings(modeIndex);
    // Portamento takes effect only in mono mode. In poly mode, or with a stored value other than
    // legato or always, 0 ("Never") is sent while the user's choice stays in the settings, so this
    // must be called again when mono mode changes.
    int effective = 0;
    if (global.monoMode && (settings.portamentoMode == 1 || settings.portamentoMode == 2))
        effective = static_cast<int>(settings.portamentoMode);
    for (unsigned v = 0; v < voices; ++v) {
        voiceControllerDelegate.Voice(v).SetPortamentoTime(modeIndex, settings.portamentoSeconds);
        voiceControllerDelegate.Voice(v).SetPortamentoMode(modeIndex, effective);
    }
}

// ---------------------------------------------------------------------------------------------------
// Registration

void LoomcraftDSP::registerParams()
{
    Impl& d = *impl_;
    // Sized before the helpers below write into it by index: six voices give 196 + 18 = 214
    // entries, which is kParamCount. Indices not registered here keep an empty name and the
    // default kind.
    d.paramRecords.assign(kFirstVoiceParam + 3 * d.voices, {});
    auto floatParam = [&](unsigned index, String name, float low, float high, float defaultValue, float* storage,
                          FloatSetter setter) {
        // The name is copied into the record before it is moved into the registration call; the
        // other way round the record would hold a moved-from string. The index is not checked
        // against the size of the records.
        d.paramRecords[index] = {name, Kind::Float};
        return RegisterFloatParamFn(index, std::move(name), {low, high}, defaultValue, storage, std::move(setter));
    };
    auto boolParam = [&](unsigned index, String name, bool defaultValue, bool* storage, BoolSetter setter) {
        d.paramRecords[index] = {name, Kind::Bool};
        return RegisterBoolParamFn(index, std::move(name), defaultValue, storage, std::move(setter));
    };
    auto enumParam = [&](unsigned index, String name, unsigned last, unsigned defaultValue, const char* const* labels,
                         unsigned* storage, EnumSetter setter) {
        d.paramRecords[index] = {name, Kind::UInt};
        return RegisterEnumParamFn(
            index, std::move(name), {0u, last}, defaultValue, labels, storage, std::move(setter));
    };
    // Setters outlive this function, so they capture this pointer by value instead of the local
    // references. The storage pointers also lead into the Impl, which therefore has to stay at its
    // address while the parameters are in use.
    Impl* impl = &d;
    GlobalSettings& g = d.global;

    // Scale and correction.
    boolParam(4, "Use Custom Scale", false, &g.useCustomScale, [impl](bool) { impl->UpdateScale(); });
    // The last value is 2, so kind 3 cannot be chosen here. The setter ignores its argument and
    // UpdateScale reads the stored settings, so it relies on the storage already holding the new
    // value.
    enumParam(5, "Scale Type", 2, 0, kScaleTypeLabels, &g.scaleType, [impl](unsigned) { impl->UpdateScale(); });
    enumParam(6, "Root Note", 11, 0, kNoteLabels, &g.rootNote, [impl](unsigned) { impl->UpdateScale(); });
    // Takes indices 7 to 18 in the order of the note labels, for example note 3 at index 10 as
    // "D#".
    for (unsigned note = 0; note < 12; ++note)
        boolParam(7 + note, String("Custom Scale Note %1 Enabled").Arg(kNoteLabels[note]), true,
            &g.customScaleNotes[note], [impl](bool) { impl->UpdateScale(); });
    {
        // Mirrors the parameter of the same name in the synapse, with values passed through
        // unchanged. This registration does not go through enumParam, so the record for the patch
        // conversions is filled in by hand.
        checked_value<unsigned int> vocalRangeDefault(1u);
        d.paramRecords[19] = {String("Vocal Range"), Kind::UInt};
        RegisterEnumParamMirror(
            19, "Vocal Range", d.synapse.get(), "Vocal Range", [](unsigned int v) { return v; }, {0u, 2u},
            vocalRangeDefault, std::span<const char* const>(kVocalRangeLabels));
    }
    floatParam(20, "Reference Pitch", 400.0f, 480.0f, 440.0f, &g.referencePitchHz, [impl](float) {
        impl->UpdateScale();
    }).Units("Hz");
    floatParam(21, "Formant Scaling", -100.0f, 100.0f, 10.0f, &g.formantScalingPercent, [impl](float value) {
        impl->synapse->SetFloatParamValue(kDSPThread, kFormantScalingChildParam, value / 100.0f);
    });
    boolParam(22, "Lead Voice Correction Enabled", true, &g.leadCorrectionEnabled, [impl](bool value) {
        // The fade switch is on when correction is off, hence the negation. The other two calls
        // bring the modes' correction amount and the scale in line, as both depend on this
        // parameter.
        impl->leadFadeSwitch.SetOn(!value);
        impl->UpdateModeCorrection();
        impl->UpdateScale();
    });
    floatParam(23, "Lead Voice Correction Amount", 0.0f, 100.0f, 100.0f, &g.leadCorrectionAmount, [impl](float value) {
        // Path 0 is the lead itself and takes the new amount directly. The modes get it through
        // UpdateModeCorrection, which may replace it with full correction.
        impl->correctionDelegate.SetCorrectionAmount(0, value / 100.0f);
        impl->UpdateModeCorrection();
    });
    floatParam(24, "Lead Voice Correction Speed", 0.0f, 100.0f, 100.0f, &g.leadCorrectionSpeed, [impl](float value) {
        impl->correctionDelegate.SetCorrectionSpeed(0, CorrectionCoefficient(value, impl->sampleRate));
        impl->UpdateModeCorrection();
    });
    floatParam(25, "Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 0.0f, 100.0f, 0.0f,
        &g.leadWetGain, [impl](float value) { impl->leadStage.SetOutputGain(ModeGainLinear(value)); })
        .Units("%");
    floatParam(
        26, "Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 0.0f, 100.0f, 100.0f, &g.leadWetDry, [impl](float value) {
            // Wet and dry are complementary linear shares: 30 gives 0.3 wet and 0.7 dry. The dry
            // share is applied to the delayed singer by its own stage, the wet share later to the
            // transform's output.
            const float wet = std::clamp(value / 100.0f, 0.0f, 1.0f);
            impl->dryStage.SetOutputGain(std::clamp(1.0f - value / 100.0f, 0.0f, 1.0f));
            impl->wetGain.target = wet;
            // While snap is set, the smoothed value jumps straight to the target, so no ramp from
            // an older value is heard. Otherwise only the target moves and the smoothing catches
            // up.
            if (impl->wetGain.snap)
                impl->wetGain.current = wet;
        });
    // Both routines read the MIDI switch: one enables or silences the modes' vibrato, the other
    // chooses between following the singer and instant full correction.
    boolParam(27, "MIDI Mode", false, &g.midiMode, [impl](bool) {
        impl->UpdatePitchLfoAmounts();
        impl->UpdateModeCorrection();
    });
    boolParam(28, "Mono Mode", false, &g.monoMode, [impl](bool value) {
        // The portamento sent to the note voices depends on mono mode, so the three synthesizer
        // modes are updated along with the voice controller.
        impl->voiceController->setMode(value ? 1 : 0);
        for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode)
            impl->ApplyPortamento(mode);
    });
    // The pitch wheel reads the range where it bends the voices.
    floatParam(29, "Pitchbend Range", 1.0f, 12.0f, 2.0f, &g.pitchBendRangeSemitones, [impl](float value) {
        impl->voiceControllerDelegate.SetPitchBendRangeSemitones(value);
    }).Units("semitones");
    boolParam(30, "Sidechain Enabled", false, &g.sidechainEnabled, [impl](bool) { impl->UpdateModeCorrection(); });
    // No storage pointer is passed for this one, so the callback writes the setting itself, and
    // does so before the latency is worked out again.
    SetTrueBypassCallback([impl](bool value) {
        impl->global.trueBypass = value;
        impl->MaybeUpdateLatencyCompensation();
    });
    // The pad targets are only stored; changing one has no immediate effect on the processing,
    // hence the empty setter.
    enumParam(31, "XY Pad Target X", 32, 2, kXYPadTargetLabels, &g.xyPadTargetX, {});
    enumParam(32, "XY Pad Target Y", 32, 0, kXYPadTargetLabels, &g.xyPadTargetY, {});
    floatParam(33, "Auto-Harmony Doubler", 0.0f, 100.0f, 0.0f, &g.doublerPercent, [this](float value) {
        // One control yields the gains of harmony voices 2 and 3. They are written as parameter
        // values instead of straight into the voice settings, so that the gain parameters agree
        // with what is heard. Moving the doubler overwrites gains set earlier for those two
        // voices.
        const auto [voice2, voice3] = VocalGains::DoublerVoiceGains(value);
        SetFloatParamValue(kDSPThread, kDoublerVoice3GainParam, voice3);
        SetFloatParamValue(kDSPThread, kDoublerVoice2GainParam, voice2);
    });

    // What every mode has.
    auto registerModeCommon = [&](unsigned modeIndex, unsigned base, ModeCommonSettings& settings) {
        // Takes four consecutive indices from base: switch, gain, attack, release. The bases used
        // below are 34, 40, 91 and 145. The talkbox is the only mode that is off by default.
        const String mode(kModeNames[modeIndex]);
        boolParam(base, String("%1 Mode Enabled").Arg(mode), modeIndex != kTalkboxMode, &settings.enabled,
            [impl, modeIndex](bool value) {
                // The stage has a mute where the parameter is an enable, hence the negation.
                // Switching a mode can change the latency to compensate, so that is worked out
                // again.
                impl->ModeStage(modeIndex).SetMuted(!value);
                impl->MaybeUpdateLatencyCompensation();
            });
        // The harmonizer starts at full level. The synthesizer modes start at 0, which
        // ModeGainLinear turns into silence, so an enabled mode is not heard until its gain is
        // raised.
        floatParam(base + 1, String("%1 Mode Gain").Arg(mode), 0.0f, 100.0f, modeIndex == 0 ? 100.0f : 0.0f,
            &settings.gainPercent,
            [impl, modeIndex](float value) { impl->ModeStage(modeIndex).SetOutputGain(ModeGainLinear(value)); })
            .Units("%");
        floatParam(base + 2, String("%1 Mode Envelope Attack Time").Arg(mode), 0.01f, 500.0f, 10.0f, &settings.attackMs,
            [impl, modeIndex](float value) {
                // One note voice plays in all four modes at once and keeps separate envelope times
                // per mode slot, so the new time goes to that slot of every voice.
                for (unsigned v = 0; v < impl->voices; ++v)
                    impl->voiceControllerDelegate.Voice(v).SetAttackMs(modeIndex, value);
            })
            .Units("ms")
            .Internal();
        floatParam(base + 3, String("%1 Mode Envelope Release Time").Arg(mode), 0.01f, 500.0f, 25.0f,
            &settings.releaseMs,
            [impl, modeIndex](float value) {
                for (unsigned v = 0; v < impl->voices; ++v)
                    impl->voiceControllerDelegate.Voice(v).SetReleaseMs(modeIndex, value);
            })
            .Units("ms")
            .Internal();
    };

    // The carrier synthesizer of a mode: internal values that patches carry.
    auto registerSynth = [&](unsigned modeIndex, unsigned base, SynthModeSettings& settings) {
        registerModeCommon(modeIndex, base, settings);
        const String mode(kModeNames[modeIndex]);
        // The correction's path number, one above the mode number because the harmony occupies
        // path 1: vocoder 2, talkbox 3, computer voice 4.
        const unsigned voiceMode = modeIndex + 1;
        // Synthesizer values start after the four common ones. The 25 fixed values and six per
        // oscillator must end before the mode's own parameters: for the vocoder, 44 + 25 + 18 = 87
        // leaves room for exactly three oscillators before index 87.
        const unsigned b = base + 4;
        // Many values below are stored directly in the bank's own record and have an empty setter.
        // A value gets storage in the mode settings and a setter when it must be converted or
        // passed to another object.
        SynthBankSettings& bank = d.CarrierStage(modeIndex).GetSynth().Settings();
        ModeCarrierStage* carrier = &d.CarrierStage(modeIndex);
        auto name = [&mode](const char* pattern) { return String(pattern).Arg(mode); };

        floatParam(b + 0, name("%1 Mode Voice Following Delay (Spread)"), 0.0f, 100.0f, 0.0f, &settings.followDelayMs,
            [impl, voiceMode](float value) {
                // Converts milliseconds to samples at the element's rate: 20 ms at 48000 Hz is 960
                // samples.
                impl->correctionDelegate.SetFollowDelay(voiceMode, value * impl->element.GetSampleRate() / 1000.0f);
            })
            .Units("ms")
            .Internal();
        floatParam(b + 1, name("%1 Mode Detune (spread between voices)"), -100.0f, 100.0f, 0.0f, &settings.detuneCents,
            [impl, voiceMode](float value) { impl->correctionDelegate.SetDetuneSpread(voiceMode, value); })
            .Units("cents")
            .Internal();
        floatParam(b + 2, name("%1 Mode Pitch LFO Rate"), 0.1f, 15.0f, 1.0f, &settings.pitchLfoRateHz,
            [impl, voiceMode](float value) { impl->correctionDelegate.SetPitchLfoRate(voiceMode, value); })
            .Units("Hz")
            .Internal();
        // The value is not forwarded directly, because the depth also depends on the modulation
        // wheel and MIDI mode. The shared routine reads the stored amount and combines the three.
        floatParam(b + 3, name("%1 Mode Pitch LFO Amount"), 0.0f, 200.0f, 0.0f, &settings.pitchLfoAmountCents,
            [impl](float) { impl->UpdatePitchLfoAmounts(); })
            .Units("cents")
            .Internal();
        floatParam(b + 4, name("%1 Mode Pitch LFO Phase Spread"), 0.0f, 100.0f, 100.0f,
            &settings.pitchLfoPhaseSpreadPercent,
            [impl, voiceMode](float value) { impl->correctionDelegate.SetPitchLfoPhaseSpread(voiceMode, value, 0.0f); })
            .Units("%")
            .Internal();
        floatParam(b + 5, name("%1 Mode Time LFO Rate"), 0.05f, 1.0f, 0.3f, &settings.timeLfoRateHz,
            [impl, voiceMode](float value) { impl->correctionDelegate.SetTimeLfoRate(voiceMode, value); })
            .Units("Hz")
            .Internal();
        // The delay lines count samples, so the swing in ms is converted here.
        floatParam(b + 6, name("%1 Mode Time LFO Amount"), 0.0f, 100.0f, 0.0f, &settings.timeLfoAmountMs,
            [impl, voiceMode](float value) {
                impl->correctionDelegate.SetTimeLfoAmount(voiceMode, value * impl->element.GetSampleRate() / 1000.0f);
            })
            .Units("ms")
            .Internal();
        floatParam(b + 7, name("%1 Mode Time LFO Phase Spread"), 0.0f, 100.0f, 100.0f,
            &settings.timeLfoPhaseSpreadPercent,
            [impl, voiceMode](float value) { impl->correctionDelegate.SetTimeLfoPhaseSpread(voiceMode, value, 0.0f); })
            .Units("%")
            .Internal();
        floatParam(b + 8, name("%1 Mode Synthesizer LFO Frequency"), 0.001f, 20.0f, 5.0f, &bank.lfoFrequencyHz, {})
            .Units("Hz")
            .Internal();
        floatParam(b + 9, name("%1 Mode Synthesizer LFO Shape"), 0.0f, 1.0f, 0.0f, &bank.lfoShape, {})
            .Units("")
            .Internal();
        boolParam(b + 10, name("%1 Mode Synthesizer LFO Enable"), true, &bank.lfoEnabled, {}).Internal();
        enumParam(b + 11, name("%1 Mode Synthesizer LFO Mode"), 2, 0, kLfoModeLabels, &bank.lfoMode, {}).Internal();
        floatParam(b + 12, name("%1 Mode Synthesizer Oscillator Detune"), 0.0f, 100.0f, 0.0f, &bank.detuneCents, {})
            .Units("cents")
            .Internal();
        // Shared by the portamento mode and time setters. It captures only the Impl pointer and is
        // copied into each setter, since this local is gone by the time they run.
        auto portamento = [impl]() {
            impl->voiceController->setMode(impl->global.monoMode ? 1 : 0);
            for (unsigned m = kVocoderMode; m <= kCompuSpeakMode; ++m)
                impl->ApplyPortamento(m);
        };
        enumParam(b + 13, name("%1 Mode Synthesizer Portamento Mode"), 2, 0, kPortamentoLabels,
            &settings.portamentoMode, [portamento](unsigned) { portamento(); })
            .Internal();
        floatParam(b + 14, name("%1 Mode Synthesizer Portamento Time"), 0.0f, 1.0f, 0.1f, &settings.portamentoSeconds,
            [portamento](float) { portamento(); })
            .Units("seconds")
            .Internal();
        boolParam(b + 15, name("%1 Mode Kazoo Mode"), false, &settings.kazoo, {}).Internal();
        boolParam(b + 16, name("%1 Mode Solo Analysis Signal For Debugging"), false, &settings.soloAnalysis, {})
            .Internal();
        boolParam(b + 17, name("%1 Mode Synthesizer Pitch Decimation"), false, &settings.pitchDecimation,
            [carrier](bool value) { carrier->SetPitchDecimation(value); })
            .Internal();
        floatParam(b + 18, name("%1 Mode Synth Pitch Decimation Rate"), 0.125f, 100.0f, 40.0f,
            &settings.pitchDecimationRateHz, [carrier](float value) { carrier->SetPitchDecimationRate(value); })
            .Units("hz")
            .Internal();
        floatParam(b + 19, name("%1 Mode Synth Pitch Decimation Noise Threshold"), 0.0f, 100.0f, 20.0f,
            &settings.pitchDecimationThresholdPercent,
            [carrier](float value) { carrier->SetPitchDecimationThreshold(value / 100.0f); })
            .Units("%")
            .Internal();
        floatParam(b + 20, name("%1 Mode Synthesizer Noise Osc Crush Frequency (only valid in crush mode)"), 50.0f,
            8000.0f, 8000.0f, &bank.noiseCrushFrequencyHz, {})
            .Units("Hz")
            .Internal();
        enumParam(b + 21, name("%1 Mode Synthesizer Noise Osc Mode"), 1, 0, kNoiseModeLabels, &bank.noiseMode, {})
            .Internal();
        SynthBankSettings* bankSettings = &bank;
        // The dB value is kept in the mode settings, while the bank holds the linear gain worked
        // out from it. The second argument is the bottom of the parameter's range; change both
        // together.
        floatParam(b + 22, name("%1 Mode Synthesizer Noise Gain"), -30.0f, 0.0f, -30.0f, &settings.noiseGainDb,
            [bankSettings](float value) { bankSettings->noiseGain = VocalGains::SynthGainLinear(value, -30.0f); })
            .Units("dB")
            .Internal();
        floatParam(b + 23, name("%1 Mode Synthesizer Noise LFO Amount"), -1.0f, 1.0f, 0.0f, &bank.noiseLfoAmount, {})
            .Units("")
            .Internal();
        floatParam(b + 24, name("%1 Mode Synthesizer Noise Voice Follow"), 0.0f, 1.0f, 0.0f, &bank.noiseVoiceFollow, {})
            .Units("")
            .Internal();
        for (unsigned j = 0; j < SynthPatch::kOscillatorCount; ++j) {
            SynthBankSettings::Oscillator& osc = bank.oscillators[j];
            // Six indices per oscillator follow the fixed values. For the vocoder b is 44, so its
            // second oscillator starts at 44 + 25 + 6 = 75.
            const unsigned o = b + 25 + 6 * j;
            auto oscName = [&mode, j](const char* pattern) { return String(pattern).Arg(mode).Arg(j + 1); };
            floatParam(o + 0, oscName("%1 Mode Oscillator %2 Waveshape"), 0.0f, 1.0f, 0.0f, &osc.waveshape, {})
                .Units("")
                .Internal();
            floatParam(o + 1, oscName("%1 Mode Oscillator %2 Waveshape LFO Amount"), -1.0f, 1.0f, 0.0f,
                &osc.waveshapeLfoAmount, {})
                .Units("")
                .Internal();
            floatParam(
                o + 2, oscName("%1 Mode Oscillator %2 Pitch LFO Amount"), 0.0f, 0.25f, 0.0f, &osc.pitchLfoAmount, {})
                .Units("")
                .Internal();
            floatParam(o + 3, oscName("%1 Mode Oscillator %2 Waveshape Voice Envelope Follow"), -1.0f, 1.0f, 0.0f,
                &osc.waveshapeFollow, {})
                .Units("")
                .Internal();
            floatParam(o + 4, oscName("%1 Mode Oscillator %2 Octave"), -3.0f, 3.0f, 0.0f, &osc.octave, {})
                .Units("")
                .Internal();
            // The setter needs a pointer to the oscillator's record that it can hold by value. The
            // record belongs to the bank, so the pointer stays good after this loop.
            SynthBankSettings::Oscillator* oscillator = &osc;
            floatParam(o + 5, oscName("%1 Mode Oscillator %2 Gain"), -30.0f, 0.0f, 0.0f, &settings.oscillatorGainDb[j],
                [oscillator](float value) { oscillator->gain = VocalGains::SynthGainLinear(value, -30.0f); })
                .Units("dB")
                .Internal();
        }
    };

    // Harmonizer.
    HarmonizerSettings& h = d.harmonizer;
    registerModeCommon(0, 34, h);
    floatParam(38, "Harmonizer Mode Formant Shift", -12.0f, 12.0f, 0.0f, &h.formantShiftSemitones, [impl](float value) {
        // The factor is 1/12, turning semitones into a frequency ratio: 12 gives 2, -12 gives 0.5
        // and 0 gives 1.
        impl->correctionDelegate.SetFormantShift(1, std::exp2(value * 0.083333336f));
    }).Units("semitones");
    floatParam(39, "Harmonizer Mode Humanize", 0.0f, 100.0f, 0.0f, &h.humanizePercent, [impl](float value) {
        // One control sets three deviations of the harmony path together. At 50 it gives a detune
        // spread of -14 cents, a timing swing of 5 ms (240 samples at 48000 Hz) and a vibrato of
        // 7.5 cents. Unlike the synthesizer modes' vibrato, this one needs neither MIDI mode nor
        // the wheel.
        const float amount = value / 100.0f;
        impl->correctionDelegate.SetDetuneSpread(1, -28.0f * amount);
        impl->correctionDelegate.SetTimeLfoAmount(1, 10.0f * amount * impl->element.GetSampleRate() / 1000.0f);
        impl->correctionDelegate.SetPitchLfoAmount(1, 15.0f * amount);
    });

    // Vocoder.
    VocoderSettings& voc = d.vocoderSettings;
    registerSynth(kVocoderMode, 40, voc);
    enumParam(87, "Vocoder Mode Mode", 2, 1, kVocoderVariantLabels, &voc.variant, [impl](unsigned value) {
        impl->vocoder->SetMode(value);
        impl->MaybeUpdateLatencyCompensation();
    });
    floatParam(88, "Vocoder Mode Param 1", -100.0f, 100.0f, 0.0f, &voc.param1, [impl](float value) {
        impl->vocoder->SetParam1(value);
    }).Units("");
    floatParam(89, "Vocoder Mode Param 2", 0.0f, 100.0f, 0.0f, &voc.param2, [impl](float value) {
        impl->vocoder->SetParam2(value);
    }).Units("");
    floatParam(90, "Vocoder Mode Param 3", 0.0f, 100.0f, 50.0f, &voc.param3, [impl](float value) {
        impl->vocoder->SetParam3(value);
    }).Units("");

    // Talkbox.
    TalkboxSettings& tb = d.talkboxSettings;
    registerSynth(kTalkboxMode, 91, tb);
    boolParam(138, "Talkbox Env Follows Synth", false, &tb.envelopeFollowsSynth,
        [impl](bool) { impl->UpdateModeCorrection(); });
    floatParam(139, "Talkbox Mode Shift", -100.0f, 100.0f, 0.0f, &tb.shift,
        [impl](float value) { impl->talkbox->GetDctProcessor().setShift(-12.0f + 24.0f * (value + 100.0f) / 200.0f); });
    floatParam(140, "Talkbox Mode Drive", 0.0f, 100.0f, 0.0f, &tb.drive,
        [impl](float value) { impl->talkbox->GetSpeakerStage().setDrive(value / 100.0f); });
    floatParam(141, "Talkbox Mode Speaker", 0.0f, 100.0f, 0.0f, &tb.speaker,
        [impl](float value) { impl->talkbox->GetSpeakerStage().setSpeaker(value / 100.0f); });
    boolParam(142, "Talkbox Mode Solo Carrier For Debugging", false, &tb.soloCarrier, {}).Internal();
    enumParam(143, "Talkbox Mode Sibilance Mode", 2, 1, kSibilanceLabels, &tb.sibilanceMode,
        [impl](unsigned value) { impl->talkbox->SetSibilanceMode(value); });
    // Both the talkbox and the compensation must learn of the change, in this order, so that the
    // latency is worked out with the new mode already set.
    enumParam(144, "Talkbox Mode Latency Mode", 1, 0, kLatencyModeLabels, &tb.latencyMode, [impl](unsigned value) {
        impl->talkbox->SetLatencyMode(value);
        impl->MaybeUpdateLatencyCompensation();
    }).Config();

    // Computer voice.
    CompuSpeakSettings& cs = d.compuSpeakSettings;
    registerSynth(kCompuSpeakMode, 145, cs);
    floatParam(192, "CompuSpeak Bits", 0.0f, 100.0f, 0.0f, &cs.bits, [impl](float value) {
        impl->compuSpeak->GetCompuSpeak().SetBits(value / 100.0f);
    }).Units("%");
    floatParam(193, "CompuSpeak Bytes", 0.0f, 100.0f, 0.0f, &cs.bytes, [impl](float value) {
        impl->compuSpeak->GetCompuSpeak().SetBytes(value / 100.0f);
    }).Units("%");
    floatParam(194, "CompuSpeak Bats", 0.0f, 100.0f, 50.0f, &cs.bats, [impl](float value) {
        impl->compuSpeak->GetCompuSpeak().SetBats(value / 100.0f);
    }).Units("%");
    enumParam(195, "CompuSpeak Mode Mode", 2, 1, kCompuSpeakModelLabels, &cs.model, [impl](unsigned value) {
        // The cast does no checking; the registered range of 0 to 2 is what keeps the value within
        // the three models.
        impl->compuSpeak->GetCompuSpeak().SetMode(static_cast<LoomcraftConstants::CompuSpeakMode>(value));
        impl->MaybeUpdateLatencyCompensation();
    });

    // The harmony voices.
    for (unsigned k = 1; k <= d.voices && k <= kMaxDefaultVoices; ++k) {
        // Its fields are registered as storage, so perVoiceSettings must already have its final
        // size here: resizing it later could move the elements and leave those pointers dangling.
        AutoHarmonyVoiceSettings& voice = d.perVoiceSettings[k - 1];
        const unsigned index = kFirstVoiceParam + 3 * (k - 1);
        // Both interval settings of a voice stay registered whatever the scale; UpdateScale
        // decides which of them is used.
        enumParam(index, String("Auto-Harmony Voice Major/Minor %1 Interval").Arg(k), 14, kDefaultMajorMinor[k - 1],
            kMajorMinorIntervalLabels, &voice.majorMinorInterval, [impl](unsigned) { impl->UpdateScale(); });
        enumParam(index + 1, String("Auto-Harmony Voice Chromatic %1 Interval").Arg(k), 24, kDefaultChromatic[k - 1],
            kChromaticIntervalLabels, &voice.chromaticInterval, [impl](unsigned) { impl->UpdateScale(); });
        auto gain = floatParam(index + 2, String("Auto-Harmony Voice %1 Gain").Arg(k), 0.0f, 100.0f,
            kDefaultVoiceGain[k - 1], &voice.gainPercent, [impl, k](float value) {
                // The linear gain is kept twice, in the voice's settings and in the contiguous
                // array the modes read, so both must be written together. The correction is also
                // told whether the voice is active.
                const float linear = VocalGains::HarmonyVoiceLinearGain(value);
                impl->perVoiceSettings[k - 1].linearGain = linear;
                impl->voiceGains[k - 1] = linear;
                impl->correctionDelegate.SetVoiceEnabled(k - 1, VocalGains::HarmonyVoiceActive(value));
            });
        // The doubler drives voices 2 and 3, so they are not saved on their own.
        if (k == 2 || k == 3)
            gain.Internal();
    }
}

} // namespace DSP
