#pragma once

#include "TessalyPlugin.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Adapter {

/// One element parameter as the module describes it.
struct ParamInfo {
    std::uint32_t index = 0;
    std::string name;
    std::string units;
    std::vector<std::string> labels;
    std::uint32_t kind = TESSALY_PARAM_FLOAT;
    /// How the value is kept: 0 with the state and presets, 1 in the settings file, 2 not at all.
    std::uint32_t storage = 0;
    static constexpr std::uint32_t kSettingsFileStorage = 1;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
};

/// The element parameters of an instance, looked up by name, with the text forms users type for values.
/// Plain data; any thread.
class ParamTable {
public:
    ParamTable() = default;
    explicit ParamTable(std::vector<ParamInfo> params);
    /// Takes the module's description records.
    static ParamTable FromRecords(const std::vector<TessalyElementParamInfo>& records);

    const std::vector<ParamInfo>& params() const { return params_; }
    /// The parameters that `name` means, ASCII case ignored: the one of exactly that name; else those whose
    /// name without its parenthesised note is that name; else those whose name begins with it.
    std::vector<const ParamInfo*> matching(const std::string& name) const;
    /// The one parameter that `name` means (see `matching`); null when it means none or several.
    const ParamInfo* find(const std::string& name) const;
    /// Up to `count` names closest to `name` (see Nearest::Names). They are everyday settings, those that
    /// `tessaly params` lists, unless a meter's, a display's or the module's own setting is the closest of all.
    std::vector<std::string> nearest(const std::string& name, std::size_t count = 3) const;
    /// The command that lists every one of `names`: "tessaly params", or "tessaly params --all" where one of
    /// them is not an everyday setting.
    std::string listingOf(const std::vector<std::string>& names) const;
    /// Parameters whose name, units or labels contain every one of `words` (case ignored); all for no
    /// words. Without `everything`, only everyday settings (see IsEverydaySetting).
    std::vector<const ParamInfo*> filter(const std::vector<std::string>& words, bool everything = true) const;

    /// Whether a user sets `param` to shape the sound: not a meter's, the spectrum's, the window's or the
    /// host's, not kept in the settings file, not for debugging and not the module's own bookkeeping.
    static bool IsEverydaySetting(const ParamInfo& param);
    /// `name` without a trailing parenthesised note: "Wet Gain (how much)" is "Wet Gain".
    static std::string WithoutNote(const std::string& name);

    /// The editor's own text for each of a choice's labels, where it shows other words; empty for most
    /// choices. `--set` takes either; states and presets keep the choice's index, so neither text is stored.
    static std::vector<std::string> ShownLabels(const ParamInfo& param);

    /// The plain value that `text` means for `param`: a number inside its range, a label of a choice (or its
    /// index), or on/off for a switch. Throws AdapterError naming the parameter, what it takes and `text`.
    /// A number may carry the parameter's unit ("-6 dB", "300 ms") or a larger one ("2.25 kHz", "0.3 s"), and
    /// a note name may be given as a flat ("Bb" for the choice "A#").
    static float ParseValue(const ParamInfo& param, const std::string& text);
    /// The value as a user would type it back: a label for a choice, on/off for a switch, else a number.
    static std::string FormatValue(const ParamInfo& param, float value);
    /// "NAME=VALUE" split at the first '='; throws AdapterError when either side is missing.
    static std::pair<std::string, std::string> SplitAssignment(const std::string& assignment);
    /// Each "NAME=VALUE" as its parameter and plain value, in order. Throws AdapterError at the first that
    /// names no parameter (the message offers the nearest names) or gives a value the parameter cannot take.
    std::vector<std::pair<const ParamInfo*, float>> resolveAssignments(
        const std::vector<std::string>& assignments) const;

private:
    /// The sharp note ("a#") of a flat one ("Bb"), lower case; empty for anything else.
    static std::string SharpForFlat(const std::string& note);
    /// What a number in the unit `typed` is multiplied by to be in `units`; none when they differ in kind.
    static std::optional<double> UnitFactor(const std::string& typed, const std::string& units);

    // Elements whose parameters set up what a display shows, or the editor's window and the host's link.
    static constexpr const char* kInspectionElements[] = {"Level Meter ", "Spectrum ", "Global "};
    // Parameters that the module and the host keep for themselves.
    static constexpr const char* kBookkeepingEndings[] = {" Is Processing", " Preset Changing Bypass", " True Bypass"};
    static constexpr const char* kDebuggingMark = "For Debugging";

    std::vector<ParamInfo> params_;
};

} // namespace Adapter
