#pragma once

namespace Preset {

/// Makes and reads the product's preset files. The instance's transform owns one; the preset layer
/// supplies the product's. UI thread.
class PresetFileFactoryBase {
public:
    virtual ~PresetFileFactoryBase() = default;
};

/// Loads, saves and applies presets to the elements of one instance. The transform owns it and makes
/// a new one whenever the elements are rebuilt, so that it binds to the new preset-state element.
/// UI thread, under the instance's UI section.
class PresetHubBase {
public:
    virtual ~PresetHubBase() = default;
    /// The deferred work's tick: applies a pending preset once the elements allow it.
    virtual void idle() {}
};

} // namespace Preset
