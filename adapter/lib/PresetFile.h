#pragma once

#include "ParamTable.h"

#include <string>
#include <vector>

namespace Adapter {

/// A preset file as `render --preset` applies it: the values it stores, set over the instance's own as
/// the editor's preset browser sets them. The module takes values only as element parameters, named
/// "Element Param", so that is how each stored value reaches it. Plain data; any thread.
class PresetFile {
public:
    /// One stored value: the element parameter's full name and the value's text as the file has it.
    struct Setting {
        std::string name;
        std::string value;
    };

    /// Reads a preset file. Values of a category the file marks as not stored are left out. Throws
    /// AdapterError, naming the file, for one that is missing or is no preset.
    static PresetFile Read(const std::string& path);

    /// The file `nameOrPath` means: an existing path as it is, else the preset of that name (case ignored,
    /// without ".xml") in the first of `folders` that holds one, searched with their subfolders. Throws
    /// AdapterError with the nearest names when there is none.
    static std::string Locate(const std::string& nameOrPath, const std::vector<std::string>& folders);

    const std::vector<Setting>& settings() const { return settings_; }
    /// The settings as "NAME=VALUE" for `params`, each value brought inside its range. What `params` lacks,
    /// or what is no number, is passed over, as the preset browser passes it over.
    std::vector<std::string> assignments(const ParamTable& params) const;
    /// Whether the file stores choices kept outside the parameters (patches, curves), which the module
    /// takes only with a whole state and a render therefore leaves as they are.
    bool hasChoicesBeyondParameters() const { return hasChoicesBeyondParameters_; }

private:
    std::vector<Setting> settings_;
    bool hasChoicesBeyondParameters_ = false;
};

} // namespace Adapter
