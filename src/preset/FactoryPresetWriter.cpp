/*
 * Turns a table of preset definitions into preset files and holds the table for the product. Each
 * definition starts from a fresh file with default values, has its settings checked and applied
 * one by one, and is then saved. The checks go against the file's own stored parameters, so a
 * misspelt name or a badly typed value in the table stops the run with an error that names the
 * preset.
 */
#include "preset/FactoryPresetWriter.h"

#include "base/Path.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileBase.h"
#include "preset/PresetFileFactoryBase.h"

namespace Preset {

namespace {

// The kind of value already stored decides which text is accepted: index 0 needs a float, index 1
// exactly "0" or "1", and any other index an unsigned decimal number. For a switch, "true" is
// therefore refused.
bool ValueIsReadable(const PresetParamValueVariant& record, const String& text)
{
    switch (record.index()) {
    case 0:
        return text.ToFloat().IsValid();
    case 1:
        return text == String("0") || text == String("1");
    default:
        return text.ToUInt(10).IsValid();
    }
}

} // namespace

// Files are saved one at a time, so those written before a failure stay on disk. An empty list of
// definitions succeeds without writing anything.
PresetResult FactoryPresetWriter::write(const String& folder, std::span<const FactoryPresetDefinition> definitions)
{
    for (const FactoryPresetDefinition& definition : definitions) {
        std::shared_ptr<PresetFileBase> file = files_->newPresetFile();
        if (!file)
            return ParseError("No preset file for %1").AddArg(definition.name);
        // Defaults go in before the settings; the other way round they would wipe them out.
        file->setDefaultValues();
        for (const FactoryPresetDefinition::Setting& setting : definition.settings) {
            const String element(setting.element);
            const String param(setting.param);
            const String value(setting.value);
            // The lookup proves that the parameter exists and also supplies the kind of value for
            // the check below.
            const PresetParamValueVariant* record = file->getValues().findParam(element, param);
            if (record == nullptr)
                return ParseError("%1: no stored parameter %2 of %3")
                    .AddArg(definition.name)
                    .AddArg(param)
                    .AddArg(element);
            if (!ValueIsReadable(*record, value))
                return ValueError("%1: %2 cannot be %3").AddArg(definition.name).AddArg(param).AddArg(value);
            file->setParamValueText(element, param, value);
        }
        file->setMetadata(String(PresetFileBase::kComments), String(definition.comment));
        const String path = Util::Path::Join(Util::Path::MakeFolder(folder), String(definition.name) + ".xml");
        // Taken after the loop, so the saved values include every setting.
        PresetValues values = file->getValues();
        if (PresetResult result = file->save(path, values, true); !result)
            return result;
    }
    return {};
}

// Names and values point at string literals, so they stay valid after the return. Element and
// parameter names must match the stored ones exactly, or write stops.
std::vector<FactoryPresetDefinition> FactoryPresetWriter::productPresets()
{
    constexpr const char* kElement = "Loomcraft";
    using S = FactoryPresetDefinition::Setting;
    // Every preset names each mode switch, so that it sounds the same whatever was loaded before.
    const S noHarmony{kElement, "Harmonizer Mode Enabled", "0"};
    const S noVocoder{kElement, "Vocoder Mode Enabled", "0"};
    const S noTalkbox{kElement, "Talkbox Mode Enabled", "0"};
    const S noCompuSpeak{kElement, "CompuSpeak Mode Enabled", "0"};
    const S leadOut{kElement, "Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", "100"};
    const S noLeadWet{kElement, "Lead Voice Wet Gain (how much of lead voice goes to wet signal)", "0"};
    const S majorScale{kElement, "Scale Type", "1"};
    // The first preset turns all four modes off and each of the others turns on exactly one. Only
    // the first two set the scale; the rest leave it at its default.
    return {
        {"Corrected Lead", "The voice pulled onto C major, fastest correction",
            {leadOut, {kElement, "Lead Voice Wet Gain (how much of lead voice goes to wet signal)", "100"}, noHarmony,
                noVocoder, noTalkbox, noCompuSpeak, majorScale}},
        {"Harmony", "A third above the voice in C major",
            {leadOut, noLeadWet, {kElement, "Harmonizer Mode Enabled", "1"}, noVocoder, noTalkbox, noCompuSpeak,
                majorScale, {kElement, "Auto-Harmony Voice Major/Minor 1 Interval", "5"}}},
        {"Vocoder", "The vocoder played from the voice's pitch or from MIDI",
            {leadOut, noLeadWet, noHarmony, {kElement, "Vocoder Mode Enabled", "1"},
                {kElement, "Vocoder Mode Gain", "100"}, noTalkbox, noCompuSpeak}},
        {"Talkbox", "The talkbox played from the voice's pitch or from MIDI",
            {leadOut, noLeadWet, noHarmony, noVocoder, {kElement, "Talkbox Mode Enabled", "1"},
                {kElement, "Talkbox Mode Gain", "100"}, noCompuSpeak}},
        {"Computer Voice", "The computer voice played from the voice's pitch or from MIDI",
            {leadOut, noLeadWet, noHarmony, noVocoder, noTalkbox, {kElement, "CompuSpeak Mode Enabled", "1"},
                {kElement, "CompuSpeak Mode Gain", "100"}}},
    };
}

} // namespace Preset
