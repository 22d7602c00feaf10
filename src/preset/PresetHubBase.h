#pragma once

#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace DSP::PresetState {
class PresetState;
}

namespace Preset {

class PresetDSPInterfaceBase;
class PresetFileBase;

/// Loads, caches and applies presets for one instance and keeps the current preset's path in the
/// preset state element, so that it travels with the instance state. A file that changed on disk since
/// it was cached is read again; a file that cannot be read is neither cached nor returned. The
/// transform owns the hub and ticks it from its 100 ms idle work. UI thread only.
class PresetHubBase : public Object {
public:
    using CategoryMap = std::map<String, bool>;

    PresetHubBase(
        DSP::PresetState::PresetState& state, PresetFileFactoryBase& factory, PresetDSPInterfaceBase& binding);
    ~PresetHubBase() override;

    /// Every category a preset can carry, each enabled.
    virtual CategoryMap getEnabledCategories() const = 0;
    /// Brings values written with an older parameter layout up to the current one. This product's layouts
    /// need no conversion, so the hook does nothing unless a product overrides it.
    virtual void convertValues(PresetValues& values, std::uint32_t paramsVersion) { }
    virtual void pollPendingApply();
    virtual bool acceptLoadedFile(const std::shared_ptr<PresetFileBase>& file) { return true; }
    virtual bool shouldDeferApply(const std::shared_ptr<PresetFileBase>& file, const PresetValues& values)
    {
        return false;
    }
    virtual bool isProcessingActive() const { return true; }
    virtual void setPresetChangingBypass(bool bypass) { }
    virtual bool isReadyToApply() const { return true; }

    /// Null when the file does not exist or cannot be read as a preset (the reason is in the info text).
    std::shared_ptr<PresetFileBase> loadPreset(const String& path);
    void removePreset(const String& path);
    String getCurrentPresetPath() const;
    /// Whether the current preset's file may be opened. Its path travels with the instance state, which a
    /// project from anywhere can bring: only a file inside the preset folders, or the one the user last
    /// loaded through this hub, is opened.
    bool mayOpenCurrentPreset() const;
    void setCurrentPresetLabel(const String& label, bool useAsDefault);
    void onPresetLoaded(const String& path, const std::shared_ptr<PresetFileBase>& file);
    void applyPreset(const std::shared_ptr<PresetFileBase>& file, const PresetValues& values);
    void completePendingApply();
    void onPresetApplied(const String& name);
    void makeDefaultPreset();

    Signal<const String&>& getStatusSignal() { return statusSignal_; }
    Signal<>& getApplyStartingSignal() { return applyStartingSignal_; }
    Signal<>& getAppliedSignal() { return appliedSignal_; }
    Signal<>& getPresetLoadedSignal() { return presetLoadedSignal_; }
    bool isApplying() const { return applying_; }
    /// What the preset window reads presets with and captures, compares and watches values through.
    PresetFileFactoryBase& getFactory() const { return *factory_; }
    PresetDSPInterfaceBase& getDSPInterface() const { return *binding_; }
    bool isApplyPending() const { return applyPending_; }
    const PresetValues& getCurrentValues() const { return currentValues_; }
    const std::shared_ptr<PresetFileBase>& getDefaultPreset() const { return defaultPreset_; }
    const std::optional<String>& getInfoText() const { return infoText_; }
    void setCategoryFilter(const CategoryMap& filter) { categoryFilter_ = filter; }

protected:
    PresetDSPInterfaceBase& getBinding() const { return *binding_; }

private:
    struct CachedFile {
        std::shared_ptr<PresetFileBase> file;
        std::int64_t modifiedTicks = 0;
        std::uint64_t sizeBytes = 0;
    };

    void applyNow(const PresetValues& values);

    Signal<const String&> statusSignal_;
    Signal<> applyStartingSignal_;
    Signal<> appliedSignal_;
    Signal<> presetLoadedSignal_;
    PresetFileFactoryBase* factory_ = nullptr;
    PresetDSPInterfaceBase* binding_ = nullptr;
    PresetValues currentValues_;
    bool applying_ = false;
    std::optional<String> statusText_;
    DSP::PresetState::PresetState* state_ = nullptr;
    std::map<String, CachedFile> cache_;
    String chosenPath_; ///< the path of the preset the user loaded last
    std::optional<String> infoText_;
    std::shared_ptr<PresetFileBase> defaultPreset_;
    bool applyPending_ = false;
    bool bypassRequested_ = false;
    std::shared_ptr<PresetFileBase> pendingFile_;
    PresetValues pendingValues_;
    CategoryMap categoryFilter_;
};

} // namespace Preset
