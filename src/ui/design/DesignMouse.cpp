/*
 * Turns mouse events in design mode into selection, dragging, resizing and guide editing, and
 * maintains the repaint areas that go with them. leftPress decides what a press means and records
 * it in members such as bandAnchor_, draggedGuide_ and dragOrigin_; mouseMove acts on whichever is
 * set, and leftRelease clears them. Dragged windows pass through dragSelection, which works out
 * snapping, and applyWindowRect, which fits the result into its bounds. Rectangles include their
 * last pixel, so a width is right - left + 1. drawMeasurements paints the distances between the
 * selection and a reference or hovered window.
 */
#include "ui/design/DesignSession.h"

#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/Window.h"
#include "ui/core/WindowFactory.h"
#include "ui/design/DesignAid.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/PixmapButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/controls/SliderGroup.h"
#include "ui/widgets/display/ListBox.h"

#include <algorithm>
#include <cstdlib>

namespace UI {

namespace {

// Distance in pixels from an edge, measured inwards, within which a press takes hold of it.
constexpr int kEdgeReach = 4;
constexpr int kGuideReach = 4;
// Used when a guide is dragged towards a window; the next constant serves the opposite case, a
// window dragged towards a guide.
constexpr int kGuideSnapReach = 4;
constexpr int kWindowSnapReach = 5;
constexpr int kMarksMargin = 5;
constexpr int kMeasureMarginX = 30;
constexpr int kMeasureMarginY = 5;
constexpr int kGridStep = 10;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint8_t kMeasureLabelAlpha = 187;

enum MouseKind : int {
    LeftDown = 0,
    LeftUp = 1,
    LeftDouble = 2,
    RightDown = 3,
    RightUp = 4,
    RightDouble = 5,
    Move = 6,
    Wheel = 7,
    CursorUpdate = 8,
};

/// Controls whose inner windows are parts of the control, never designed on their own.
bool isCompositeControl(Window* window)
{
    return dynamic_cast<ComboBox*>(window) || dynamic_cast<Knob*>(window) || dynamic_cast<ListBox*>(window)
        || dynamic_cast<PushButton*>(window) || dynamic_cast<PixmapButton*>(window) || dynamic_cast<Slider*>(window)
        || dynamic_cast<SliderGroupBase*>(window) || dynamic_cast<Edit*>(window);
}

// The Rect constructor takes left, right, top, bottom, so both horizontal values come first. A
// negative amount would shrink the rectangle.
Rect growRect(const Rect& r, int by) { return Rect(r.left - by, r.right + by, r.top - by, r.bottom + by); }

// Unlike std::clamp, this accepts a high below the low and then returns the low.
int clampInt(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// Which edges a handle moves, per axis.
bool nearEdgeMovesX(unsigned handle) { return handle != 5 && handle != 6 && handle != 7; }
// Handles 1 to 3 hold the left side and leave the right edge in place. Numbers not listed answer
// true, so in a plain move both edges count for snapping.
bool farEdgeMovesX(unsigned handle) { return handle != 1 && handle != 2 && handle != 3; }
bool nearEdgeMovesY(unsigned handle) { return handle != 3 && handle != 4 && handle != 5; }
bool farEdgeMovesY(unsigned handle) { return handle != 1 && handle != 7 && handle != 8; }

} // namespace

// ---- finding windows ------------------------------------------------------------------------------

Window* DesignSession::findSelectableWindowAt(Point point, Window* window) const
{
    // The parent's area is tested before its children, so a child sticking out of its parent
    // cannot be hit there.
    if (!window || !absoluteRectOf(window).contains(point))
        return nullptr;
    // Returning here leaves out the window's whole subtree, not just the window.
    if (std::find(noSelect_.begin(), noSelect_.end(), window) != noSelect_.end())
        return nullptr;
    const auto& children = window->getChildren();
    if (children.empty() || isCompositeControl(window))
        return window;
    // Later children are tried first, and the deepest match wins. If no child is hit, the window
    // itself is the answer.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->isVisible())
            if (Window* found = findSelectableWindowAt(point, *it))
                return found;
    return window;
}

// Starts the search at the top-level windows, from last to first, passing over hidden ones and the
// focus indicator. Returns null if the point hits no selectable window.
Window* DesignSession::findWindowAt(Point point) const
{
    const Frame& frame = getFrame();
    const auto& tops = frame.getTopWindows();
    Window* indicator = frame.getFocusIndicator();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* top = *it;
        if (!top || top == indicator || !top->isVisible())
            continue;
        if (Window* found = findSelectableWindowAt(point, top))
            return found;
    }
    return nullptr;
}

// Tells which edge or corner of the window the point is on, or kHandleNone for its interior. Only
// a strip inside the edges counts: for a window covering x 10 to 59 the left zone is 10 to 14 and
// the right one 55 to 59.
unsigned DesignSession::hitTestHandle(Window* window, Point p) const
{
    const Rect r = absoluteRectOf(window);
    const bool fixW = window->hasFixedWidth();
    const bool fixH = window->hasFixedHeight();
    const bool nearL = p.x >= r.left && p.x <= r.left + kEdgeReach;
    const bool nearR = p.x >= r.right - kEdgeReach && p.x <= r.right;
    const bool nearT = p.y >= r.top && p.y <= r.top + kEdgeReach;
    const bool nearB = p.y >= r.bottom - kEdgeReach && p.y <= r.bottom;
    // Corners come before edges because a corner point lies in two edge zones. They are left out
    // only when both dimensions are fixed; with one fixed, they are still offered.
    if (!(fixW && fixH)) {
        if (nearL && nearT)
            return kHandleTopLeft;
        if (nearL && nearB)
            return kHandleBottomLeft;
        if (nearR && nearB)
            return kHandleBottomRight;
        if (nearR && nearT)
            return kHandleTopRight;
    }
    const bool onRows = p.y >= r.top && p.y <= r.bottom + 1;
    // In a very narrow window the zones overlap and the left one wins: for x 10 to 15, the point
    // 12 belongs to both. A fixed width offers neither side.
    if (nearL && onRows && !fixW)
        return kHandleLeft;
    if (nearR && onRows && !fixW)
        return kHandleRight;
    const bool onColumns = p.x >= r.left && p.x <= r.right + 1;
    if (nearT && onColumns && !fixH)
        return kHandleTop;
    if (nearB && onColumns && !fixH)
        return kHandleBottom;
    return kHandleNone;
}

// ---- selection ------------------------------------------------------------------------------------

bool DesignSession::isSelected(const Window* window) const
{
    return std::find(selection_.begin(), selection_.end(), window) != selection_.end();
}

// Ignores null and windows already selected, so selection_ holds no duplicates.
void DesignSession::addToSelection(Window* window)
{
    if (!window || isSelected(window))
        return;
    selection_.push_back(window);
    // emplace does not replace an existing entry, so the rectangle kept is the one from the first
    // time the window was selected. toggleFirstSeenGeometry goes back to it, and snapshots cover
    // just the windows listed here.
    firstSeen_.emplace(window, window->getRect());
    notifySelectionChanged();
}

// Empties the selection and announces it. The marks are invalidated while the windows are still in
// the list.
void DesignSession::deselectAll()
{
    for (Window* window : selection_)
        invalidateWindowMarks(window);
    selection_.clear();
    notifySelectionChanged();
}

// Replaces the whole selection. Each window added informs the aid through notifySelectionChanged,
// while changed is emitted once at the end.
void DesignSession::setSelectedWindows(const std::vector<Window*>& windows)
{
    for (Window* window : selection_)
        invalidateWindowMarks(window);
    selection_.clear();
    for (Window* window : windows)
        addToSelection(window);
    changed.emit();
}

void DesignSession::selectOnly(Window* window)
{
    for (Window* w : selection_)
        invalidateWindowMarks(w);
    selection_.clear();
    addToSelection(window);
    changed.emit();
}

// Passes a new selection on. Under a ChooseParent prompt a selection of exactly one window is
// taken as the parent; that runs first, so the aid hears of the selection after the move.
void DesignSession::notifySelectionChanged()
{
    if (selection_.size() == 1 && prompt_ && prompt_.Value() == static_cast<unsigned>(Prompt::ChooseParent))
        reparentPending();
    if (aid_)
        aid_->setSelectedWindows(selection_);
    for (Window* window : selection_)
        invalidateWindowMarks(window);
}

// ---- invalidation ---------------------------------------------------------------------------------

void DesignSession::invalidateWindowMarks(Window* window)
{
    if (!window)
        return;
    Frame& frame = getFrame();
    const Size size = frame.getSize();
    const Rect r = absoluteRectOf(window);
    frame.invalidate(growRect(r, kMarksMargin), false);
    // Centre and edge lines cross the whole frame, so their one-pixel strips are invalidated
    // separately from the window's surroundings. The strips are added only while the flag is on,
    // which is why toggles call this before and after changing it.
    if (centreLines_) {
        const int y = r.top + r.height() / 2;
        const int x = r.left + r.width() / 2;
        frame.invalidate(Rect(0, size.width - 1, y, y), false);
        frame.invalidate(Rect(x, x, 0, size.height - 1), false);
    }
    if (edgeLines_) {
        for (int y : {r.top, r.bottom})
            frame.invalidate(Rect(0, size.width - 1, y, y), false);
        for (int x : {r.left, r.right})
            frame.invalidate(Rect(x, x, 0, size.height - 1), false);
    }
}

void DesignSession::invalidateSelectionMarks()
{
    for (Window* window : selection_)
        invalidateWindowMarks(window);
}

// Repaints the region where drawMeasurements may have painted. Without a reference or hovered
// window there is nothing to clear, unless force is set.
void DesignSession::invalidateMeasureArea(bool force)
{
    if (!referenceWindow_ && !hoverWindow_ && !force)
        return;
    // Starts as an empty rectangle, since its right edge lies before its left one. The reference
    // window needs no union of its own, because leftPress takes it from the selection.
    Rect area(0, -1, 0, -1);
    for (const Window* window : selection_)
        area = Rect::united(area, absoluteRectOf(window));
    if (hoverWindow_)
        area = Rect::united(area, absoluteRectOf(hoverWindow_));
    if (area.isEmpty())
        return;
    Canvas* canvas = getFrame().getCanvas();
    const Font* font = canvas ? canvas->getFont(1u) : nullptr;
    // Labels can lie outside the windows, so the area grows by the font height plus a margin above
    // and below.
    const int marginY = (font ? font->getHeight() : 0) + kMeasureMarginY;
    getFrame().invalidate(
        Rect(area.left - kMeasureMarginX, area.right + kMeasureMarginX, area.top - marginY, area.bottom + marginY),
        false);
}

void DesignSession::invalidateRubberBand()
{
    if (!bandAnchor_ || !bandCurrent_)
        return;
    const Point a = bandAnchor_.Value();
    const Point b = bandCurrent_.Value();
    // The mouse may be on any side of the anchor, so the corners are sorted: from (50, 40) to (20,
    // 60) the band spans x 20 to 50 and y 40 to 60.
    const Rect band(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y));
    Frame& frame = getFrame();
    frame.invalidate(band, false);
    const int centre = band.left + band.width() / 2;
    // The strip below the band, 104 pixels wide and 13 high and centred on it, is repainted along
    // with the band.
    frame.invalidate(Rect(centre - 52, centre + 51, band.bottom + 2, band.bottom + 14), false);
}

