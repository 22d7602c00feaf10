#pragma once

#include "base/Signal.h"
#include "ui/browser/PresetWindowBase.h"

namespace Preset {
class PresetPluginAccess;
}

namespace UI {

class Menu;
class StretchableBitmap;

/// The product's preset browser: the preset window with the product's controls over a stretched
/// background, placed by the layout "Layout_PresetWindow", always undocked and 479 x 493 pixels. Only the
/// tree, "Add", "Delete", "New Folder" and the comment are shown; text labels named "Add Label", "Delete
/// Label" and "New Label" in the layout act as those buttons. The preset folder is the instance's. The
/// editor builds one per opening inside a host window of its own and calls `updatePresetList` before
/// showing it. UI thread.
class LCPresetWindow : public PresetWindowBase {
public:
    static constexpr int kWidth = 479;
    static constexpr int kHeight = 493;
    static inline const String kLayoutKey{"Layout_PresetWindow"};

    LCPresetWindow(Frame* frame, Window* parent, Preset::PresetPluginAccess* plugin, Preset::PresetHubBase* hub);
    ~LCPresetWindow() override;

    void layoutLoaded() override;
    void draw(DrawContext& context) override;
    void resized() override;

    void collectTabOrder(std::vector<Window*>& windows) override;
    void init() override;
    void layoutControls() override;
    void applyWindowSize() override;
    PushButton* makeButton(Frame* frame, Window* parent, const String& name, const String& label) override;
    CheckBox* makeCheckBox(
        Frame* frame, Window* parent, const String& name, const String& label, Controller::BoolParam* param) override;
    RadioButton* makeRadioButton(Frame* frame, Window* parent, const String& name, const String& label) override;
    Edit* makeEdit(Frame* frame, Window* parent, const String& name, const String& text) override;
    PresetExplorerViewBase* makeExplorerView(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
        const String& presetFolder, Preset::PresetFileFactoryBase* factory) override;
    String getPresetFolder() override;
    void setPresetFolder(const String& folder) override;

    /// Relays the hub's signal that a preset's values reached the parameters.
    Signal<>& presetApplied() { return presetApplied_; }
    StretchableBitmap* getBackground() const { return background_; }
    Menu* getMenu() const { return menu_; }

private:
    Signal<> presetApplied_;
    StretchableBitmap* background_ = nullptr;
    Menu* menu_ = nullptr;
    Preset::PresetPluginAccess* plugin_ = nullptr;
};

} // namespace UI
