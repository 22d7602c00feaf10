#pragma once

#include "base/Object.h"
#include "base/String.h"

#include <memory>

namespace Preset {

class PresetFileBase;
class PresetPluginAccess;

/// Makes preset file objects for the code that must not know the product, and finds the folder the
/// presets live in. The instance's transform owns one. UI thread.
class PresetFileFactoryBase : public Object {
public:
    PresetFileFactoryBase()
        : Object(String("PresetFileFactoryBase"))
    {
    }
    ~PresetFileFactoryBase() override = default;

    /// A new, prepared file object.
    virtual std::shared_ptr<PresetFileBase> newPresetFile() = 0;
    /// True when `path` lies inside a folder presets live in; none without a product.
    virtual bool isInPresetFolders(const String& path) const { return false; }

    /// The folder the user chose ("PresetFolder") when it still exists, normalised and ending in "/";
    /// otherwise the product's default, which may not exist yet.
    static String getPresetFolder(PresetPluginAccess& plugin);
    /// True when `path` (after folding "." and "..") lies inside the chosen preset folder or the product's
    /// default one.
    static bool IsInPresetFolders(PresetPluginAccess& plugin, const String& path);
};

/// The product's factory: prepared `LCPluginPresetFile` objects of one instance.
class LCPluginPresetFileFactory : public PresetFileFactoryBase {
public:
    explicit LCPluginPresetFileFactory(PresetPluginAccess& plugin)
        : plugin_(&plugin)
    {
    }

    std::shared_ptr<PresetFileBase> newPresetFile() override { return createPresetFile(*plugin_); }
    bool isInPresetFolders(const String& path) const override { return IsInPresetFolders(*plugin_, path); }
    static std::shared_ptr<PresetFileBase> createPresetFile(PresetPluginAccess& plugin);

private:
    PresetPluginAccess* plugin_ = nullptr;
};

} // namespace Preset