// Invalidates a strip five pixels wide for each guide at its present position. A caller that moves
// or removes guides has to call it beforehand; guidesChanged calls it for the new positions.
void DesignSession::invalidateGuides()
{
    Frame& frame = getFrame();
    const Size size = frame.getSize();
    for (int x : guides_[Vertical])
        frame.invalidate(Rect(x - 2, x + 2, 0, size.height - 1), false);
    for (int y : guides_[Horizontal])
        frame.invalidate(Rect(0, size.width - 1, y - 2, y + 2), false);
}

// Follows a change of window rectangles. With forgetToggle the rectangles stored by
// toggleFirstSeenGeometry are dropped, so its next call starts from the new geometry instead of
// bringing back outdated places.
void DesignSession::geometryChanged(bool forgetToggle)
{
    if (forgetToggle) {
        toggleSelection_.clear();
        toggleAll_.clear();
    }
    if (aid_)
        aid_->refreshReadout();
    invalidateMeasureArea(false);
    invalidateSelectionMarks();
    updateStatusText();
}

void DesignSession::guidesChanged()
{
    if (aid_)
        aid_->refreshReadout();
    invalidateGuides();
}

// Returns positions in ascending order, not indices. moveSelectedGuides relies on the first one
// being the smallest.
std::vector<int> DesignSession::getSelectedGuides(unsigned axis) const
{
    std::vector<int> positions;
    for (unsigned index : selectedGuides_[axis])
        if (index < guides_[axis].size())
            positions.push_back(guides_[axis][index]);
    std::sort(positions.begin(), positions.end());
    return positions;
}

