/*
 * Routes mouse, keyboard and drag events from the host to the windows of a frame. The dispatch
 * methods wrap the route methods and log the outcome for test automation. A mouse event passes the
 * filter and the design layer, then goes to the capture window or down the window tree, children
 * before parents. A key goes to the root window, then the visible dialog, then up from the focus
 * window. Handlers may delete windows at almost any step, so removalCount_ is noted before a call
 * and, if it changed, a pointer is looked up in the tree before it is used again.
 */
#include "ui/core/Frame.h"

#include "base/TestAutomationEvents.h"
#include "ui/core/Design.h"
#include "ui/core/DialogBase.h"
#include "ui/core/DragInfo.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/HostWindow.h"
#include "ui/core/Window.h"

#include <algorithm>

namespace UI {

namespace {

bool isVisibleAndEnabled(const Window* window) { return window->isVisible() && window->isEnabled(); }

// Windows a handler deletes while an event is being delivered must not be touched afterwards; these
// walks keep a copy of the list they iterate and check that each entry is still in the live list.
bool stillChildOf(const Window* parent, const Window* child) { return parent->hasChild(child); }

} // namespace

// ---- mouse ---------------------------------------------------------------------------------------

bool Frame::dispatchMouseEvent(int kind, Point point, std::uint32_t flags, int wheel)
{
    const bool handled = routeMouseEvent(kind, point, flags, wheel);
    // The log gets the point as it arrived, since routeMouseEvent shifts only its own copy. The
    // frame is still used here, so it has to outlive the handlers.
    logMouseEventForAutomation(kind, point, flags, handled);
    return handled;
}

void Frame::logMouseEventForAutomation(int kind, Point point, std::uint32_t flags, bool handled) const
{
    if (!TestAutomation::isActive())
        return;
    TestAutomation::FrameScreenPlacement placement;
    placement.inHostWindow = hostWindow_ != nullptr;
    const Point origin = getScreenOrigin();
    placement.originX = origin.x;
    placement.originY = origin.y;
    TestAutomation::logMouseEvent(kind, point.x, point.y, static_cast<std::int32_t>(flags), handled, placement);
}

bool Frame::routeMouseEvent(int kind, Point point, std::uint32_t flags, int wheel)
{
    if (nativeView_ == nullptr || !isInputEnabled())
        return false;
    // Windows work in frame coordinates: with a view offset of (10, 20), an incoming (110, 70)
    // becomes (100, 50).
    point = Point(point.x - viewOffset_.x, point.y - viewOffset_.y);

    noteMouseEventInCanvas(kind, point, flags, wheel);

    // This comes before the filter, so a click that the filter swallows still brings the host
    // window forward.
    if ((kind == LeftDown || kind == RightDown) && hostWindow_ && !hostWindow_->isKeyWindow() && activateOnClick())
        hostWindow_->bringToFront();

    if (filterMouseEvent(kind, point, flags, wheel))
        return true;
    // New mouse input is dropped while a dialog is in transition, but a window that already holds
    // the capture keeps getting events, such as the button release it waits for.
    if (isDialogInTransition() && captureWindow_ == nullptr)
        return false;
    if (design_ && design_->onMouse(kind, point, flags, wheel))
        return true;

    // Allows one hover update for this event. When the pointer is outside the frame the flag is
    // false and updateHover returns at once.
    hoverCheckPending_ = mouseInside_;

    bool delivered = false;
    Window* cursorWindow = nullptr;
    if (captureWindow_) {
        // The local copy is needed because the handler may change captureWindow_ during the call.
        Window* const capture = captureWindow_;
        const Point origin = capture->getAbsolutePosition();
        cursorWindow = capture;
        const std::uint64_t seen = removalCount_;
        delivered = sendMouseEventToWindow(kind, capture, Point(point.x - origin.x, point.y - origin.y), flags, wheel);
        // The handler may have destroyed the window; the frame forgets it then, and so do we.
        if (removalCount_ != seen && !stillInFrame(capture))
            cursorWindow = nullptr;
    } else {
        const std::uint64_t seen = removalCount_;
        delivered = deliverMouseToTopWindows(kind, point, flags, wheel, cursorWindow, false);
        if (cursorWindow && removalCount_ != seen && !stillInFrame(cursorWindow))
            cursorWindow = nullptr;
    }

    bool cursorSetByWindow = false;
    if (kind == MouseMove || kind == CursorUpdate) {
        if (cursorWindow) {
            Dialog::Base* const visibleDialog = getVisibleDialog();
            // Catches a pointer over the visible dialog while the cursor window is not part of
            // that dialog; the window beneath must not choose the cursor there.
            const bool outsideDialog = visibleDialog && visibleDialog->getAbsoluteRect().contains(point)
                && !cursorWindow->isDescendantOf(visibleDialog, true);
            if (outsideDialog) {
                Cursor::setArrow();
            } else {
                cursorWindow->getCursor().set();
                cursorSetByWindow = true;
            }
        } else {
            Cursor::setArrow();
        }
    }
    // Setting a window's cursor counts as handling the event even if no window took the move
    // itself.
    return delivered || cursorSetByWindow;
}

bool Frame::stillInFrame(const Window* window) const
{
    // A window is alive and ours while it can be reached from the top-level list. The search compares
    // pointers only and never reads through `window`, which may be gone.
    std::vector<const Window*> pending(topWindows_.begin(), topWindows_.end());
    // In the worst case this visits the whole tree, which is why callers compare removalCount_
    // first and search only after a removal.
    while (!pending.empty()) {
        const Window* walk = pending.back();
        pending.pop_back();
        if (walk == nullptr)
            continue;
        if (walk == window)
            return true;
        pending.insert(pending.end(), walk->getChildren().begin(), walk->getChildren().end());
    }
    return false;
}

bool Frame::sendMouseEventToWindow(int kind, Window* window, Point point, std::uint32_t flags, int wheel)
{
    if (window == nullptr)
        return false;
    switch (kind) {
    case LeftDown:
        return window->mouseDown(point, flags);
    case LeftUp:
        return window->mouseUp(point, flags);
    case LeftDoubleClick:
        return window->mouseDoubleClick(point, flags);
    case RightDown:
        return window->rightMouseDown(point, flags);
    case RightUp:
        return window->rightMouseUp(point, flags);
    case RightDoubleClick:
        return window->rightMouseDoubleClick(point, flags);
    case MouseMove: {
        // The point is relative to the window, while updateHover wants frame coordinates: a window
        // at (40, 30) and a point of (5, 6) give (45, 36).
        const Point origin = window->getAbsolutePosition();
        const std::uint64_t seen = removalCount_;
        updateHover(Point(origin.x + point.x, origin.y + point.y));
        // Hover calls may delete the window.
        if (removalCount_ != seen && !stillInFrame(window))
            return false;
        // A plain move reaches only windows that track the mouse or hold the capture; with a
        // button down it reaches the others too. Returning false lets deliverMouseToSubtree offer
        // the move to the parent.
        if ((flags & (LeftButtonFlag | RightButtonFlag)) != 0 || window == captureWindow_ || window->tracksMouse())
            return window->mouseMove(point, flags);
        return false;
    }
    case MouseWheel:
        return window->mouseWheel(point, wheel, flags);
    default:
        return false;
    }
}

bool Frame::deliverMouseToTopWindows(
    int kind, Point point, std::uint32_t flags, int wheel, Window*& cursorWindow, bool probe)
{
    if (kind == CursorUpdate)
        return false;
    Dialog::Base* const visibleDialog = getVisibleDialog();
    // A modal dialog shuts out the other top-level windows: if its subtree does not take the
    // event, nobody else is asked.
    if (visibleDialog && visibleDialog->isModal())
        return deliverMouseToSubtree(visibleDialog, kind, point, flags, wheel, cursorWindow, probe);

    const std::vector<Window*> windows = topWindows_;
    const std::uint64_t seen = removalCount_;
    // Later entries are tried first, as with children further down, so the last window in the list
    // wins where several overlap.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* window = *it;
        if (window == nullptr)
            continue;
        // The focus indicator is passed over when it is last in the list, so that it does not
        // catch events meant for the window it surrounds.
        if (focusIndicator_ && it == windows.rbegin() && window == static_cast<Window*>(focusIndicator_))
            continue;
        // These are all top-level windows, so a look at the live top-level list is enough and the
        // full tree search is not needed.
        if (removalCount_ != seen && std::find(topWindows_.begin(), topWindows_.end(), window) == topWindows_.end())
            continue;
        if (isVisibleAndEnabled(window)
            && deliverMouseToSubtree(window, kind, point, flags, wheel, cursorWindow, probe))
            return true;
    }
    return false;
}

