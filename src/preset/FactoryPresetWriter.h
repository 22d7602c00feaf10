#pragma once

#include "base/String.h"
#include "preset/PresetResult.h"

#include <span>
#include <vector>

namespace Preset {

class PresetDSPInterfaceBase;
class PresetFileFactoryBase;

/// One factory preset: the product's defaults with a few parameters changed. Values are the texts a
/// preset file holds (numbers, and "0" or "1" for switches).
struct FactoryPresetDefinition {
    struct Setting {
        const char* element;
        const char* param;
        const char* value;
    };
    const char* name;
    const char* comment;
    std::vector<Setting> settings;
};

/// Writes the shipped presets with the product's own preset code, so they carry exactly what a user's
/// saved preset carries. A setting that names no stored parameter, or a value of the wrong kind, stops
/// the writer: a factory preset must never silently fall back to a default. UI thread, or a tool's
/// only thread.
class FactoryPresetWriter {
public:
    FactoryPresetWriter(PresetDSPInterfaceBase& binding, PresetFileFactoryBase& files)
        : binding_(&binding)
        , files_(&files)
    {
    }

    /// Writes "<name>.xml" into the folder for each definition; the first failure ends it.
    PresetResult write(const String& folder, std::span<const FactoryPresetDefinition> definitions);

    /// The product's five: corrected lead, harmony, and one for each synthesizer mode.
    static std::vector<FactoryPresetDefinition> productPresets();

private:
    PresetDSPInterfaceBase* binding_ = nullptr;
    PresetFileFactoryBase* files_ = nullptr;
};

} // namespace Preset