// Moves the selected guides as a group so that the one with the smallest coordinate lands on the
// given position. Guides at 100 and 160 moved to 120 shift by 20 and end at 120 and 180, unless
// the limit holds one back.
void DesignSession::moveSelectedGuides(int position, unsigned axis)
{
    const std::vector<int> selected = getSelectedGuides(axis);
    if (selected.empty())
        return;
    invalidateGuides();
    const int shift = position - selected.front();
    const Size size = getFrame().getSize();
    const int limit = axis == Vertical ? size.width : size.height;
    for (unsigned index : selectedGuides_[axis])
        if (index < guides_[axis].size())
            guides_[axis][index] = clampInt(guides_[axis][index] + shift, 0, limit);
    guidesChanged();
}

void DesignSession::addGuide(unsigned axis, int position, bool select)
{
    guides_[axis].push_back(position);
    // The new guide was appended, so its index is the list's size less one.
    if (select)
        selectedGuides_[axis].insert(static_cast<unsigned>(guides_[axis].size() - 1));
    guidesChanged();
}

// ---- mouse ----------------------------------------------------------------------------------------

void DesignSession::handleMouse(int kind, Point point)
{
    switch (kind) {
    case LeftDown:
        leftPress(point);
        break;
    case LeftUp:
        leftRelease();
        break;
    case LeftDouble:
        // A double click goes through the press handling first and then adds a guide.
        leftPress(point);
        doubleClick(point);
        break;
    case RightDown:
        rightPress();
        break;
    case Move:
        mouseMove(point);
        // Moves return without the status update that follows the other events.
        return;
    case CursorUpdate:
        return;
    default:
        break;
    }
    updateStatusText();
}

