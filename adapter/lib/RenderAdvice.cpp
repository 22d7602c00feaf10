/*
 * Turns a render's current parameter values, and the list of those the user set, into advice in
 * plain text, and its clip count into a warning. `Unheard` reads the values through `VoiceValues`,
 * which tells apart a mode that is switched on, one that also has a sounding voice, and one that
 * is heard with the notes at hand. Parameters are looked up by exact name; a missing one either
 * drops the check built on it or reads as a default given by the caller. `ClipWarning` needs a
 * `ClipCount` that has been fed the whole output.
 */
#include "RenderAdvice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Adapter {

// Exactly 1.0 is still full scale and is not counted. The totals carry over from call to call, so
// blocks of any size add up to the same result.
void ClipCount::add(const float* x, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float magnitude = std::fabs(x[i]);
        if (magnitude > 1.0f)
            ++samples;
        // A NaN is no level; it fails this comparison and leaves the peak alone.
        if (magnitude > peak)
            peak = magnitude;
    }
}

namespace RenderAdvice {

namespace {

// The trailing space is part of the prefix: short names are appended to it directly.
constexpr const char* kVoiceElement = "Loomcraft ";
constexpr const char* kHarmonizer = "Harmonizer";
constexpr const char* kModes[] = {kHarmonizer, "Vocoder", "Talkbox", "CompuSpeak"};
constexpr int kHarmonyVoices = 6;
constexpr const char* kEffects[] = {"Delay", "Distort", "Filter", "Shred", "Convolve"};
constexpr const char* kOutputGain = "Gain Output Gain";
// What a mode's gain is raised to in the advice: full, as the factory presets have it.
constexpr const char* kFullModeGain = "100";
// The headroom that the advised output gain leaves under full scale, in dB.
constexpr double kHeadroomDb = 0.1;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Compares addresses, not names, so `given` must point to the same `ParamInfo` objects that the
// table's `find` returns.
bool wasGiven(const std::vector<const ParamInfo*>& given, const ParamInfo* param)
{
    return param && std::find(given.begin(), given.end(), param) != given.end();
}

/// The plain values of the voice element's parameters by their short names; absent ones read as `absent`.
struct VoiceValues {
    const ParamTable& params;
    const ValueOf& valueOf;

