// The canvas's tooltip and dynamic-help steps: which window the mouse rests on, when its tooltip shows and
// hides, and which help layout belongs to the window under the mouse.

#include "ui/core/Canvas.h"

#include "ui/core/CommandManager.h"
#include "ui/core/Design.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/TickClock.h"
#include "ui/core/ToolTip.h"
#include "ui/core/Window.h"

#include <algorithm>

namespace UI {

namespace {

const String kToolTipHostName("ToolTip HostWindow");
const String kHelpLayoutKeyProperty("HelpLayoutKey");
/// Borderless, never key, not listed, above the editor: the window system's popup options in their order.
constexpr Native::HostWindow::PopupOptions kToolTipPopupOptions{1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};

std::uint32_t elapsedMs(std::uint32_t since, std::uint32_t now) { return now - since; }

bool isLive(const Frame* frame) { return frame->getDesign() && frame->getDesign()->isLive(); }

/// The frame's visible top-level windows that a search visits, top-most first; the focus indicator is left out.
template <typename Visit> bool visitTopWindows(const Frame* frame, Visit visit)
{
    const std::vector<Window*>& windows = frame->getTopWindows();
    const Window* indicator = frame->getFocusIndicator();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* window = *it;
        if (!window || window == indicator || !window->isVisible())
            continue;
        if (visit(window))
            return true;
    }
    return false;
}

} // namespace

Frame* Canvas::getToolTipFrame()
{
    if (!toolTipHost) {
        toolTipHost = Native::createHostWindow(this, kToolTipHostName, nullptr, nullptr);
        if (!toolTipHost)
            return nullptr;
        Frame* frame = toolTipHost->getFrame();
        frame->setPaintEnabled(true);
        frame->setRuntimeDesignDisabled(true);
        toolTipHost->setAccessible(false);
        // Placed by each show.
        toolTipHost->createPopup(nullptr, kToolTipHostName, Rect(0, 0, 0, 0), kToolTipPopupOptions);
    }
    return toolTipHost->getFrame();
}

void Canvas::clearToolTipState()
{
    hoverStart = {};
    lastHide = {};
    lastSubjectCheck = {};
    lastMousePoint = {};
    toolTipSubject = nullptr;
    suppressedWindow = nullptr;
}

void Canvas::setToolTipWindow(Window* window)
{
    if (!toolTipHost)
        return;
    toolTipWindow = window;
    clearToolTipState();
    toolTipHost->getFrame()->setRootWindow(window);
}

void Canvas::hideTooltip()
{
    hideRequested = true;
    showInProgress = true;
    if (!toolTipWindow || !toolTipHost)
        return;
    if (toolTipHost->isShowing()) {
        toolTipHost->hide();
        lastHide = tickMilliseconds();
    }
    toolTipSubject = nullptr;
    hoverStart = {};
    lastMousePoint = {};
}

void Canvas::showTooltip(Window* window)
{
    if (!toolTipWindow || !window)
        return;
    hideRequested = false;
    showInProgress = true;
    // Handlers may fill in the text just in time, hide the tooltip, or delete the window; `windowRemoved`
    // turns the last into a hide.
    showingWindow = window;
    window->toolTipSignal().emit(window);
    showingWindow = nullptr;
    const bool hiddenMeanwhile = hideRequested;
    hideRequested = false;
    showInProgress = false;
    if (hiddenMeanwhile || !toolTipWindow)
        return;

    toolTipSubject = window;
    suppressedWindow = window;
    const String text = window->getToolTip();
    if (text.IsEmpty()) {
        toolTipWindow->hide();
        return;
    }
    if (auto* widget = dynamic_cast<ToolTip*>(toolTipWindow))
        widget->setText(text);
    else
        toolTipWindow->setText(text);
    toolTipWindow->show();

    const Point mouse = Native::getMouseScreenLocation();
    const Rect wanted(
        Point{mouse.x, mouse.y + kToolTipOffsetY}, Size{toolTipWindow->getWidth(), toolTipWindow->getHeight()});
    const Rect placed = Native::fitRectToScreen(wanted);
    toolTipHost->setFrameRect(placed.left, placed.top, placed.width(), placed.height());
    toolTipHost->show(false);
}

Frame* Canvas::findFrameUnderMouse() const
{
    void* view = Native::viewAtScreenPoint(Native::getMouseScreenLocation());
    if (!view)
        return nullptr;
    for (Frame* frame : frames) {
        Native::HostWindow* host = frame->getHostWindow();
        if (host && host->getNativeView() && host->getNativeView() == view)
            return frame;
    }
    return nullptr;
}