// Creates the window that beginWindowPlacement described, puts its top left corner at the click
// and makes it the whole selection. If there is no canvas or factory, or creation yields null, the
// prompt still ends.
void DesignSession::placePendingWindow(Point point)
{
    Frame& frame = getFrame();
    Canvas* canvas = frame.getCanvas();
    Window* parent = placeParent_;
    Window* made = canvas && canvas->windowFactory
        ? canvas->windowFactory->create(placeTypeName_, &frame, parent, placeWindowName_)
        : nullptr;
    if (made) {
        // The click is in frame coordinates, but applyWindowRect expects the parent's. With the
        // parent at (100, 50), a click at (130, 80) becomes (30, 30).
        Point topLeft = point;
        if (parent)
            topLeft = Point(point.x - parent->getAbsolutePosition().x, point.y - parent->getAbsolutePosition().y);
        applyWindowRect(
            made, topLeft, Point(topLeft.x + made->getWidth() - 1, topLeft.y + made->getHeight() - 1), kHandleNone);
        for (Window* window : selection_)
            invalidateWindowMarks(window);
        selection_.clear();
        addToSelection(made);
        changed.emit();
        made->layoutLoaded();
    }
    if (aid_)
        aid_->placementEnded.emit();
    // Cleared directly instead of through endPrompt, which would emit placementEnded a second
    // time.
    prompt_ = {};
    updateStatusText();
}

// Works through the possible meanings of a press in order: placing a window, starting a rubber
// band with Alt, taking hold of a guide, and finally selecting a window and preparing its drag.
void DesignSession::leftPress(Point p)
{
    Frame& frame = getFrame();
    if (prompt_) {
        const unsigned kind = prompt_.Value();
        if (kind == static_cast<unsigned>(Prompt::PlaceWindow)) {
            placePendingWindow(p);
            return;
        }
        // A click closes other prompts and then acts as usual. ChooseParent stays open, because
        // this very click is meant to select the parent.
        if (kind != static_cast<unsigned>(Prompt::ChooseParent))
            prompt_ = {};
    }

    const bool shift = Keyboard::isShiftDown();
    const bool command = Keyboard::isPrimaryModifierDown();

    if (Keyboard::isAltDown()) {
        bandAnchor_ = p;
        bandCurrent_ = p;
        Window* container = findWindowAt(p);
        // Climbs to the nearest window that has children, so that the band selects among the
        // contents of the area it started in. If there is none, mouseMove uses the top-level
        // windows.
        while (container && container->getChildren().empty())
            container = container->getParent();
        bandContainer_ = container;
        invalidateRubberBand();
        if (mouseProxy_)
            frame.setCaptureWindow(mouseProxy_);
        return;
    }

    bool anyGuideHit = false;
    for (unsigned axis : {Vertical, Horizontal}) {
        const int coordinate = axis == Vertical ? p.x : p.y;
        checked_value<unsigned> hit;
        for (unsigned index = 0; index < guides_[axis].size(); ++index)
            if (std::abs(guides_[axis][index] - coordinate) <= kGuideReach) {
                hit = index;
                break;
            }
        if (!hit)
            continue;
        anyGuideHit = true;
        const unsigned index = hit.Value();
        if (!shift && !command) {
            deselectAll();
            selectedGuides_[Vertical].clear();
            selectedGuides_[Horizontal].clear();
        }
        // Command on a selected guide removes it from the selection and starts no drag; any other
        // hit selects the guide and makes it the dragged one.
        if (command && selectedGuides_[axis].count(index)) {
            selectedGuides_[axis].erase(index);
        } else {
            selectedGuides_[axis].insert(index);
            draggedGuide_[axis] = index;
        }
        guidesChanged();
    }
    if (anyGuideHit) {
        invalidateGuides();
        return;
    }
    if (!shift && !command) {
        selectedGuides_[Vertical].clear();
        selectedGuides_[Horizontal].clear();
        invalidateGuides();
    }

    Window* g = findWindowAt(p);
    if (!g) {
        if (!command)
            deselectAll();
        return;
    }
    if (isSelected(g)) {
        // The handle comes from the first window in selection order that contains the point.
        for (Window* window : selection_)
            if (absoluteRectOf(window).contains(p)) {
                dragHandle_ = hitTestHandle(window, p);
                break;
            }
        pressOnSelected_ = true;
    } else {
        if (!command && !shift)
            deselectAll();
        addToSelection(g);
        // A newly selected window starts with a plain move, even if the press was on its edge;
        // resizing starts from a window that was already selected.
        dragHandle_ = kHandleNone;
        pressOnSelected_ = false;
    }

    // Taken once per press, so one undo takes back the whole drag. It has to follow
    // addToSelection, because a snapshot covers only windows already listed in firstSeen_.
    pushUndoSnapshot();
    if (command) {
        // With Command held, this window alone is dragged and the rest of the selection serves to
        // measure and snap against.
        referenceWindow_ = g;
        referenceDragged_ = false;
        invalidateMeasureArea(false);
    }
    // Dragging works from these starting rectangles and the total mouse offset, not from the
    // previous position, so snapping and limits do not add up from one move to the next.
    dragStart_.clear();
    for (Window* window : selection_)
        dragStart_[window] = absoluteRectOf(window);
    dragOrigin_ = p;
    if (mouseProxy_)
        frame.setCaptureWindow(mouseProxy_);
}

