#pragma once

#include "ParamTable.h"

#include <map>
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

    /// A preset that `--preset` finds: its name, the path below its folder without ".xml" ("Harmony",
    /// "Mine/Harmony"), and its file.
    struct Entry {
        std::string name;
        std::string path;
    };
    /// The presets of `folders` and their subfolders, each folder's in order of their names; a name that an
    /// earlier folder has already (case ignored) is that folder's.
    static std::vector<Entry> List(const std::vector<std::string>& folders);

    /// The file that `--preset` found, and the names of the other presets that a bare name could have meant.
    struct Located {
        std::string path;
        std::vector<std::string> othersOfTheName;
    };
    /// The file `nameOrPath` means: an existing path as it is; else the preset of that name in `folders`
    /// (see List; case ignored), with the presets in subfolders whose own name is the same; else the one
    /// preset whose own name, without the subfolders it lies in, it is. Throws AdapterError naming every
    /// preset it could mean when it means several in subfolders, and the nearest names when it means none.
    static Located Locate(const std::string& nameOrPath, const std::vector<std::string>& folders);

    const std::vector<Setting>& settings() const { return settings_; }
    /// The settings as "NAME=VALUE" for `params`, each value brought inside its range. What `params` lacks,
    /// or what is no number, is passed over, as the preset browser passes it over.
    std::vector<std::string> assignments(const ParamTable& params) const;
    /// The choices the file keeps outside the parameters (patches, curves), as each element's extra bytes
    /// by its name: the module takes them only with a whole state, so a render leaves them as they are. An
    /// element whose bytes choose nothing (an empty dictionary) is left out.
    const std::map<std::string, std::string>& choicesBeyondParameters() const { return choices_; }

private:
    std::vector<Setting> settings_;
    std::map<std::string, std::string> choices_;
};

} // namespace Adapter
