#pragma once

#include "ui/core/Window.h"

namespace UI {

/// The window that shows a tooltip's text inside the tooltip's own host window. The canvas gives it the
/// text, then reads its size to place the host window below the pointer. The look is the widget's. Main
/// thread.
class ToolTip : public Window {
public:
    using Window::Window;

    /// Shows the text (split into lines) and resizes the window to fit it.
    virtual void setText(const String& text) = 0;
};

} // namespace UI