void DesignSession::leftRelease()
{
    draggedGuide_[Vertical] = {};
    draggedGuide_[Horizontal] = {};
    if (bandAnchor_ && bandCurrent_) {
        invalidateRubberBand();
        bandAnchor_ = {};
        bandCurrent_ = {};
    }
    dragOrigin_ = {};
    dragHandle_ = kHandleNone;
    // Has to come before referenceWindow_ is cleared; with neither a reference nor a hovered
    // window the call returns without repainting.
    invalidateMeasureArea(false);
    // pressOnSelected_ keeps a window that this same click has just added from being taken out
    // again on release.
    if (referenceWindow_ && !referenceDragged_ && pressOnSelected_) {
        // A Command-click on a selected window that did not move it takes it out of the selection.
        invalidateWindowMarks(referenceWindow_);
        selection_.erase(std::remove(selection_.begin(), selection_.end(), referenceWindow_), selection_.end());
        notifySelectionChanged();
    }
    referenceWindow_ = nullptr;
    Frame& frame = getFrame();
    // Capture is given back only if the mouse proxy holds it, so another window's capture is left
    // alone.
    if (mouseProxy_ && frame.getCaptureWindow() == mouseProxy_)
        frame.clearCaptureWindow();
}

void DesignSession::doubleClick(Point)
{
    // Without Shift the new guide becomes the only thing selected; with Shift it joins the present
    // selection.
    if (!Keyboard::isShiftDown()) {
        selectedGuides_[Vertical].clear();
        selectedGuides_[Horizontal].clear();
        deselectAll();
    }
    const Point mouse = getFrame().getMousePosition();
    if (Keyboard::isAltDown())
        addGuide(Horizontal, mouse.y, true);
    else
        addGuide(Vertical, mouse.x, true);
}

void DesignSession::rightPress()
{
    // Deselecting while ChooseParent is still open does not reparent, since that takes a selection
    // of exactly one window; endPrompt then drops the prompt.
    deselectAll();
    endPrompt();
}

// Closes any prompt. Listeners on the aid are told only if it was a placement.
void DesignSession::endPrompt()
{
    if (prompt_ && prompt_.Value() == static_cast<unsigned>(Prompt::PlaceWindow) && aid_)
        aid_->placementEnded.emit();
    prompt_ = {};
}

// Sets a one-pixel column and row through the mouse position, each reaching across the whole
// frame.
void DesignSession::updateCrosshairRects()
{
    const Size size = getFrame().getSize();
    const Point mouse = getFrame().getMousePosition();
    crosshairColumn_ = Rect(mouse.x, mouse.x, 0, size.height - 1);
    crosshairRow_ = Rect(0, size.width - 1, mouse.y, mouse.y);
}

void DesignSession::invalidateCrosshair()
{
    if (!crosshairColumn_.isEmpty())
        getFrame().invalidate(crosshairColumn_, false);
    if (!crosshairRow_.isEmpty())
        getFrame().invalidate(crosshairRow_, false);
}

