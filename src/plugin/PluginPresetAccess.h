#pragma once

#include "preset/PresetPluginAccess.h"

class Plugin;

/// Lets the preset layer reach its instance: the definition's names and versions, the settings, the
/// element set's preset binding and whether audio is running. UI thread.
class PluginPresetAccess final : public Preset::PresetPluginAccess {
public:
    /// Presets of this product carry parameter layout 1.
    static constexpr std::uint32_t kPresetParamsVersion = 1;

    explicit PluginPresetAccess(Plugin& plugin)
        : plugin_(&plugin)
    {
    }

    Preset::PresetDSPInterfaceBase* getPresetBinding() override;
    String getShortName() const override;
    std::uint32_t getVersionNumber() const override;
    std::uint32_t getBuildNumber() const override;
    std::uint32_t getPresetParamsVersion() const override { return kPresetParamsVersion; }
    Util::ConfigFile& getSettings() override;
    void setPresetFolderSetting(const String& folder) override;
    String getProductDataFolder() override;
    String getPresetFolderTemplate() const override;
    String getProductFolderName() const override;
    bool isProcessingActive() const override;

private:
    Plugin* plugin_ = nullptr;
};