bool Frame::deliverMouseToSubtree(
    Window* window, int kind, Point point, std::uint32_t flags, int wheel, Window*& cursorWindow, bool probe)
{
    if (window == nullptr)
        return false;
    const Point origin = window->getAbsolutePosition();
    const Rect& rect = window->getRect();
    // Only the width and height of the rect are used here, measured from the absolute origin. Both
    // edges count as inside: an origin of 10 and a width of 20 accept x from 10 to 30.
    if (point.x < origin.x || point.x > origin.x + rect.right - rect.left || point.y < origin.y
        || point.y > origin.y + rect.bottom - rect.top)
        return false;
    // Parts of a window that stick out of the frame get no events; a frame 200 wide accepts x from
    // 0 to 199.
    if (point.x < 0 || point.y < 0 || point.x > size_.width - 1 || point.y > size_.height - 1)
        return false;

    // A deeper window replaces its ancestor as the cursor's owner, but a window from another
    // branch cannot replace one already found.
    if (window->hasExplicitCursor() && (cursorWindow == nullptr || window->isDescendantOf(cursorWindow, false)))
        cursorWindow = window;

    const std::vector<Window*> children = window->getChildren();
    const std::uint64_t seen = removalCount_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Window* child = *it;
        if (removalCount_ != seen) {
            // A handler further down deleted windows: this one may be among them, and so may the
            // siblings still to be tried.
            if (!stillInFrame(window))
                return false;
            if (!stillChildOf(window, child))
                continue;
        }
        // The first child that takes the event ends the search. If none does, the window itself is
        // tried below, so unhandled events rise towards the top-level window.
        if (isVisibleAndEnabled(child) && deliverMouseToSubtree(child, kind, point, flags, wheel, cursorWindow, probe))
            return true;
    }
    if (removalCount_ != seen && !stillInFrame(window))
        return false;
    // A probe calls no mouse handler; it only reports whether a window with an explicit cursor has
    // been found.
    if (probe)
        return cursorWindow != nullptr;
    return sendMouseEventToWindow(kind, window, Point(point.x - origin.x, point.y - origin.y), flags, wheel);
}