// Handles one stage of movement at a time: guide drag, rubber band, window drag, placement, and
// plain hovering. The band, the window drag and the placement return, so the later stages do not
// run while they are active.
void DesignSession::mouseMove(Point p)
{
    Frame& frame = getFrame();
    if (crosshair_) {
        invalidateCrosshair();
        updateCrosshairRects();
        invalidateCrosshair();
    }

    if (draggedGuide_[Vertical] || draggedGuide_[Horizontal]) {
        const unsigned axis = draggedGuide_[Vertical] ? Vertical : Horizontal;
        const unsigned index = draggedGuide_[axis].Value();
        invalidateGuides();
        int candidate = axis == Vertical ? p.x : p.y;
        if (aid_ && aid_->isSnapToGuides()) {
            // Pulls the guide to a window's first pixel, centre or last pixel, tried in that
            // order. For a window at 100 with width 50, a guide at 103 goes to 100, at 122 to 125,
            // and at 147 to 149.
            for (const Window* window : selection_) {
                const Point at = window->getAbsolutePosition();
                const int start = axis == Vertical ? at.x : at.y;
                const int size = axis == Vertical ? window->getWidth() : window->getHeight();
                if (std::abs(candidate - start) <= kGuideSnapReach)
                    candidate = start;
                else if (std::abs(candidate - (start + size / 2)) <= kGuideSnapReach)
                    candidate = start + size / 2;
                else if (std::abs(candidate - (start + size - 1)) <= kGuideSnapReach)
                    candidate = start + size - 1;
            }
        }
        const Size size = frame.getSize();
        if (index < guides_[axis].size())
            guides_[axis][index] = clampInt(candidate, 0, (axis == Vertical ? size.width : size.height) - 1);
        guidesChanged();
    }

    if (bandAnchor_ && bandCurrent_) {
        invalidateRubberBand();
        bandCurrent_ = p;
        invalidateRubberBand();
        // With Shift held the band still follows the mouse but leaves the selection as it is.
        if (Keyboard::isShiftDown())
            return;
        // The selection is rebuilt on every move, so windows drop out again when the band shrinks
        // away from them. Touching the band is enough; a window need not lie inside it.
        deselectAll();
        const Point a = bandAnchor_.Value();
        const Rect band(std::min(a.x, p.x), std::max(a.x, p.x), std::min(a.y, p.y), std::max(a.y, p.y));
        const std::vector<Window*> candidates = bandContainer_ ? bandContainer_->getChildren() : frame.getTopWindows();
        for (Window* window : candidates) {
            if (!window || window->getDynamicLayout() == Window::DynamicLayout::Internal)
                continue;
            if (!Rect::intersect(absoluteRectOf(window), band).isEmpty())
                addToSelection(window);
        }
        invalidateSelectionMarks();
        return;
    }

    if (dragOrigin_) {
        invalidateSelectionMarks();
        const Point origin = dragOrigin_.Value();
        dragSelection(Point(p.x - origin.x, p.y - origin.y), Keyboard::isShiftDown());
        invalidateSelectionMarks();
        return;
    }

    if (prompt_ && prompt_.Value() == static_cast<unsigned>(Prompt::PlaceWindow)) {
        Cursor(Cursor::Type::PointingHand).set();
        return;
    }

    updateHover();
    for (Window* window : selection_) {
        if (!absoluteRectOf(window).contains(p))
            continue;
        dragHandle_ = hitTestHandle(window, p);
        // Indexed by dragHandle_, so the order and number of entries must match the handle values,
        // beginning with the one for no handle.
        static const Cursor::Type kCursors[] = {
            Cursor::Type::OpenHand,
            Cursor::Type::Grabbing,
            Cursor::Type::ResizeLeftRight,
            Cursor::Type::ClosedHand,
            Cursor::Type::ResizeUpDown,
            Cursor::Type::Grabbing,
            Cursor::Type::ResizeLeftRight,
            Cursor::Type::ClosedHand,
            Cursor::Type::ResizeUpDown,
        };
        Cursor(kCursors[dragHandle_]).set();
        return;
    }
    Cursor().set();
}

// ---- dragging and writing back --------------------------------------------------------------------

