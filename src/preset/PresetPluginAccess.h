#pragma once

#include "base/String.h"

#include <cstdint>

namespace Util {
class ConfigFile;
}

namespace Preset {

class PresetDSPInterfaceBase;

/// The key of the product preferences that holds the preset folder the user chose.
inline constexpr const char* kPresetFolderKey = "PresetFolder";

/// What presets need of the instance they belong to. The instance sits above the preset layer, so it
/// implements this and hands it down. UI thread.
class PresetPluginAccess {
public:
    virtual ~PresetPluginAccess() = default;

    /// The element set's preset binding; null before the set is built.
    virtual PresetDSPInterfaceBase* getPresetBinding() = 0;
    /// The product's short name, the root element of its preset files.
    virtual String getShortName() const = 0;
    virtual std::uint32_t getVersionNumber() const = 0;
    virtual std::uint32_t getBuildNumber() const = 0;
    virtual std::uint32_t getPresetParamsVersion() const = 0;
    /// The product's preferences ("PresetFolder", "VerbosePreset").
    virtual Util::ConfigFile& getSettings() = 0;
    /// Stores the folder the user chose for presets under kPresetFolderKey of the product's preferences.
    virtual void setPresetFolderSetting(const String& folder) = 0;
    /// The user's data folder of the product, created when missing.
    virtual String getProductDataFolder() = 0;
    virtual String getPresetFolderTemplate() const = 0;
    virtual String getProductFolderName() const = 0;
    /// Inside a block, or the last block ended only moments ago.
    virtual bool isProcessingActive() const = 0;
};

} // namespace Preset