void Frame::mouseEntered()
{
    mouseInside_ = true;
    showDesignAidFor();
}

void Frame::mouseExited()
{
    // The flag is forced on so that updateHover does its work even if this event's check is
    // already done. With no valid point the hovered set becomes empty, and the windows that were
    // hovered get mouseLeave.
    hoverCheckPending_ = true;
    updateHover({});
    mouseInside_ = false;
}

Point Frame::getMousePosition() const { return hostWindow_ ? hostWindow_->mousePositionInView() : Point(); }

void Frame::makeHostKeyWindow()
{
    if (nativeView_ && hostWindow_ && !hostWindow_->isKeyWindow() && activateOnClick())
        hostWindow_->bringToFront();
}

// Gathers the tracking windows under the point, so a parent and its child can both be hovered. A
// window that does not track is still searched through, but one that is hidden, disabled or not
// under the point cuts off its whole subtree.
void Frame::collectHoverWindows(Window* window, Point point, std::set<Window*>& into) const
{
    if (!isVisibleAndEnabled(window) || !window->getAbsoluteRect().contains(point))
        return;
    if (window->tracksMouse())
        into.insert(window);
    for (Window* child : window->getChildren())
        collectHoverWindows(child, point, into);
}

void Frame::updateHover(checked_value<Point> point)
{
    if (!hoverCheckPending_)
        return;
    std::set<Window*> hovered;
    if (point.m_bValid)
        for (Window* window : topWindows_)
            if (window)
                collectHoverWindows(window, point.m_val, hovered);

    const std::set<Window*> previous = hoveredWindows_;
    // The new state is stored before any handler runs, so a nested updateHover stops at the
    // cleared flag. If the set goes from A and B to B and C, then A gets mouseLeave, C gets
    // mouseEnter and B gets neither.
    hoveredWindows_ = hovered;
    hoverCheckPending_ = false;
    // A leave or enter handler may delete windows; those leave the hovered set through `windowRemoved`,
    // so every call is made only for a window that is still in one of the sets.
    const std::uint64_t seen = removalCount_;
    for (Window* window : previous)
        if (!hovered.count(window) && (removalCount_ == seen || stillInFrame(window)))
            window->mouseLeave();
    for (Window* window : hovered)
        if (!previous.count(window) && hoveredWindows_.count(window))
            window->mouseEnter();
}

