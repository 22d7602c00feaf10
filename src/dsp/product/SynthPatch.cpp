/*
 * Converts synthesizer settings between three forms: JSON text in a file, a `Patch` of keyed
 * values, and the indexed parameter list an element takes. Loading goes from
 * `PatchFolder::Refresh` through `Patch::Read`, and the patch found is then turned into values by
 * `MakePatchData`; saving goes from `MakePatch` through `Patch::Write` to `Patch::Save`. Both
 * directions use one row table, so a key is written and looked up under the same name. Bad input
 * is dropped without a report: reading yields nothing and the folder scan moves on to the next
 * file. The state kept between calls is the folder's map of patches by title, which every look-up
 * rebuilds.
 */
#include "dsp/product/SynthPatch.h"

#include "base/Dictionary.h"
#include "base/DictionaryJSON.h"
#include "base/Exception.h"
#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"

#include <exception>

namespace SynthPatch {

namespace {

// The left column is what files store, so a renamed key makes existing files fall back to the
// default for that row. The right column must match the element's parameter name exactly once the
// mode is filled in. Row order is also the order of `SynthPatchData::params`. A row left out would
// still compile, but leave null pointers at the end of the array.
constexpr std::array<KeyRow, kParameterRowCount> kRows{{
    {"Voice Detuning", "%1 Mode Detune (spread between voices)"},
    {"Vibrato Rate", "%1 Mode Pitch LFO Rate"},
    {"Vibrato Amount", "%1 Mode Pitch LFO Amount"},
    {"Voice Follow Delay LFO Rate", "%1 Mode Time LFO Rate"},
    {"Voice Follow Delay LFO Amount", "%1 Mode Time LFO Amount"},
    {"Voice Envelope Attack Time", "%1 Mode Envelope Attack Time"},
    {"Voice Envelope Release Time", "%1 Mode Envelope Release Time"},
    {"Shape LFO Rate", "%1 Mode Synthesizer LFO Frequency"},
    {"Shape LFO Shape", "%1 Mode Synthesizer LFO Shape"},
    {"Shape LFO Enabled", "%1 Mode Synthesizer LFO Enable"},
    {"Shape LFO Mode", "%1 Mode Synthesizer LFO Mode"},
    {"Decimate Pitch", "%1 Mode Synthesizer Pitch Decimation"},
    {"Decimate Pitch Rate", "%1 Mode Synth Pitch Decimation Rate"},
    {"Decimate Pitch Threshold", "%1 Mode Synth Pitch Decimation Noise Threshold"},
    {"Portamento Time", "%1 Mode Synthesizer Portamento Time"},
    {"Portamento Mode", "%1 Mode Synthesizer Portamento Mode"},
    {"Oscillator Detuning", "%1 Mode Synthesizer Oscillator Detune"},
    {"Noise Osc Crush Frequency", "%1 Mode Synthesizer Noise Osc Crush Frequency (only valid in crush mode)"},
    {"Noise Osc Mode", "%1 Mode Synthesizer Noise Osc Mode"},
    {"Noise Osc Gain", "%1 Mode Synthesizer Noise Gain"},
    {"Noise Osc Decimate LFO Amount", "%1 Mode Synthesizer Noise LFO Amount"},
    {"Noise Osc Decimate Voice Follow", "%1 Mode Synthesizer Noise Voice Follow"},
    {"Osc 1 Waveshape", "%1 Mode Oscillator 1 Waveshape"},
    {"Osc 1 Waveshape LFO Amount", "%1 Mode Oscillator 1 Waveshape LFO Amount"},
    {"Osc 1 Pitch LFO Amount", "%1 Mode Oscillator 1 Pitch LFO Amount"},
    {"Osc 1 Waveshape Envelope Follow", "%1 Mode Oscillator 1 Waveshape Voice Envelope Follow"},
    {"Osc 1 Octave", "%1 Mode Oscillator 1 Octave"},
    {"Osc 1 Gain", "%1 Mode Oscillator 1 Gain"},
    {"Osc 2 Waveshape", "%1 Mode Oscillator 2 Waveshape"},
    {"Osc 2 Waveshape LFO Amount", "%1 Mode Oscillator 2 Waveshape LFO Amount"},
    {"Osc 2 Pitch LFO Amount", "%1 Mode Oscillator 2 Pitch LFO Amount"},
    {"Osc 2 Waveshape Envelope Follow", "%1 Mode Oscillator 2 Waveshape Voice Envelope Follow"},
    {"Osc 2 Octave", "%1 Mode Oscillator 2 Octave"},
    {"Osc 2 Gain", "%1 Mode Oscillator 2 Gain"},
    {"Osc 3 Waveshape", "%1 Mode Oscillator 3 Waveshape"},
    {"Osc 3 Waveshape LFO Amount", "%1 Mode Oscillator 3 Waveshape LFO Amount"},
    {"Osc 3 Pitch LFO Amount", "%1 Mode Oscillator 3 Pitch LFO Amount"},
    {"Osc 3 Waveshape Envelope Follow", "%1 Mode Oscillator 3 Waveshape Voice Envelope Follow"},
    {"Osc 3 Octave", "%1 Mode Oscillator 3 Octave"},
    {"Osc 3 Gain", "%1 Mode Oscillator 3 Gain"},
}};

const char* const kFilePattern = "*.lcpatch";

// A missing key and a value that is not text both come back as an empty string, so callers need
// just one check.
String stringUnder(const Util::Dictionary& dictionary, const char* key)
{
    auto value = dictionary.Lookup(String(key));
    if (!value)
        return String();
    const String* text = value.Value().AsString();
    return text ? *text : String();
}

// Refuses the whole text at the first failed check, and lets the parser's exceptions through;
// `Patch::Read` turns those into an empty result.
std::optional<Patch> readChecked(const std::string& text)
{
    // The reader leaves the last byte out, which the writer's closing line feed is for. A hand-made
    // file that ends right at its closing brace is still a valid patch, so it gets its line feed here.
    std::string document = text;
    // The empty test has to come first, since `back()` on an empty string is undefined. Text that
    // already ends in white space or a zero byte can lose that byte without harm to the JSON:
    // "{...}" gets a line feed, "{...} " stays as it is.
    if (document.empty()
        || (document.back() != '\n' && document.back() != '\r' && document.back() != ' ' && document.back() != '\t'
            && document.back() != '\0'))
        document.push_back('\n');
    auto parsed = Util::JSONToDictionary(document);
    if (!parsed || parsed.Value().IsEmpty())
        return std::nullopt;
    const Util::Dictionary& root = parsed.Value();

    // Just the part before the first dot counts, compared as text: "0.0.0" and "0.7" pass, "1.0"
    // and "00.1" do not. A missing version fails here too.
    const auto version = stringUnder(root, "version").Split('.');
    if (version.empty() || version.front() != String("0"))
        return std::nullopt;
    Patch patch;
    patch.title = stringUnder(root, "title");
    if (patch.title.IsEmpty())
        return std::nullopt;
    auto parametersValue = root.Lookup(String("parameters"));
    const Util::Dictionary* parameters = parametersValue ? parametersValue.Value().AsDictionary() : nullptr;
    if (!parameters || parameters->IsEmpty())
        return std::nullopt;
    // Each value keeps the kind it has in the file, with unsigned tried first. A value of another
    // kind, such as a nested dictionary, is left out without refusing the patch; its row then
    // takes the default in `MakePatchData`.
    for (const auto& [key, value] : *parameters) {
        if (const auto* u = value.AsUInt())
            patch.parameters[key] = *u;
        else if (const auto* f = value.AsFloat())
            patch.parameters[key] = *f;
        else if (const auto* b = value.AsBool())
            patch.parameters[key] = *b;
        else if (const auto* s = value.AsString())
            patch.parameters[key] = *s;
    }
    return patch;
}

} // namespace

// The `extern` declaration in the header gives this constant external linkage; a const pointer at
// namespace scope would otherwise be private to this source.
const char* const kLFOWavetableKey = "LFO Wavetable";

const std::array<KeyRow, kParameterRowCount>& ParameterRows() { return kRows; }

String OscillatorWavetableKey(unsigned oscillator)
{
    return String("Oscillator Wavetable %1").Arg(String(std::to_string(oscillator + 1)));
}

// For the "Osc 1 Gain" row and "Talkbox" this gives "Talkbox Mode Oscillator 1 Gain", the name
// handed to `IndexForName`.
String ParameterName(const KeyRow& row, const String& modeName) { return String(row.parameterTemplate).Arg(modeName); }

std::optional<Patch> Patch::Read(const std::string& text)
{
    // A value of the wrong JSON kind makes the reader throw; one bad file must not stop a folder scan,
    // let alone the element that scans it while it is being built.
    try {
        return readChecked(text);
    } catch (const Exception::Base&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

String Patch::Write(const Patch& patch)
{
    Util::Dictionary root;
    // `readChecked` accepts a leading "0" and nothing else, so another first number here would
    // make saved patches unreadable to it.
    root.SetString(String("version"), String("0.0.0"));
    root.SetString(String("title"), patch.title);
    Util::Dictionary parameters;
    for (const auto& [name, value] : patch.parameters) {
        const String& key = name; // a plain reference, which lambdas may capture
        // The visitor passes on the type the variant holds, so a bool is stored as a bool and a
        // number as its own kind.
        std::visit([&parameters, &key](const auto& v) { parameters.Find(key) = v; }, value);
    }
    root.SetDictionary(String("parameters"), std::move(parameters));
    return String(Util::DictionaryToJSON(std::move(root)));
}

bool Patch::Save(const String& path, const Patch& patch)
{
    if (path.IsEmpty())
        return false;
    const std::string bytes = Write(patch).ToStdString();
    return Util::File::WriteReplacing(path, bytes.data(), static_cast<std::uint32_t>(bytes.size())).IsOk();
}

void PatchFolder::Refresh()
{
    // Emptied before the scan, so titles whose files are gone do not linger. References into
    // `GetPatches()` taken earlier end here.
    patches_.clear();
    std::vector<String> names;
    Util::Folder::ListFiles(folder_, names, String(kFilePattern), false, false);
    for (const String& name : names) {
        Util::File file(Util::Path::Join(folder_, name));
        if (!file.Open(Util::File::OpenRead))
            continue;
        const auto size = file.Size();
        // Checked before the read, so an oversized file is never loaded into memory. A file of
        // exactly 1048576 bytes still passes.
        if (!size || size.Value() > Patch::kMaxFileBytes)
            continue;
        auto bytes = file.ReadAll();
        if (!bytes)
            continue;
        const auto& data = bytes.Value();
        auto patch = Patch::Read(std::string(data.begin(), data.end()));
        // Keyed by the title inside the file, not the file name. A plain `insert` would keep the
        // earlier of two files with one title.
        if (patch)
            patches_.insert_or_assign(patch->title, std::move(*patch));
    }
}

// Rereads the whole folder for each call, and returns a copy, which outlives the next rescan.
std::optional<Patch> PatchFolder::FindPatch(const String& title)
{
    Refresh();
    auto found = patches_.find(title);
    if (found == patches_.end())
        return std::nullopt;
    return found->second;
}

// The result holds titles rather than file names, in the map's key order. Files that were skipped
// do not appear, and files sharing a title give one entry.
std::vector<String> ListPatchFiles(PatchFolder& folder)
{
    folder.Refresh();
    std::vector<String> titles;
    for (const auto& entry : folder.GetPatches())
        titles.push_back(entry.first);
    return titles;
}

SynthPatchData MakePatchData(const Patch& patch, const String& modeName, const ModeParameters& parameters)
{
    SynthPatchData data;
    // Wavetable names must be text: an absent key and a number or bool under it both give an empty
    // name.
    auto textUnder = [&patch](const String& key) {
        auto found = patch.parameters.find(key);
        const String* text = found != patch.parameters.end() ? std::get_if<String>(&found->second) : nullptr;
        return text ? *text : String();
    };
    for (unsigned n = 0; n < kOscillatorCount; ++n)
        data.oscillatorTables[n] = textUnder(OscillatorWavetableKey(n));
    data.lfoTable = textUnder(String(kLFOWavetableKey));

    data.params.reserve(kParameterRowCount);
    // Adds one entry per row whether or not the patch has the key, so applying the data leaves no
    // row at its earlier setting.
    for (const KeyRow& row : kRows) {
        SynthPatchData::Param param;
        param.index = parameters.IndexForName(ParameterName(row, modeName));
        auto found = patch.parameters.find(String(row.key));
        if (found == patch.parameters.end()) {
            param.value = parameters.DefaultOf(param.index);
        } else {
            std::visit(
                [&param](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // `Param::value` has no text alternative, so text becomes the bool false and
                    // `Kind()` then reports Bool. Other values are assigned as they are, and
                    // `Kind()` follows the type the patch holds, because the variant's order
                    // matches the numbering of `ParamKind`.
                    if constexpr (std::is_same_v<T, String>)
                        param.value = false;
                    else
                        param.value = v;
                },
                found->second);
        }
        data.params.push_back(param);
    }
    return data;
}

Patch MakePatch(const String& title, const String& modeName, const ModeParameters& parameters,
    const std::array<String, kOscillatorCount>& oscillatorTables, const String& lfoTable)
{
    Patch patch;
    patch.title = title;
    // Stored even when the name is empty; `MakePatchData` reads an empty name and an absent key
    // alike.
    for (unsigned n = 0; n < kOscillatorCount; ++n)
        patch.parameters[OscillatorWavetableKey(n)] = oscillatorTables[n];
    patch.parameters[String(kLFOWavetableKey)] = lfoTable;
    // The mode's name goes into the look-up but not into the stored key: "Vocoder Mode Pitch LFO
    // Rate" is saved under "Vibrato Rate". With the four wavetable names, a patch made here holds
    // 44 entries.
    for (const KeyRow& row : kRows) {
        const uint32_t index = parameters.IndexForName(ParameterName(row, modeName));
        std::visit([&patch, &row](auto v) { patch.parameters[String(row.key)] = v; }, parameters.CurrentOf(index));
    }
    return patch;
}

} // namespace SynthPatch
