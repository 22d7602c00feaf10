#pragma once

#include "base/ConfigFile.h"
#include "base/String.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetPluginAccess.h"

#include <cstdint>

namespace TestSupport {

/// A stand-in for the instance as the preset code sees it: the product's names and versions over a
/// binding to some element set, settings under a name of the test's own, and a folder template, data
/// folder and processing flag the test may change. Header-only, so fuzz targets can use it without
/// the support library. Main thread only.
class TestPresetAccess : public Preset::PresetPluginAccess {
public:
    TestPresetAccess(Preset::PresetDSPInterfaceBase* binding, const String& settingsName)
        : binding_(binding)
        , settings_(settingsName)
    {
    }
    Preset::PresetDSPInterfaceBase* getPresetBinding() override { return binding_; }
    String getShortName() const override { return String("Tessaly"); }
    std::uint32_t getVersionNumber() const override { return 1000; }
    std::uint32_t getBuildNumber() const override { return 14; }
    std::uint32_t getPresetParamsVersion() const override { return 1; }
    Util::ConfigFile& getSettings() override { return settings_; }
    void setPresetFolderSetting(const String& folder) override
    {
        settings_.SetString(String(Preset::kPresetFolderKey), folder);
    }
    String getProductDataFolder() override { return dataFolder; }
    String getPresetFolderTemplate() const override { return folderTemplate; }
    String getProductFolderName() const override { return String("Tessaly"); }
    bool isProcessingActive() const override { return processing; }

    String dataFolder;
    String folderTemplate{"%USERDOCS%Halvorn/Tessaly/Global Presets"};
    bool processing = false;

private:
    Preset::PresetDSPInterfaceBase* binding_ = nullptr;
    Util::ConfigFile settings_;
};

} // namespace TestSupport