void Frame::setCaptureWindow(Window* window)
{
    if (window == captureWindow_)
        return;
    if (Window* const old = captureWindow_) {
        // The window losing the capture gets a mouseUp at (0, 0) without flags, also when the
        // capture is simply released with null. This lets it end a press it is still tracking.
        old->mouseUp(Point(0, 0), 0);
        captureWindow_ = nullptr;
    }
    captureWindow_ = window;
}

// ---- keyboard ------------------------------------------------------------------------------------

bool Frame::dispatchKeyEvent(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat)
{
    const bool handled = routeKeyEvent(type, key, character, flags, repeat);
    TestAutomation::logKeyEvent(type, key, character, flags, handled);
    return handled;
}

bool Frame::routeKeyEvent(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat)
{
    if (!isInputEnabled())
        return false;
    bool designConsumed = false;
    if (deliverKeyEvent(type, key, character, flags, repeat, designConsumed)) {
        // Keys taken by the design layer or the design aid do not switch on keyboard navigation;
        // keys handled by the frame's own windows do.
        if (designConsumed)
            return true;
        startKeyboardNavigation(true);
        updateFocusIndicator(false);
        return true;
    }
    Frame* const fallback = keyFallbackFrame();
    // The comparison with this keeps a frame that is its own fallback from calling itself without
    // end.
    if (fallback && fallback != this) {
        const bool handled = fallback->routeKeyEvent(type, key, character, flags, repeat);
        // routeKeyEvent does no logging, so the result from the fallback frame is recorded here.
        TestAutomation::logKeyEvent(type, key, character, flags, handled);
        return handled;
    }
    return false;
}

bool Frame::deliverKeyEvent(
    int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat, bool& designConsumed)
{
    if (nativeView_ == nullptr)
        return false;
    if (design_ && design_->onKey(type, key, character, flags, repeat)) {
        designConsumed = true;
        return true;
    }
    if (designAidTakesKey(type, key, character, flags, repeat)) {
        designConsumed = true;
        return true;
    }

    const auto sendTo = [&](Window* window) {
        switch (type) {
        case KeyDown:
            return window->keyDown(key, flags, repeat);
        case KeyChar:
            // Going through unsigned char avoids sign extension: where char is signed, the byte
            // 0xE9 arrives as 233 and not as 0xFFFFFFE9.
            return window->keyChar(static_cast<std::uint32_t>(static_cast<unsigned char>(character)), flags, repeat);
        case KeyUp:
            return window->keyUp(key, flags);
        default:
            return false;
        }
    };

    // The root window sees the key before Tab handling, the dialog and the focus window, and can
    // keep it from all of them.
    if (rootWindow_ && sendTo(rootWindow_))
        return true;
    if (isDialogInTransition())
        return false;

    if (type == KeyDown && key == kTabKey) {
        const bool backwards = (flags & ShiftFlag) != 0;
        // Listeners are told before the focus moves, so they still find the old focus window. Tab
        // is then used up here even if the focus stays where it is.
        tabSignal_.emit(backwards);
        focusNextWindow(!backwards);
        return true;
    }

    // The dialog is offered key presses and releases; KeyChar events go straight on to the focus
    // window.
    if (Dialog::Base* const dialog = getVisibleDialog()) {
        if (type == KeyDown && dialog->handleKey(key, flags, repeat))
            return true;
        if (type == KeyUp && dialog->handleKeyUp(key, flags))
            return true;
    }

    // Walk up from the focus window. A handler may delete windows, itself included, so the parent is
    // read before the call and used only while it is still in the tree.
    Window* window = focusWindow_;
    // The walk stops below the root window, which has already had its chance at this key.
    while (window && window != rootWindow_) {
        Window* const parent = window->getParent();
        const std::uint64_t seen = removalCount_;
        if (sendTo(window))
            return true;
        if (parent && removalCount_ != seen && !stillInFrame(parent))
            return false;
        window = parent;
    }
    return false;
}

// ---- dialogs -------------------------------------------------------------------------------------

void Frame::setDialog(Dialog::Base* dialog)
{
    if (dialog == dialog_)
        return;
    Dialog::Base* const old = dialog_;
    // The new dialog is in place before the old one is hidden. If hiding leads to dialogClosed for
    // the old dialog, it no longer matches, so the new one stays and no closed signal goes out.
    dialog_ = dialog;
    if (old)
        old->hideDialog();
}

