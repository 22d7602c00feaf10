#pragma once

#include "TessalyPlugin.h"

#include <cstdint>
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
    /// The parameter of that exact name, ASCII case ignored; null when there is none.
    const ParamInfo* find(const std::string& name) const;
    /// Up to `count` names closest to `name`: those that contain it first, then by edit distance.
    std::vector<std::string> nearest(const std::string& name, std::size_t count = 3) const;
    /// Parameters whose name, units or labels contain `text` (case ignored); all for an empty text.
    std::vector<const ParamInfo*> filter(const std::string& text) const;

    /// The plain value that `text` means for `param`: a number inside its range, a label of a choice (or its
    /// index), or on/off for a switch. Throws AdapterError naming the parameter, what it takes and `text`.
    static float ParseValue(const ParamInfo& param, const std::string& text);
    /// The value as a user would type it back: a label for a choice, on/off for a switch, else a number.
    static std::string FormatValue(const ParamInfo& param, float value);
    /// "NAME=VALUE" split at the first '='; throws AdapterError when either side is missing.
    static std::pair<std::string, std::string> SplitAssignment(const std::string& assignment);
    /// Each "NAME=VALUE" as its parameter and plain value, in order. Throws AdapterError at the first that
    /// names no parameter (the message offers the nearest names) or gives a value the parameter cannot take.
    std::vector<std::pair<const ParamInfo*, float>> resolveAssignments(const std::vector<std::string>& assignments) const;

private:
    std::vector<ParamInfo> params_;
};

} // namespace Adapter
