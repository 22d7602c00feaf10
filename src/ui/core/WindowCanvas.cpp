#include "ui/core/Window.h"

#include "ui/core/Canvas.h"
#include "ui/core/CommandInvocation.h"
#include "ui/core/Frame.h"
#include "ui/core/LayoutFile.h"

// The window's links to the canvas and to the layout files.

namespace UI {

void Window::attachCanvasStyle()
{
    if (Canvas* canvas = getCanvas())
        SetStyleSheet(canvas->styleSheet);
}

void Window::pushPaintWindow()
{
    if (Canvas* canvas = getCanvas())
        canvas->pushPaintWindow(this);
}

void Window::popPaintWindow()
{
    if (Canvas* canvas = getCanvas())
        canvas->popPaintWindow(this);
}

checked_value<unsigned> Window::getPaletteColor(const String& name) const
{
    const Canvas* canvas = getCanvas();
    return canvas ? canvas->getPaletteColor(name) : checked_value<unsigned>();
}

bool Window::invokeCommand(Command::CommandInvocation& invocation)
{
    return frame_ ? frame_->invokeCommand(invocation) : false;
}

bool Window::invokeCommand(const String& commandID, void* argument)
{
    Command::CommandInvocation invocation(commandID, argument);
    return invokeCommand(invocation);
}

bool Window::loadLayout() { return loadLayout(layoutKey_); }
bool Window::loadLayout(const String& key) { return loadKeyedLayout(frame_, this, key); }
bool Window::saveLayout(bool writeRoot) { return saveKeyedLayout(frame_, this, layoutKey_, writeRoot); }

} // namespace UI
