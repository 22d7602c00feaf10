#pragma once

#include "ui/core/Window.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"

#include <memory>

namespace WidgetTest {

/// Paints one window alone, on opaque black, into a context that reaches from the frame's origin to the
/// window's bottom-right corner: pixels are read at frame coordinates times the scale.
inline std::shared_ptr<UI::DIBits> paintAlone(UI::Window& window, float scale = 1.0f)
{
    const UI::Rect area = window.getAbsoluteRect();
    UI::MemoryDrawContext context(String("paint"));
    context.resize(UI::Size(area.right + 1, area.bottom + 1), scale);
    context.drawRect(UI::Rect(0, area.right, 0, area.bottom), 1, 0xFF000000u, 255);
    UI::Window::paintWindow(context, &window);
    return context.copyToBitmap();
}

} // namespace WidgetTest
