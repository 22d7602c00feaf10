/*
 * Opens a designer tool in a host window of its own and measures how far laid-out widgets really
 * draw, so that a tool can choose its width and place fields beside labels. openToolWindow()
 * prepares the native host first and then makes the tool the root of the frame. The measuring
 * functions rest on rightmostColumn(), which answers in absolute, inclusive columns; the other two
 * turn that answer into a width or a position within the parent.
 */
#include "ui/design/ToolWindow.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>

namespace UI {

void openToolWindow(Frame& frame, Window& tool, const ToolWindowSpec& spec)
{
    Canvas* canvas = frame.getCanvas();
    // A frame without a host of this kind skips the native setup but still gets its root,
    // background and design setting.
    if (auto* host = dynamic_cast<Native::HostWindowBase*>(frame.getHostWindow())) {
        Native::HostWindowStyle style;
        style.panel = true;
        style.closable = true;
        style.minimizable = true;
        style.resizable = true;
        style.zoomable = false;
        host->minWidth = spec.minimumContent.width;
        host->minHeight = spec.minimumContent.height;
        // The editor's view owns the tool rather than holding it: a window of its own, with the manager's
        // title bar, that can be moved off what is being designed and stays above the editor.
        void* editorView = canvas && canvas->mainFrame ? canvas->mainFrame->getNativeView() : nullptr;
        const Rect outer = Native::frameRectForContentRect(spec.content, false, style, spec.title);
        host->open(editorView, nullptr, spec.title, outer, false, false, style, false, true);
        host->setParentWindow(editorView);
        host->setTitle(spec.title, false);
    }
    frame.setRuntimeDesignDisabled(true);
    frame.setPaintEnabled(true);
    frame.setRootWindow(&tool);
    frame.setBackgroundColor(checked_value<std::uint32_t>(spec.background));
}

int rightmostColumn(Window& window)
{
    if (!window.isVisible())
        return 0;
    const Rect r = window.getAbsoluteRect();
    int right = r.width() > 0 ? r.right : 0;
    // Right edges are inclusive, hence the minus 1 below: a text 40 wide that starts at column 10
    // ends at column 49.
    if (auto* text = dynamic_cast<Text*>(&window); text && !text->getText().IsEmpty())
        right = std::max(right, r.left + text->measureWidth(text->getText()) - 1);
    for (Window* child : window.getChildren())
        right = std::max(right, rightmostColumn(*child));
    return right;
}

int widthForChildren(Window& window, const Window* except, int margin)
{
    const int left = window.getAbsolutePosition().x;
    // Starting one column left of the window makes the result just the margin when there are no
    // children. With left 100, a child drawing to 419 and margin 10, the width is 419 - 100 + 1 +
    // 10 = 330.
    int right = left - 1;
    for (Window* child : window.getChildren())
        if (child != except)
            right = std::max(right, rightmostColumn(*child));
    return right - left + 1 + margin;
}

int columnPastLabel(Window& label, int gap)
{
    const int parentLeft = label.getParent() ? label.getParent()->getAbsolutePosition().x : 0;
    // With the parent at 0, a label drawing to column 139 and a gap of 5, the result is 145, which
    // leaves columns 140 to 144 blank.
    return rightmostColumn(label) - parentLeft + 1 + gap;
}

} // namespace UI