    const ParamInfo* param(const std::string& shortName) const
    {
        const std::string name = kVoiceElement + shortName;
        const ParamInfo* found = params.find(name);
        // Only an exact name counts; whatever else `find` may return is treated as absent, so no
        // advice is given about another parameter.
        return found && found->name == name ? found : nullptr;
    }
    float value(const std::string& shortName, float absent) const
    {
        const ParamInfo* found = param(shortName);
        return found ? valueOf(*found) : absent;
    }
    bool modeSwitchedOn(const std::string& mode) const
    {
        // Both halves are needed. A module without one of these parameters reads 0 for it, so the
        // mode counts as off.
        return value(mode + " Mode Enabled", 0.0f) >= 0.5f && value(mode + " Mode Gain", 0.0f) > 0.0f;
    }
    /// The harmonizer sounds through its voices, each with a gain of its own: with every one at 0 it is silent.
    bool harmonyVoicesSilent() const
    {
        bool anyVoice = false, voiceGains = false;
        for (int voiceNumber = 1; voiceNumber <= kHarmonyVoices; ++voiceNumber) {
            const ParamInfo* gain = param(harmonyVoiceGain(voiceNumber));
            voiceGains = voiceGains || gain;
            anyVoice = anyVoice || (gain && valueOf(*gain) > 0.0f);
        }
        // Without any voice gain parameter nothing can be said about the voices, so they are not
        // called silent.
        return voiceGains && !anyVoice;
    }
    bool modeOn(const std::string& mode) const
    {
        return modeSwitchedOn(mode) && (mode != kHarmonizer || !harmonyVoicesSilent());
    }
    static std::string harmonyVoiceGain(int voiceNumber)
    {
        return "Auto-Harmony Voice " + std::to_string(voiceNumber) + " Gain";
    }
    /// In "MIDI Mode" the voice modes play the notes given, and without notes they are silent.
    bool modeHeard(const std::string& mode, bool notes) const
    {
        // With "MIDI Mode" on and no notes, a mode can be on and yet not heard; `Unheard` uses
        // that difference to find modes that are waiting for notes.
        return modeOn(mode) && (notes || value("MIDI Mode", 0.0f) < 0.5f);
    }
};

std::string number(double value, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Notices come in a fixed order: MIDI notes, modes, then either total silence or effects without
// input, and last the side chain. Each is checked on the current values, so a value that came from
// elsewhere than the user's own settings counts as well.
std::vector<std::string> Unheard(const ParamTable& params, const ValueOf& valueOf,
    const std::vector<const ParamInfo*>& given, const std::string& midiFile, const std::string& sidechainFile)
{
    std::vector<std::string> notices;
    const VoiceValues voice{params, valueOf};

    if (const ParamInfo* midiMode = voice.param("MIDI Mode");
        !midiFile.empty() && midiMode && valueOf(*midiMode) < 0.5f)
        notices.push_back("the notes of " + midiFile + " are not played while " + quoted(midiMode->name)
            + " is off; add --set " + quoted(midiMode->name + "=1"));

    for (const std::string mode : kModes) {
        const ParamInfo* enabled = voice.param(mode + " Mode Enabled");
        const ParamInfo* gain = voice.param(mode + " Mode Gain");
        // Only a mode the user touched gets a notice here; a mode left half on by other means is
        // not reported on its own.
        if (!enabled || !gain || !(wasGiven(given, enabled) || wasGiven(given, gain)))
            continue;
        const bool on = valueOf(*enabled) >= 0.5f;
        // Setting "Vocoder Mode Enabled" to 1 while its gain is 0 leads here and suggests the
        // gain. The reverse case below requires the gain itself to have been set, so switching a
        // mode off while its gain stays up gives no notice.
        if (on && valueOf(*gain) <= 0.0f)
            notices.push_back(quoted(enabled->name) + " is on, but " + quoted(gain->name)
                + " is 0, so the mode is silent; add --set " + quoted(gain->name + "=" + kFullModeGain));
        else if (!on && wasGiven(given, gain) && valueOf(*gain) > 0.0f)
            notices.push_back(
                quoted(gain->name) + " is set, but the mode is off; add --set " + quoted(enabled->name + "=1"));
    }

    const bool notes = !midiFile.empty();
    const ParamInfo* wetDry = voice.param("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)");
    const ParamInfo* leadWet = voice.param("Lead Voice Wet Gain (how much of lead voice goes to wet signal)");
    const bool voiceOn = voice.value("Enabled", 1.0f) >= 0.5f;
    // Modes are judged whether or not the user set them, since any sounding mode puts something in
    // the wet signal.
    const bool anyMode = std::any_of(std::begin(kModes), std::end(kModes),
        [&voice, notes](const char* mode) { return voice.modeHeard(mode, notes); });
    // Silence takes all of these together: the mix at its maximum shuts out the dry voice, the
    // lead voice sends nothing to the wet side, and no mode is heard. With the voice element off
    // this does not apply, and the other branch handles it.
    if (voiceOn && wetDry && leadWet && valueOf(*wetDry) >= wetDry->maximum && valueOf(*leadWet) <= 0.0f && !anyMode) {
        // All wet and nothing wet: the output is silence, whatever else was asked for.
        const bool waiting = std::any_of(
            std::begin(kModes), std::end(kModes), [&voice](const char* mode) { return voice.modeOn(mode); });
        const std::string leadName = ParamTable::WithoutNote(leadWet->name);
        const std::string mixName = ParamTable::WithoutNote(wetDry->name);
        // The harmonizer is on with its gain up, and only its voices' gains keep it silent.
        const bool voicesSilent = !waiting && voice.modeSwitchedOn(kHarmonizer) && voice.harmonyVoicesSilent();
        const std::string firstVoiceGain = std::string(kVoiceElement) + VoiceValues::harmonyVoiceGain(1);
        std::string cause;
        if (waiting)
            cause = "the voice modes wait for the notes of a --midi file while "
                + quoted(std::string(kVoiceElement) + "MIDI Mode") + " is on";
        else if (voicesSilent)
            cause = "the harmonizer is on, but every harmony voice is at gain 0 (\"" + std::string(kVoiceElement)
                + "Auto-Harmony Voice 1 Gain\" to " + std::to_string(kHarmonyVoices) + ")";
        else
            cause = "no voice mode is on with its gain above 0";
        // Offers a setting for each way out: the harmony when only its voice gains are missing,
        // the corrected lead voice, or the dry voice by turning the mix to 0.
        notices.push_back("nothing is heard: " + quoted(leadName) + " is 0, " + cause + ", and " + quoted(mixName)
            + " is " + number(wetDry->maximum, "%g") + ", all wet, which leaves out the dry voice; add --set "
            + (voicesSilent ? quoted(firstVoiceGain + "=" + kFullModeGain) + " for the harmony, --set " : std::string())
            + quoted(leadName + "=" + kFullModeGain) + " for the corrected voice, or --set " + quoted(mixName + "=0")
            + " for the voice as it is");
    } else {
        // Reached only when the output is not wholly silent by the test above, so the two notices
        // never appear together.
        std::vector<std::string> effectsOn;
        for (const std::string effect : kEffects) {
            const ParamInfo* enabled = params.find(effect + " Enabled");
            if (enabled && enabled->name == effect + " Enabled" && wasGiven(given, enabled)
                && valueOf(*enabled) >= 0.5f)
                effectsOn.push_back(enabled->name);
        }
        std::string why;
        if (!effectsOn.empty() && wetDry && leadWet) {
            // The order picks the broadest cause first. The last case covers a partly wet mix, say
            // at half, where the dry voice is heard but the effects still receive nothing.
            if (!voiceOn)
                why = quoted(std::string(kVoiceElement) + "Enabled") + " is off";
            else if (valueOf(*wetDry) <= 0.0f)
                why = quoted(ParamTable::WithoutNote(wetDry->name)) + " is 0, all dry";
            else if (valueOf(*leadWet) <= 0.0f && !anyMode)
                why = quoted(ParamTable::WithoutNote(leadWet->name)) + " is 0 and no voice mode is heard";
        }
        // `why` stays empty when something wet does reach the effects, or when the two mix
        // parameters are missing.
        if (!why.empty()) {
            std::string names;
            for (const std::string& name : effectsOn)
                names += (names.empty() ? "" : ", ") + quoted(name);
            notices.push_back(names + (effectsOn.size() > 1 ? " are" : " is")
                + " on, but the effects take only the wet voices, and nothing wet is heard (" + why
                + "); the dry voice joins after the effects, untouched");
        }
    }

    if (const ParamInfo* sidechain = voice.param("Sidechain Enabled");
        !sidechainFile.empty() && sidechain && valueOf(*sidechain) < 0.5f)
        notices.push_back("the side-chain " + sidechainFile + " is not used while " + quoted(sidechain->name)
            + " is off; add --set " + quoted(sidechain->name + "=1"));
    return notices;
}

std::string ClipWarning(
    const std::string& output, const ClipCount& clips, const ParamTable& params, const ValueOf& valueOf)
{
    // Past this point the peak is above 1, so its level in dB is positive.
    if (clips.samples == 0)
        return {};
    const double peakDb = 20.0 * std::log10(double(clips.peak));
    std::string advice;
    const ParamInfo* gain = params.find(kOutputGain);
    // One decimal, rounded down: the advised value must itself keep the peak under full scale.
    const double lowerBy = std::ceil((peakDb + kHeadroomDb) * 10.0) / 10.0;
    // An infinite sample makes the level non-finite; then neither branch gives advice, as no gain
    // could be worked out.
    if (gain && gain->name == kOutputGain && std::isfinite(peakDb)) {
        // Takes the gain as dB and rounds down to a tenth. A peak of 1.5 is 3.52 dB, so `lowerBy`
        // is 3.7, and a gain of 2.5 becomes -1.2. The tiny addition stops a product that falls
        // just under a whole number from costing another tenth.
        const double wanted = std::floor((double(valueOf(*gain)) - lowerBy) * 10.0 + 1e-9) / 10.0;
        if (wanted >= double(gain->minimum))
            advice = "; --set " + quoted(gain->name + "=" + number(wanted, "%.1f"))
                + " would have kept it under full scale";
        else
            advice = "; lower the input: even " + quoted(gain->name + "=" + number(gain->minimum, "%g"))
                + " is not enough";
    } else if (std::isfinite(peakDb)) {
        advice = "; " + number(lowerBy, "%.1f") + " dB less level would have kept it under full scale";
    }
    return output + " clipped: " + std::to_string(clips.samples) + " samples beyond full scale, peak "
        + (std::isfinite(peakDb) ? number(peakDb, "%+.1f") + " dBFS" : std::string("not a number")) + advice;
}

} // namespace RenderAdvice

} // namespace Adapter
