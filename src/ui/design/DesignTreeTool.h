#pragma once

#include "ui/core/Window.h"

namespace UI {

/// What the design aid and the design sessions ask of the window tree tool.
class DesignTreeTool : public Window {
public:
    using Window::Window;
    virtual void setSelectedExpanded(bool expanded) = 0;
    virtual void selectPreviousWindow() = 0;
    virtual void selectNextWindow() = 0;
};

} // namespace UI
