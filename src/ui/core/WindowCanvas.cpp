#include "ui/core/Window.h"

#include "ui/core/CommandInvocation.h"
#include "ui/core/Frame.h"

// The window's links to the canvas and to the layout files.

namespace UI {

void Window::attachCanvasStyle() {}
void Window::pushPaintWindow() {}
void Window::popPaintWindow() {}

checked_value<unsigned> Window::getPaletteColor(const String& name) const { return {}; }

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
bool Window::loadLayout(const String& key) { return false; }
bool Window::saveLayout(bool writeRoot) { return false; }

} // namespace UI
