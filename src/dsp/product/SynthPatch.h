#pragma once

#include "base/String.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace SynthPatch {

/// A value a patch can hold: float, bool, unsigned or text (wavetable names).
using Value = std::variant<float, bool, uint32_t, String>;

/// The kinds of synthesizer parameter a patch stores, numbered as the parameter machinery counts them.
enum class ParamKind : unsigned { Float = 0, Bool = 1, UInt = 2 };

/// One row of the fixed table that ties a patch key to a mode parameter; "%1" in the template is the
/// mode's name ("Vocoder", "Talkbox", "CompuSpeak").
struct KeyRow {
    const char* key;
    const char* parameterTemplate;
};

constexpr unsigned kParameterRowCount = 40;
/// The 40 parameter rows in their fixed order.
const std::array<KeyRow, kParameterRowCount>& ParameterRows();
/// "Oscillator Wavetable 1" to "Oscillator Wavetable 3" for oscillators 0 to 2.
String OscillatorWavetableKey(unsigned oscillator);
extern const char* const kLFOWavetableKey;
constexpr unsigned kOscillatorCount = 3;

/// A named set of settings for one synthesizer mode, as stored in one "*.lcpatch" file: the values of
/// the mode's synthesizer parameters and the names of its oscillator and LFO wavetables. A plain value;
/// reading and writing run on the UI thread.
struct Patch {
    String title;
    std::map<String, Value> parameters;

    static constexpr std::size_t kMaxFileBytes = 1048576;

    /// The patch in a file's text, or nothing for text that does not parse, a version other than 0.x,
    /// an empty title or no parameters. Never throws.
    static std::optional<Patch> Read(const std::string& text);
    /// The file text, ending with a line feed.
    static String Write(const Patch& patch);
    /// Saves the patch's text to `path`: written beside it (".NAME.saving") and renamed over it, so a full
    /// disk or a crash meanwhile leaves the earlier file whole. False, with nothing left beside it, on failure.
    static bool Save(const String& path, const Patch& patch);

    friend bool operator==(const Patch&, const Patch&) = default;
};

/// The patches of one mode's folder, rescanned at every look-up so that files the user adds or removes
/// are seen at once. UI thread only.
class PatchFolder {
public:
    explicit PatchFolder(const String& folder)
        : folder_(folder)
    {
    }

    /// Reads every "*.lcpatch" file of the folder; unreadable, oversized and invalid files are skipped,
    /// and of two files with one title the one listed later wins.
    void Refresh();
    std::optional<Patch> FindPatch(const String& title);
    const std::map<String, Patch>& GetPatches() const noexcept { return patches_; }
    const String& GetFolder() const noexcept { return folder_; }

private:
    std::map<String, Patch> patches_;
    String folder_;
};

/// Every title in the folder, in order, after a rescan.
std::vector<String> ListPatchFiles(PatchFolder& folder);

/// What applying a patch to a mode hands the element: a value for each of the 40 parameters, in table
/// order, and the wavetable names (empty where the patch has none).
struct SynthPatchData {
    struct Param {
        uint32_t index = 0;
        std::variant<float, bool, uint32_t> value;
        ParamKind Kind() const noexcept { return static_cast<ParamKind>(value.index()); }
    };
    std::vector<Param> params;
    std::array<String, kOscillatorCount> oscillatorTables;
    String lfoTable;
};

/// The element's side of the conversions: its parameters by name.
class ModeParameters {
public:
    virtual ~ModeParameters() = default;
    virtual uint32_t IndexForName(const String& name) const = 0;
    virtual ParamKind KindOf(uint32_t index) const = 0;
    virtual std::variant<float, bool, uint32_t> DefaultOf(uint32_t index) const = 0;
    /// The current value as the editor sees it.
    virtual std::variant<float, bool, uint32_t> CurrentOf(uint32_t index) const = 0;
};

/// The parameter name of a row for a mode ("Vocoder", "Talkbox" or "CompuSpeak").
String ParameterName(const KeyRow& row, const String& modeName);
/// Values for every row: the patch's own where it has the key (text counts as false), else the default.
SynthPatchData MakePatchData(const Patch& patch, const String& modeName, const ModeParameters& parameters);
/// A patch of the mode's current values under `title` with the given wavetable names.
Patch MakePatch(const String& title, const String& modeName, const ModeParameters& parameters,
    const std::array<String, kOscillatorCount>& oscillatorTables, const String& lfoTable);

} // namespace SynthPatch
