#pragma once

#include "ui/core/Window.h"

namespace UI {

/// The "Delay Designer" panel: every control on it comes from its layout, "Layout_DelayDesigner". Presses
/// on its empty parts stop here instead of reaching the windows behind it. Starts hidden; the main window
/// shows it on request. Main thread only.
class DelayDesignerPanel : public Window {
public:
    static inline const char* const kLayoutKey = "Layout_DelayDesigner";

    DelayDesignerPanel(Frame* frame, Window* parent, String name);
    ~DelayDesignerPanel() override;

    void resized() override { }
    bool mouseDown(Point position, std::uint32_t flags) override { return true; }
};

} // namespace UI