void Canvas::updateToolTip()
{
    if (!toolTipWindow || !toolTipHost)
        return;
    const std::uint32_t now = tickMilliseconds();
    std::uint32_t delay = initialDelay;
    if (lastHide.IsValid() && elapsedMs(lastHide.Value(), now) <= reshowWindow)
        delay = 0;

    if (hoverStart.IsValid() && elapsedMs(hoverStart.Value(), now) >= delay) {
        hoverStart = {};
        Frame* frame = findFrameUnderMouse();
        // Over another program's window, or none of ours: the pending hover is used up.
        if (!frame)
            return;
        if (!isLive(frame)) {
            const Point point = frame->getMousePosition();
            Window* found = nullptr;
            visitTopWindows(frame, [&](Window* top) { return findToolTipWindow(frame, top, point, found); });
            if (found)
                showTooltip(found);
        }
    }

    if (toolTipSubject
        && (!lastSubjectCheck.IsValid() || elapsedMs(lastSubjectCheck.Value(), now) >= kToolTipSubjectCheckMs)) {
        lastSubjectCheck = now;
        Frame* subjectFrame = toolTipSubject->getFrame();
        const Point origin = subjectFrame ? subjectFrame->getScreenOrigin() : Point{};
        const Rect onScreen = toolTipSubject->getAbsoluteRect().translated(origin);
        if (onScreen.contains(Native::getMouseScreenLocation()))
            return;
        hideTooltip();
        hoverStart = now;
        suppressedWindow = nullptr;
    }
}

bool Canvas::findToolTipWindow(Frame* frame, Window* window, Point point, Window*& found) const
{
    if (!window || !window->getAbsoluteRect().contains(point))
        return false;
    const std::vector<Window*>& children = window->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->isVisible() && findToolTipWindow(frame, *it, point, found))
            return true;
    }
    // The text comes from the composite owner when there is one.
    if (window->getToolTip().IsEmpty() || window == suppressedWindow || isCoveredAt(window, point))
        return false;
    found = window;
    return true;
}

bool Canvas::isCoveredAt(Window* window, Point point) const
{
    for (Window* level = window; level; level = level->getParent()) {
        Window* parent = level->getParent();
        const std::vector<Window*>* siblings = nullptr;
        if (parent)
            siblings = &parent->getChildren();
        else if (level->getFrame())
            siblings = &level->getFrame()->getTopWindows();
        if (!siblings)
            return true;
        auto position = std::find(siblings->begin(), siblings->end(), level);
        if (position == siblings->end())
            return true;
        for (auto above = position + 1; above != siblings->end(); ++above) {
            Window* sibling = *above;
            if (sibling && sibling->isVisibleWithin(nullptr) && sibling->getAbsoluteRect().contains(point))
                return true;
        }
    }
    return false;
}

void Canvas::noteMouseEvent(Frame* frame, int kind, Point point)
{
    if (!toolTipHost || !toolTipWindow || frame == toolTipHost->getFrame())
        return;
    const bool isMove = kind == Frame::MouseMove;
    // The mouse has left the window shown last: it may show its tooltip again.
    if (suppressedWindow && !suppressedWindow->getAbsoluteRect().contains(point))
        suppressedWindow = nullptr;
    if (toolTipSubject && (!isMove || !toolTipSubject->getAbsoluteRect().contains(point)))
        hideTooltip();
    // A click or a wheel turn ends the quick re-show period.
    if (!isMove)
        lastHide = {};
    if (!toolTipSubject && (!isMove || !lastMousePoint.IsValid() || point != lastMousePoint.Value()))
        hoverStart = tickMilliseconds();
    lastMousePoint = point;
}

void Canvas::windowRemoved(Window* window)
{
    if (window == showingWindow) {
        showingWindow = nullptr;
        hideRequested = true;
    }
    if (window == lastHelpWindow)
        lastHelpWindow = nullptr;
    if (window == suppressedWindow)
        suppressedWindow = nullptr;
    if (window == toolTipSubject)
        hideTooltip();
    if (window == toolTipWindow && toolTipHost) {
        toolTipWindow = nullptr;
        clearToolTipState();
        toolTipHost->getFrame()->setRootWindow(nullptr);
    }
}

bool Canvas::findHelpWindow(Window* window, Point point, Window*& found) const
{
    if (!window || !window->getAbsoluteRect().contains(point))
        return false;
    const std::vector<Window*>& children = window->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->isVisible() && findHelpWindow(*it, point, found))
            return true;
    }
    if (!window->hasHelpLayoutKey() || window->getHelpLayoutKey().IsEmpty())
        return false;
    found = window;
    return true;
}

bool Canvas::findHelpWindowUnderMouse(Window*& found) const
{
    Frame* frame = findFrameUnderMouse();
    if (!frame || isLive(frame))
        return false;
    const Point point = frame->getMousePosition();
    return visitTopWindows(frame, [&](Window* top) { return findHelpWindow(top, point, found); });
}

void Canvas::updateDynamicHelp()
{
    // Finding the window under the mouse asks the window system where the pointer is and which of its
    // windows holds it, several round trips on every tick; without anybody to tell, the step is skipped.
    // Nothing is remembered meanwhile, so the first window hovered after the command appears is told.
    if (!commandManager->hasCommand(Command::SetDynamicHelpLayoutCommand::kCommandID)) {
        lastHelpWindow = nullptr;
        return;
    }
    Window* window = nullptr;
    if (!findHelpWindowUnderMouse(window))
        return;
    // Remembered also while the mouse is elsewhere, so coming back to the same window asks nothing again.
    if (window == lastHelpWindow)
        return;
    lastHelpWindow = window;
    const checked_value<String> key = window->GetValue<String>(kHelpLayoutKeyProperty);
    if (key.IsValid() && !key.Value().IsEmpty())
        commandManager->invoke(Command::SetDynamicHelpLayoutCommand(window, key.Value()));
}

} // namespace UI
