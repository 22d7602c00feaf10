#pragma once

#include "base/Signal.h"
#include "ui/browser/PresetExplorerViewBase.h"

#include <functional>

namespace UI {

/// The product's preset tree: the preset explorer with the product's icons and, on a right click on a
/// row, items that ask for the "<Default>" preset to be set or reset. The view only asks; whoever owns
/// the default preset listens. UI thread.
class LCPresetExplorerView : public PresetExplorerViewBase {
public:
    LCPresetExplorerView(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
        const String& presetFolder, Preset::PresetFileFactoryBase* factory, const PresetExplorerViewSettings& settings,
        int defaultMenu);
    ~LCPresetExplorerView() override;

    void fillContextMenu(Menu& menu, Point point) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    /// The menu a right click opens. The window may be moved into another frame after it is built, so
    /// the view makes it its frame's menu when it is needed.
    void setContextMenu(Menu* menu) { contextMenu_ = menu; }
    void adjustNewPresetValues(Preset::PresetValues& values) override { }

    /// 0 asks to make the current state the default, 1 to reset the default; other values do nothing.
    void onDefaultMenuItem(int item);

    Signal<>& setCurrentAsDefaultRequested() { return setCurrentAsDefaultRequested_; }
    Signal<const String&>& setPresetAsDefaultRequested() { return setPresetAsDefaultRequested_; }
    Signal<>& resetDefaultRequested() { return resetDefaultRequested_; }

    /// Whether "<Default>" differs from the factory's; unset offers no reset.
    std::function<bool()> isDefaultCustomized;

private:
    void addResetItem(Menu& menu);

    Signal<> setCurrentAsDefaultRequested_;
    Signal<const String&> setPresetAsDefaultRequested_;
    Signal<> resetDefaultRequested_;
    int defaultMenu_ = 0;
    Menu* contextMenu_ = nullptr;
};

} // namespace UI