void Frame::dialogClosed(Dialog::Base* dialog)
{
    if (dialog == nullptr || dialog != dialog_)
        return;
    // Cleared before the signal, so a listener can set another dialog without it being wiped
    // afterwards.
    dialog_ = nullptr;
    dialogClosedSignal_.emit();
}

Dialog::Base* Frame::getVisibleDialog() const
{
    return dialog_ && dialog_->isVisibleWithin(nullptr) ? dialog_ : nullptr;
}

bool Frame::isDialogInTransition() const { return dialog_ && dialog_->isInTransition(); }

// ---- drag and drop -------------------------------------------------------------------------------

void Frame::updateDropTypes(Window* window)
{
    if (window == nullptr)
        return;
    const auto [first, last] = dropTypes_.equal_range(window);
    // Compared before the erase, which invalidates the iterators.
    const bool hadEntries = first != last;
    dropTypes_.erase(first, last);
    const std::set<String> types = window->getDragTypes();
    // With no types before or after, the host's list cannot change. If the window had types and
    // now has none, the host still has to be told.
    if (!hadEntries && types.empty())
        return;
    for (const String& type : types)
        dropTypes_.emplace(window, type);
    registerHostDropTypes();
}

void Frame::registerHostDropTypes()
{
    if (destroying_)
        return;
    // The host gets one list for the whole frame; the set merges types that several windows
    // accept.
    std::set<String> names;
    for (const auto& [window, type] : dropTypes_)
        names.insert(type);
    if (hostWindow_)
        hostWindow_->registerDragTypes(names);
}

// Finds the innermost visible and enabled window under the point that accepts one of the offered
// types. Later children go first, and a window is considered only after its children have failed,
// so a parent can accept what its child does not.
Window* Frame::findDropTarget(Window* window, const std::set<String>& offeredTypes, Point point) const
{
    if (window == nullptr || !isVisibleAndEnabled(window) || !window->getAbsoluteRect().contains(point))
        return nullptr;
    const std::vector<Window*>& children = window->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (isVisibleAndEnabled(*it))
            if (Window* found = findDropTarget(*it, offeredTypes, point))
                return found;
    for (const String& type : window->getDragTypes())
        if (offeredTypes.count(type))
            return window;
    return nullptr;
}

bool Frame::dragEnter(Point point, const Native::DragInfo& drag, std::uint32_t& operation)
{
    for (auto it = topWindows_.rbegin(); it != topWindows_.rend(); ++it) {
        if (Window* target = findDropTarget(*it, drag.offeredTypes, point)) {
            dropTarget_ = target;
            // Drag points are passed in frame coordinates, unlike mouse events, which are made
            // relative to the window. When no target is found, operation is left as the caller set
            // it.
            operation = target->dragEnter(point, drag);
            return true;
        }
    }
    return false;
}

bool Frame::dragOver(Point point, const Native::DragInfo& drag, std::uint32_t& operation)
{
    Window* target = nullptr;
    // The target is searched again on each move, since the pointer may have crossed into another
    // window since the last call.
    for (auto it = topWindows_.rbegin(); it != topWindows_.rend() && target == nullptr; ++it)
        target = findDropTarget(*it, drag.offeredTypes, point);
    if (target == nullptr) {
        if (Window* const old = dropTarget_) {
            dropTarget_ = nullptr;
            old->dragLeave();
        }
        return false;
    }
    if (target != dropTarget_) {
        if (Window* const old = dropTarget_) {
            // Cleared before the call, so the frame no longer names the old target while its
            // dragLeave handler runs.
            dropTarget_ = nullptr;
            old->dragLeave();
        }
        dropTarget_ = target;
        target->dragEnter(point, drag);
        // The dragEnter handler may have changed the target, for instance by removing the window,
        // so the pointer is not used again.
        if (dropTarget_ != target)
            return false;
    }
    operation = target->dragOver(point, drag);
    return true;
}

bool Frame::dragLeave()
{
    Window* const target = dropTarget_;
    if (target == nullptr)
        return false;
    dropTarget_ = nullptr;
    target->dragLeave();
    return true;
}

bool Frame::drop(Point point, const Native::DragInfo& drag)
{
    // No new search is made: the drop goes to the window last chosen by dragEnter or dragOver, and
    // is refused when there is none.
    return dropTarget_ ? dropTarget_->drop(point, drag) : false;
}

} // namespace UI