void DesignSession::dragSelection(Point offset, bool shift)
{
    // The starting rectangles belong to the selection as it was at the press. If the counts
    // differ, the selection has changed since and the drag is ignored.
    if (dragStart_.size() != selection_.size())
        return;
    int dx = offset.x;
    int dy = offset.y;
    // Shift keeps a move on the axis with the larger offset: (12, -3) becomes (12, 0). For equal
    // offsets the horizontal one stays.
    if (shift && dragHandle_ == kHandleNone) {
        if (std::abs(dx) < std::abs(dy))
            dx = 0;
        else
            dy = 0;
    }
    std::vector<Window*> targets;
    if (referenceWindow_) {
        targets.push_back(referenceWindow_);
        referenceDragged_ = true;
        invalidateMeasureArea(false);
    } else {
        targets = selection_;
    }

    const bool snapping = aid_ && aid_->isSnapToGuides();
    // Moving one edge by an offset shifts the centre by half of it, so centre snapping counts
    // double while resizing.
    const int multiplier = dragHandle_ == kHandleNone ? 1 : 2;
    for (Window* window : targets) {
        const auto start = dragStart_.find(window);
        if (start == dragStart_.end())
            continue;
        const Rect r = start->second;
        const int width = r.width();
        const int height = r.height();
        // Starting rectangles are in frame coordinates; subtracting the parent's position gives
        // the coordinates applyWindowRect works with.
        Point origin(r.left, r.top);
        if (Window* parent = window->getParent())
            origin = Point(r.left - parent->getAbsolutePosition().x, r.top - parent->getAbsolutePosition().y);

        if (snapping) {
            for (unsigned axis : {Vertical, Horizontal}) {
                const int s = axis == Vertical ? r.left : r.top;
                const int k = axis == Vertical ? width : height;
                const int f = axis == Vertical ? r.right : r.bottom;
                // A reference, so a snap changes dx or dy itself, the values applied in the switch
                // below.
                int& o = axis == Vertical ? dx : dy;
                std::vector<int> nearList = guides_[axis];
                std::vector<int> centreList = guides_[axis];
                std::vector<int> farList = guides_[axis];
                if (referenceWindow_) {
                    for (const Window* other : selection_) {
                        // The window does not snap to itself or to its descendants, which travel
                        // with it and would always be at the same distance.
                        if (other == referenceWindow_ || referenceWindow_->isAncestorOf(other, false))
                            continue;
                        const Point at = other->getAbsolutePosition();
                        const int position = axis == Vertical ? at.x : at.y;
                        const int size = axis == Vertical ? other->getWidth() : other->getHeight();
                        nearList.push_back(position);
                        centreList.push_back(position + size / 2);
                        farList.push_back(position + size - 1);
                    }
                }
                const bool nearMoves = axis == Vertical ? nearEdgeMovesX(dragHandle_) : nearEdgeMovesY(dragHandle_);
                const bool farMoves = axis == Vertical ? farEdgeMovesX(dragHandle_) : farEdgeMovesY(dragHandle_);
                // Worked case: start 100, size 50 and a line at 130 put the centre 5 short. A move
                // of 2 leaves 3 and becomes 5. When resizing, an offset of 6 leaves |6 - 10| = 4
                // and becomes 10, which moves the centre by 5.
                for (int c : centreList)
                    if (std::abs(o + multiplier * (s + k / 2 - c)) <= kWindowSnapReach)
                        o = multiplier * (c - s - k / 2);
                if (farMoves)
                    for (int e : farList)
                        if (std::abs(f + o - e) <= kWindowSnapReach)
                            o = e - f;
                // Tested last, so the near edge prevails if several lines are in reach. With the
                // edge at 100, an offset of 7 and a line at 110, the distance is 3 and the offset
                // becomes 10.
                if (nearMoves)
                    for (int n : nearList)
                        if (std::abs(s + o - n) <= kWindowSnapReach)
                            o = n - s;
            }
        }
        if (dragHandle_ != kHandleNone && shift) {
            // Rounds the new size to the nearest multiple of ten; C++'s remainder keeps the dividend's sign.
            dy = dy - ((height + dy + 5) % kGridStep) + 5;
            dx = dx - ((width + dx + 5) % kGridStep) + 5;
        }

        const int x = origin.x;
        const int y = origin.y;
        const int right = x + width - 1;
        const int bottom = y + height - 1;
        Point topLeft(x, y);
        Point bottomRight(right, bottom);
        // Each handle changes only the edges it holds and leaves the others at their starting
        // values; a plain move shifts both corners alike and keeps the size.
        switch (dragHandle_) {
        case kHandleNone:
            topLeft = Point(x + dx, y + dy);
            bottomRight = Point(right + dx, bottom + dy);
            break;
        case kHandleTopLeft:
            topLeft = Point(x + dx, y + dy);
            break;
        case kHandleLeft:
            topLeft = Point(x + dx, y);
            break;
        case kHandleBottomLeft:
            topLeft = Point(x + dx, y);
            bottomRight = Point(right, bottom + dy);
            break;
        case kHandleBottom:
            bottomRight = Point(right, bottom + dy);
            break;
        case kHandleBottomRight:
            bottomRight = Point(right + dx, bottom + dy);
            break;
        case kHandleRight:
            bottomRight = Point(right + dx, bottom);
            break;
        case kHandleTopRight:
            topLeft = Point(x, y + dy);
            bottomRight = Point(right + dx, bottom);
            break;
        case kHandleTop:
            topLeft = Point(x, y + dy);
            break;
        default:
            break;
        }
        applyWindowRect(window, topLeft, bottomRight, dragHandle_);
    }
}

// Fits a wanted rectangle into its bounds and sets it. Both corners are in the parent's
// coordinates and include the last pixel. The handle tells which edges were being moved, which
// decides what gives way; kHandleNone means the window moves as a whole.
void DesignSession::applyWindowRect(Window* window, Point topLeft, Point bottomRight, unsigned handle)
{
    if (!window)
        return;
    invalidateWindowMarks(window);
    int x1 = topLeft.x;
    int y1 = topLeft.y;
    int x2 = bottomRight.x;
    int y2 = bottomRight.y;
    // If an edge was dragged past its opposite, the dragged one stops there and one pixel remains.
    // A left edge at 60 with the right at 50 becomes 50, so the window does not turn inside out.
    if (x1 > x2) {
        if (handle == kHandleTopLeft || handle == kHandleLeft || handle == kHandleBottomLeft)
            x1 = x2;
        else
            x2 = x1;
    }
    if (y1 > y2) {
        if (handle == kHandleTopLeft || handle == kHandleTopRight || handle == kHandleTop)
            y1 = y2;
        else
            y2 = y1;
    }

    const bool alt = Keyboard::isAltDown();
    Window* parent = window->getParent();
    const Size frameSize = getFrame().getSize();
    const int boundW = (!alt && parent) ? parent->getWidth() : frameSize.width;
    const int boundH = (!alt && parent) ? parent->getHeight() : frameSize.height;
    // Alt releases the window from its parent. The lower limit then becomes the frame's origin
    // seen from the parent: for a parent at (100, 50) it is (-100, -50).
    Point lowest(0, 0);
    if (alt && parent)
        lowest = Point(-parent->getAbsolutePosition().x, -parent->getAbsolutePosition().y);

    int w = x2 - x1 + 1;
    int h = y2 - y1 + 1;
    int x = x1;
    int y = y1;
    if (handle != kHandleNone) {
        x = x1 >= lowest.x ? std::min(x1, boundW - 1) : lowest.x;
        y = y1 >= lowest.y ? std::min(y1, boundH - 1) : lowest.y;
        // While resizing, the position is settled first and the size is cut to what remains. In a
        // parent 200 wide, a right edge dragged from a left of 150 to give a width of 80 ends with
        // 50.
        w = std::max(1, std::min(w, boundW - x));
        h = std::max(1, std::min(h, boundH - y));
    } else {
        w = std::max(1, std::min(w, boundW));
        h = std::max(1, std::min(h, boundH));
        // While moving, the size is kept where possible and the position gives way. In a parent
        // 200 wide, a window 80 wide sent to 150 lands at 120.
        x = std::min(x1, boundW - w);
        if (x < lowest.x)
            x = lowest.x;
        y = std::min(y1, boundH - h);
        if (y < lowest.y)
            y = lowest.y;
    }
    window->setRect(x, y, w, h);
    geometryChanged(true);
}

