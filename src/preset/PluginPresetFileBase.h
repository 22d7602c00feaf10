#pragma once

#include "preset/PresetFileBase.h"

#include <memory>

namespace Preset {

class PresetPluginAccess;

/// A preset file bound to one instance: the root name and the version numbers come from the product's
/// definition, the values from the instance's element set. UI thread.
class PluginPresetFileBase : public PresetFileBase {
public:
    explicit PluginPresetFileBase(PresetPluginAccess& plugin)
        : plugin_(&plugin)
    {
    }

    PresetDSPInterfaceBase* getDSPInterface() override;
    String getRootElementName() const override;
    std::uint32_t getCurrentPluginVersion() const override;
    std::uint32_t getCurrentPluginBuild() const override;
    std::uint32_t getCurrentParamsVersion() const override;
    bool isParamsVersionSupported(checked_value<std::uint32_t> version) const override;
    /// Any release of the same thousand up to this one reads the file; a newer one may hold values
    /// this release does not understand.
    bool isPluginVersionSupported(checked_value<std::uint32_t> version) const override;
    Util::ConfigFile* getConfigFile() override;

    PresetPluginAccess& getPlugin() const { return *plugin_; }

private:
    PresetPluginAccess* plugin_ = nullptr;
};

/// The product's preset file.
class LCPluginPresetFile : public PluginPresetFileBase {
public:
    using PluginPresetFileBase::PluginPresetFileBase;
};

} // namespace Preset