// ---- measurements ---------------------------------------------------------------------------------

void DesignSession::drawMeasurements(DrawContext& context)
{
    // Measures from the Command-pressed window if there is one, otherwise from the hovered one, to
    // each other selected window.
    Window* v = referenceWindow_ ? referenceWindow_ : hoverWindow_;
    if (!v)
        return;
    Canvas* canvas = getFrame().getCanvas();
    Font* font = canvas ? canvas->getFont(1u) : nullptr;
    const Rect vr = absoluteRectOf(v);
    for (Window* s : selection_) {
        if (s == v)
            continue;
        const Rect sr = absoluteRectOf(s);
        // True if one rectangle lies inside the other; alignment lines are still drawn then, but
        // no distance label.
        const bool nested = (Rect::intersect(vr, sr) == vr) || (Rect::intersect(vr, sr) == sr);
        for (int pass = 0; pass < 2; ++pass) {
            const bool passX = pass == 0;
            // The span along the pass axis and the gap across it.
            const int vNear = passX ? vr.left : vr.top;
            const int vFar = passX ? vr.right : vr.bottom;
            const int sNear = passX ? sr.left : sr.top;
            const int sFar = passX ? sr.right : sr.bottom;
            const int vCentre = vNear + (vFar - vNear + 1) / 2;
            const int sCentre = sNear + (sFar - sNear + 1) / 2;
            // g1 and g2 are the first and last pixel of the gap between the windows, across the
            // pass axis. An upper window ending at 99 and a lower one starting at 120 give 100 and
            // 119, and the label shows 119 - 100 + 1 = 20.
            const int g1 = passX ? std::min(vr.bottom, sr.bottom) + 1 : std::min(vr.right, sr.right) + 1;
            const int g2 = passX ? std::max(vr.top, sr.top) - 1 : std::max(vr.left, sr.left) - 1;

            std::vector<std::pair<int, bool>> lines; // position, alignment
            if (sNear == vNear)
                lines.emplace_back(sNear, true);
            if (sCentre == vCentre)
                lines.emplace_back(sCentre, true);
            if (sFar == vFar)
                lines.emplace_back(sFar, true);
            const bool spansOverlap = sNear <= vFar && vNear <= sFar;
            // With no alignment, a dotted line shows the distance, provided the windows face each
            // other along this axis and do not overlap.
            if (lines.empty() && spansOverlap && Rect::intersect(vr, sr).isEmpty()) {
                // Places the line where both windows have pixels, at v's centre if possible. For v
                // from 0 to 99 the centre is 50: s from 10 to 39 puts the line at 39, and s from
                // 60 to 159 puts it at 60.
                int position = sNear;
                if (vCentre >= sNear && vCentre <= sFar)
                    position = vCentre;
                else if (sFar < vCentre)
                    position = sFar;
                lines.emplace_back(position, false);
            }
            for (const auto& [position, aligned] : lines) {
                const std::uint32_t colour = aligned ? kGreen : kWhite;
                if (aligned) {
                    context.drawLine(passX ? Point(position, g1) : Point(g1, position),
                        passX ? Point(position, g2) : Point(g2, position), colour, false, 255);
                } else {
                    context.drawDottedLine(passX, position, std::min(g1, g2), std::max(g1, g2), colour, 255);
                }
            }
            if (lines.empty() || nested || !font)
                continue;
            // One label per pass is enough, since all its lines span the same gap; it takes the
            // place and colour of the first line.
            const int position = lines.front().first;
            const std::uint32_t colour = lines.front().second ? kGreen : kWhite;
            const String label = String("%1").Arg(g2 - g1 + 1);
            const int t = font->getTextWidth(label, context.getScale());
            const int fh = font->getHeight();
            // Puts the text beside a vertical line or above a horizontal one, centred on the gap,
            // with a translucent black box behind it so it stays readable over the windows.
            Point at = passX ? Point(position - t - 5, (g1 + g2) / 2 - fh / 2)
                             : Point((g1 + g2) / 2 - t / 2, position - fh - 2);
            context.drawRect(Rect(at.x - 2, at.x + t + 1, at.y, at.y + fh - 1), 1, kBlack, kMeasureLabelAlpha);
            context.drawText(*font, at, label, colour, 255);
        }
    }
}

} // namespace UI
