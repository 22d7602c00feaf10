/*
 * Implements the node of the window tree: its place among parent, children and frame, and the
 * state derived from that place. Rectangles are kept relative to the parent, while absolute
 * positions and effective alpha are cached and pushed down the subtree whenever something above
 * changes. Changes generally follow one path: update the fields, call the hook for derived
 * widgets, then ask the frame to repaint through `invalidate`. Hooks may delete the window, so
 * several methods hold a tracking token across the call and stop once it has expired.
 */
#include "ui/core/Window.h"

#include "base/AutomationServer.h"

#include "ui/core/AccessibilityServerRoot.h"
#include "ui/core/DragInfo.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"

#include <algorithm>
#include <exception>

namespace UI {

namespace {

const String kToolTipProperty("ToolTip");
const String kColorProperty("Color");
const String kUndoPrefixProperty("UndoPrefix");
const String kUndoUnitsProperty("UndoUnits");
const String kHelpLayoutKeyProperty("HelpLayoutKey");
const String kTextProperty("Text");
const String kCaptionTextProperty("Caption Text");
const String kWindowStyleClass("Window");

// Transparency adds up by subtraction, not multiplication: alpha 128 under a parent at 192 gives
// 128 - 63 = 65. The clamp stops two faint layers from wrapping round: 50 under 100 would be -105
// and becomes 0.
std::uint8_t composeAlpha(int alpha, int parentEffective)
{
    return static_cast<std::uint8_t>(std::clamp(alpha - (255 - parentEffective), 0, 255));
}

bool hasArea(const Rect& rect) { return rect.width() > 0 && rect.height() > 0; }

} // namespace

// The parent and the frame hear of the window while only its Window part is built, so whatever
// `childAdded` and `windowAdded` do must not rely on the derived widget.
Window::Window(Frame* frame, Window* parent, String name)
    : Object(std::move(name))
    , frame_(frame)
    , parent_(parent)
{
    if (frame_) {
        colour_ = frame_->getDefaultColor(2);
        attachCanvasStyle();
    }
    AddStyleClass(kWindowStyleClass);

    if (parent_)
        parent_->addChild(this);
    else if (frame_)
        frame_->addTopWindow(this);
    if (frame_)
        frame_->windowAdded(this);

    if (parent_)
        updateAlphaFromParent();
    updateAbsolutePositions();
    registerProperties();
}

Window::~Window()
{
    // Handlers this window owns capture the derived widget, which is gone by now; the children
    // destroyed below must not call back into it.
    DisconnectTracked();
    if (!destroying_) {
        // Goes straight to the frame rather than through `invalidate`, so the accessibility root
        // gets no change notice for a window that is being destroyed.
        if (isShownOnScreen() && frame_)
            frame_->invalidate(getAbsoluteRect(), true);
        destroying_ = true;
        destroyedSignal_.emit();

        // Every pass has to shorten the list. A deleted child takes itself out by calling
        // `removeChild` from its own destructor; a child that outlives its parent leaves through
        // `setParent`.
        while (!children_.empty()) {
            Window* child = children_.back();
            if (!child->deleteWithParent_) {
                // With neither parent nor frame given, `setParent` keeps the current frame, so the
                // child lives on as one of its top windows.
                child->setParent(nullptr, nullptr);
                // A child that refused to move (it cannot, but be safe) must not keep us looping.
                if (!children_.empty() && children_.back() == child)
                    removeChild(child);
            } else {
                delete child;
            }
        }
        if (parent_) {
            parent_->removeChild(this);
            parent_->childRemoved(this);
        }
        if (frame_)
            frame_->windowRemoved(this, true);
    }
    cursor_.reset();
}

void Window::registerProperties()
{
    AddStyledProperty<String>(kToolTipProperty, PropertyType::kString, String());
    AddStyledProperty<unsigned>(kColorProperty, PropertyType::kColor, static_cast<unsigned>(colour_));
    AddStyledProperty<String>(kUndoPrefixProperty, PropertyType::kString, String());
    AddStyledProperty<String>(kUndoUnitsProperty, PropertyType::kString, String());
    AddStyledProperty<String>(kHelpLayoutKeyProperty, PropertyType::kString, String());

    // The style sheet may have given a colour other than the frame's default.
    const checked_value<unsigned> styled = GetValue<unsigned>(kColorProperty);
    if (styled.m_bValid)
        colour_ = styled.m_val;
    updateHelpLayoutKey();

    // Connected only after the first values have been read, so the initial colour does not run
    // `colorChanged` in the middle of construction.
    ObtainSignal(GetPropertySignal(kColorProperty)).connect(this, &Window::colorPropertyChanged);
    ObtainSignal(GetPropertySignal(kHelpLayoutKeyProperty)).connect(this, &Window::updateHelpLayoutKey);
}

void Window::updateHelpLayoutKey()
{
    const checked_value<String> key = GetValue<String>(kHelpLayoutKeyProperty);
    hasHelpLayoutKey_ = key.m_bValid;
    helpLayoutKey_ = key.m_bValid ? key.m_val : String();
}

// ---- tree ----------------------------------------------------------------------------------------

Canvas* Window::getCanvas() const { return frame_ ? frame_->getCanvas() : nullptr; }

// Only records the child, at the end of the list and so on top of its siblings. The constructor
// and `setParent` set the child's `parent_` before they call this.
void Window::addChild(Window* child)
{
    if (child == nullptr)
        return;
    children_.push_back(child);
    // A second child of the same name stays a child, but is reached by position only.
    if (!childrenByName_.try_emplace(child->getName(), child).second)
        LayoutDiagnostics::report(
            String("There is already a child window of %1 named %2").Arg(getName()).Arg(child->getName()));
    childAdded(child);
}

// Neither deletes the child nor clears its `parent_`; that is left to the caller. A child that is
// not in the list is ignored.
void Window::removeChild(Window* child)
{
    const auto found = std::find(children_.begin(), children_.end(), child);
    if (found != children_.end())
        children_.erase(found);
    // Only the entry that names this very child goes: a same-named sibling keeps its index.
    const auto named = childrenByName_.find(child->getName());
    if (named != childrenByName_.end() && named->second == child)
        childrenByName_.erase(named);
}

Window* Window::getChild(unsigned index) const { return index < children_.size() ? children_[index] : nullptr; }

Window* Window::findChild(const String& name) const
{
    const auto found = childrenByName_.find(name);
    return found != childrenByName_.end() ? found->second : nullptr;
}

bool Window::hasChild(const Window* child) const
{
    return std::find(children_.begin(), children_.end(), child) != children_.end();
}

bool Window::isAncestorOf(const Window* other, bool includeSelf) const
{
    if (other == nullptr)
        return false;
    // The walk starts at `other` or at its parent, so `includeSelf` decides whether a window
    // counts as its own ancestor.
    for (const Window* walk = includeSelf ? other : other->parent_; walk; walk = walk->parent_)
        if (walk == this)
            return true;
    return false;
}

bool Window::isDescendantOf(const Window* ancestor, bool includeSelf) const
{
    // Null stands for the level above all top windows, so every window counts as its descendant.
    if (ancestor == nullptr)
        return true;
    return ancestor->isAncestorOf(this, includeSelf);
}

// Moves the window with its whole subtree to another parent, or to the top level when `newParent`
// is null. Requests that would break the tree are dropped silently. `rect_` is not converted, so
// the window shifts on screen: left 10 under a parent at 100 is drawn at 110, and at 310 under a
// parent at 300.
void Window::setParent(Window* newParent, Frame* newFrame)
{
    // Without a frame given, the new parent's frame is taken; without a parent either, the window
    // stays in its frame.
    if (newFrame == nullptr)
        newFrame = newParent ? newParent->frame_ : frame_;

    if (newParent == this)
        return;
    if (newParent == parent_ && newFrame == frame_)
        return;
    // A child always shares its parent's frame, so a pair that disagrees is refused.
    if (newParent && newParent->frame_ != newFrame)
        return;
    // A window cannot be placed inside its own subtree.
    if (newParent && newParent->isDescendantOf(this, false))
        return;

    // Has to come before anything changes, as it needs the old frame and position to repaint the
    // area being left.
    invalidate();

    Frame* const oldFrame = frame_;
    const bool frameChanges = newFrame != oldFrame;
    // Focus inside the moving subtree leaves its old ancestors; a move within the frame keeps it, and the new
    // ancestors take it over below.
    const bool carriesFocus = !frameChanges && (focused_ || focusWithin_);
    if (carriesFocus)
        for (Window* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
            ancestor->focusWithin_ = false;

    if (parent_) {
        Window* const oldParent = parent_;
        oldParent->removeChild(this);
        oldParent->childRemoved(this);
    }

    if (oldFrame) {
        // Every window of the moving subtree leaves the old frame's bookkeeping, not only its top, or the
        // old frame would keep timers, focus and capture of windows it no longer holds.
        if (frameChanges) {
            std::vector<Window*> subtree;
            std::vector<Window*> pending{this};
            while (!pending.empty()) {
                Window* window = pending.back();
                pending.pop_back();
                subtree.push_back(window);
                for (Window* child : window->children_)
                    pending.push_back(child);
            }
            // Children first, so that the subtree's top goes last, as it does when windows are destroyed.
            for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
                oldFrame->windowRemoved(*it, true);
        } else {
            oldFrame->windowRemoved(this, false);
        }
    }

    // The whole subtree gets its new frame before the new parent or frame is told of it, so their
    // handlers never meet a window that still points to the old one.
    setFrameOfSubtree(newFrame);

    parent_ = newParent;
    if (parent_)
        parent_->addChild(this);
    else if (frame_)
        frame_->addTopWindow(this);
    // The flags are tested again because the calls in between may have taken the focus away.
    if (carriesFocus && (focused_ || focusWithin_))
        for (Window* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
            ancestor->focusWithin_ = true;

    // Announced from the top down, once every window of the subtree is linked to its new frame and
    // parent.
    if (frameChanges && frame_) {
        std::vector<Window*> pending{this};
        while (!pending.empty()) {
            Window* window = pending.back();
            pending.pop_back();
            frame_->windowAdded(window);
            for (Window* child : window->children_)
                pending.push_back(child);
        }
    }

    // Alpha and absolute position depend on the ancestors, so both are worked out afresh for the
    // subtree.
    updateAlphaFromParent();
    updateAbsolutePositions();
}

void Window::setFrameOfSubtree(Frame* frame)
{
    for (Window* child : children_)
        child->setFrameOfSubtree(frame);
    frame_ = frame;
    if (frame_)
        frame_->updateDropTypes(this);
}

// `effectiveAlpha_` is what children inherit; `drawAlpha_` also takes off the local alpha, which
// stays with this window. With alpha 200, a parent at 155 and local alpha 205, the effective value
// is 100 and the drawn one 50, while children start from 100. The parent's value must be current,
// hence the walk from the top down.
void Window::updateAlphaFromParent()
{
    const int parentEffective = parent_ ? parent_->effectiveAlpha_ : 255;
    effectiveAlpha_ = composeAlpha(alpha_, parentEffective);
    drawAlpha_ = static_cast<std::uint8_t>(std::max(0, effectiveAlpha_ - (255 - localAlpha_)));
    for (Window* child : children_)
        child->updateAlphaFromParent();
}

// Adds this window's offset to the parent's cached position, so the parent has to be up to date
// before its children are visited.
void Window::updateAbsolutePositions()
{
    const Point base = parent_ ? parent_->absolutePosition_ : Point();
    absolutePosition_ = Point(base.x + rect_.left, base.y + rect_.top);
    for (Window* child : children_)
        child->updateAbsolutePositions();
}

// ---- geometry ------------------------------------------------------------------------------------

Rect Window::getAbsoluteRect() const { return Rect(absolutePosition_, rect_.size()); }

// Takes coordinates relative to the parent. A pinned width or height wins over the argument, and a
// call that changes nothing runs no hook and repaints nothing.
void Window::setRect(int x, int y, int width, int height)
{
    if (fixedWidth_)
        width = rect_.width();
    if (fixedHeight_)
        height = rect_.height();
    if (width == rect_.width() && height == rect_.height() && x == rect_.left && y == rect_.top)
        return;

    // Kept from before the change, so that the area the window leaves can be repainted.
    const Rect oldAbsolute = getAbsoluteRect();
    const bool moved = x != rect_.left || y != rect_.top;
    // The right and bottom edges are inclusive: x 10 and width 100 give a right edge of 109.
    rect_ = Rect(x, x + width - 1, y, y + height - 1);
    if (moved)
        updateAbsolutePositions();

    if ((focused_ || focusWithin_) && frame_)
        frame_->updateFocusIndicator(false);

    // A widget may delete itself when it is resized (an animation that ends by removing its window).
    const std::weak_ptr<void> alive = TrackingToken();
    // Runs for a mere move as well as for a change of size.
    resized();
    if (alive.expired())
        return;

    if (visible_) {
        const Rect newAbsolute = getAbsoluteRect();
        const Rect common = Rect::intersect(oldAbsolute, newAbsolute);
        // Areas that do not touch are repainted one by one, which spares everything between them;
        // overlapping ones are merged into a single request.
        if (common.isEmpty()) {
            invalidate(oldAbsolute, true);
            invalidate(newAbsolute, true);
        } else {
            invalidate(Rect::united(oldAbsolute, newAbsolute), true);
        }
    }
}

// Takes frame coordinates and makes them relative to the parent: x 130 under a parent at 100
// becomes 30.
void Window::setFrameRect(int x, int y, int width, int height)
{
    const Point base = parent_ ? parent_->absolutePosition_ : Point();
    setRect(x - base.x, y - base.y, width, height);
}

// The anchor says which point of the window lands on (x, y); any value not listed means the top
// left corner. Centring divides as integers, so a window 101 wide centred on 200 starts at 150.
void Window::moveTo(int x, int y, unsigned anchor)
{
    const int w = rect_.width();
    const int h = rect_.height();
    int left = x;
    int top = y;
    switch (anchor) {
    case TopRight:
        left = x - w;
        break;
    case BottomLeft:
        top = y - h;
        break;
    case BottomRight:
        left = x - w;
        top = y - h;
        break;
    case Centre:
        left = x - w / 2;
        top = y - h / 2;
        break;
    default:
        break;
    }
    setRect(left, top, w, h);
}

// Sets the width and pins it, so that later `setRect` calls keep it. Asking for the current width
// changes nothing but still pins it.
void Window::setWidth(int width)
{
    if (width != rect_.width()) {
        // The pin is lifted for this one call, or `setRect` would put the old width back.
        fixedWidth_ = false;
        setRect(rect_.left, rect_.top, width, rect_.height());
    }
    fixedWidth_ = true;
}

void Window::setHeight(int height)
{
    if (height != rect_.height()) {
        fixedHeight_ = false;
        setRect(rect_.left, rect_.top, rect_.width(), height);
    }
    fixedHeight_ = true;
}

// Both pins are lifted together, so the new size arrives in one `setRect` call and `resized` runs
// once, not once per dimension.
void Window::setSize(int width, int height)
{
    if (width != rect_.width() || height != rect_.height()) {
        fixedWidth_ = false;
        fixedHeight_ = false;
        setRect(rect_.left, rect_.top, width, height);
    }
    fixedWidth_ = true;
    fixedHeight_ = true;
}

// The part left after clipping by every ancestor, in frame coordinates. Hidden ancestors and
// siblings lying on top are not taken into account.
Rect Window::getVisibleRect() const
{
    Rect visible = getAbsoluteRect();
    for (const Window* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        visible = Rect::intersect(visible, ancestor->getAbsoluteRect());
    return visible;
}

void Window::setDragTypes(std::set<String> typeNames)
{
    dragTypes_ = std::move(typeNames);
    if (frame_)
        frame_->updateDropTypes(this);
}

// ---- visibility, enabling, alpha -------------------------------------------------------------------

bool Window::isVisibleWithin(const Window* ancestor) const
{
    // `ancestor` itself is not examined. With null, or a window that is not above this one, the
    // walk runs to the top of the tree.
    for (const Window* walk = this; walk && walk != ancestor; walk = walk->parent_)
        if (!walk->visible_)
            return false;
    return true;
}

bool Window::isEnabledWithin(const Window* ancestor) const
{
    // The ancestor given is left out here too, so a disabled `ancestor` does not make its
    // descendants count as disabled.
    for (const Window* walk = this; walk && walk != ancestor; walk = walk->parent_)
        if (!walk->enabled_)
            return false;
    return true;
}

void Window::show()
{
    if (visible_)
        return;
    visible_ = true;
    // `shown` may delete this window; the token tells so without touching the window's fields.
    const std::weak_ptr<void> alive = TrackingToken();
    shown();
    if (alive.expired())
        return;
    if ((focused_ || focusWithin_) && frame_)
        frame_->updateFocusIndicator(false);
    invalidate();
    // Emitted last, when flag, focus indicator and repaint request are already settled for the
    // listeners.
    visibilitySignal_.emit(true);
}

void Window::hide()
{
    if (!visible_)
        return;
    // Has to be asked before the flag is cleared, as the answer depends on the window still being
    // visible.
    const bool wasOnScreen = isShownOnScreen();
    visible_ = false;
    const std::weak_ptr<void> alive = TrackingToken();
    hidden();
    if (alive.expired())
        return;
    // Focus anywhere in the subtree is dropped, since a descendant disappears along with this
    // window.
    if ((focused_ || focusWithin_) && frame_)
        frame_->setFocusWindow(nullptr);
    // The window already counts as hidden, so `evenIfHidden` is needed to get the request past the
    // check in `invalidate`.
    if (wasOnScreen)
        invalidate({}, false, true);
    visibilitySignal_.emit(false);
}

void Window::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    const std::weak_ptr<void> alive = TrackingToken();
    enabledChanged(enabled);
    if (alive.expired())
        return;
    if (!enabled && frame_ && frame_->getFocusWindow() == this)
        frame_->setFocusWindow(nullptr);
    invalidate();
}

void Window::setAlpha(std::uint8_t alpha)
{
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    updateAlphaFromParent();
    invalidate();
}

// Only `drawAlpha_` is worked out again. Children inherit `effectiveAlpha_`, which the local alpha
// does not enter, so there is no walk down the subtree.
void Window::setLocalAlpha(std::uint8_t alpha)
{
    if (alpha == localAlpha_)
        return;
    localAlpha_ = alpha;
    drawAlpha_ = static_cast<std::uint8_t>(std::max(0, effectiveAlpha_ - (255 - localAlpha_)));
    const std::weak_ptr<void> alive = TrackingToken();
    localAlphaChanged(alpha);
    if (alive.expired())
        return;
    if (visible_)
        invalidate();
}

// ---- z-order -------------------------------------------------------------------------------------

bool Window::restack(std::vector<Window*>& list, Window* window, Window* other, bool above)
{
    // Works on any list of windows ordered from bottom to top. A window that is not in the list
    // leaves it unchanged and gives false.
    const auto self = std::find(list.begin(), list.end(), window);
    if (self == list.end())
        return false;
    list.erase(self);
    // Looked up after the erase, which moves the elements and invalidates iterators. Moving A
    // above B in A, B, C first leaves B, C and then gives B, A, C. A null or unknown `other` sends
    // the window to the very top or the very bottom.
    const auto target = other ? std::find(list.begin(), list.end(), other) : list.end();
    if (target != list.end())
        list.insert(above ? target + 1 : target, window);
    else
        list.insert(above ? list.end() : list.begin(), window);
    return true;
}

void Window::moveAbove(Window* sibling)
{
    // A top window is not in any parent's list, so the frame does the reordering.
    if (parent_ == nullptr) {
        if (frame_)
            frame_->moveTopWindowAbove(this, sibling);
        return;
    }
    if (!restack(parent_->children_, this, sibling, true))
        return;
    invalidate();
    if (sibling)
        sibling->invalidate();
}

void Window::moveBelow(Window* sibling)
{
    if (parent_ == nullptr) {
        if (frame_)
            frame_->moveTopWindowBelow(this, sibling);
        return;
    }
    if (!restack(parent_->children_, this, sibling, false))
        return;
    invalidate();
    if (sibling)
        sibling->invalidate();
}

void Window::destroyDynamicChildren()
{
    // From the top down: deleting a child takes it out of the list, which leaves the lower indices as
    // they were.
    std::size_t index = children_.size();
    while (index > 0) {
        --index;
        // Deleting one child may have taken others along, so the index is checked again before it
        // is used.
        if (index >= children_.size())
            continue;
        Window* child = children_[index];
        // Only children created by a layout are deleted. The others stay, but are searched in turn
        // for such children of their own.
        if (child->createdByLayout_)
            delete child;
        else
            child->destroyDynamicChildren();
    }
}

// ---- painting ------------------------------------------------------------------------------------

void Window::draw(DrawContext& context)
{
    const Rect area = Rect::intersect(context.getClip(), getAbsoluteRect());
    // Painting a child may change the list (a widget that rebuilds itself while drawing); walk a copy.
    const std::vector<Window*> children = children_;
    // List order is paint order, so the last child ends up on top.
    for (Window* child : children) {
        if (!child->visible_)
            continue;
        const Rect part = Rect::intersect(child->getAbsoluteRect(), area);
        // A child with nothing left to show is skipped with its whole subtree, since its
        // descendants are painted only through its own `draw`.
        if (hasArea(part) && child->drawAlpha_ != 0)
            paintWindow(context, child);
    }
}

// Paints one window with the context set up for it, and puts clip and origin back afterwards so
// that the next sibling starts from the caller's state.
void Window::paintWindow(DrawContext& context, Window* window)
{
    if (window == nullptr)
        return;
    window->pushPaintWindow();
    const Rect savedClip = context.getClip();
    const Point savedOrigin = context.getOrigin();
    Rect clip = savedClip;
    // Keeps the window inside its parent whatever clip the caller had set.
    if (window->parent_)
        clip = Rect::intersect(clip, window->parent_->getAbsoluteRect());
    context.setOrigin(window->absolutePosition_);
    context.setClip(Rect::intersect(clip, window->getAbsoluteRect()));
    try {
        window->draw(context);
    } catch (...) {
        // The same restoring as on the normal path: without it, an exception would leave the
        // context with this window's clip and origin and the paint window still pushed.
        context.setClip(savedClip);
        context.setOrigin(savedOrigin);
        window->popPaintWindow();
        throw;
    }
    context.setClip(savedClip);
    context.setOrigin(savedOrigin);
    window->popPaintWindow();
}

// An unset rectangle means the whole window. Otherwise it is relative to the window unless
// `frameCoordinates` is set: left 5 in a window at 100 becomes 105.
void Window::invalidate(checked_value<Rect> rect, bool frameCoordinates, bool evenIfHidden)
{
    if (!evenIfHidden && !isShownOnScreen())
        return;
    if (frame_ == nullptr)
        return;
    // Whatever made the change (a drag, a key, automation, a preset), a screen reader hears of it this way.
    if (frame_->hasAccessibilityRoot())
        frame_->getAccessibilityRoot()->windowChanged(this);
    Rect area;
    // Only a local rectangle is trimmed to the window. Frame coordinates pass unchanged, which
    // `setRect` needs in order to repaint the area the window has just left.
    if (!rect.m_bValid)
        area = getAbsoluteRect();
    else if (frameCoordinates)
        area = rect.m_val;
    else
        area = Rect::intersect(rect.m_val.translated(absolutePosition_), getAbsoluteRect());
    frame_->invalidate(area, true);
}

// ---- colour, focus, style --------------------------------------------------------------------------

std::uint32_t Window::getColorProperty() const
{
    const checked_value<unsigned> colour = GetValue<unsigned>(kColorProperty);
    return colour.m_bValid ? colour.m_val : 0u;
}

void Window::colorPropertyChanged()
{
    const std::uint32_t colour = getColorProperty();
    if (colour == colour_)
        return;
    // The cached colour is replaced before the hook runs, so `colorChanged` already sees the new
    // one.
    colour_ = colour;
    colorChanged();
    invalidate();
}

// Records the focus and runs the hooks; asking for the focus goes through `setFocus` and the
// frame. When focus passes between two windows, the one losing it must be told first: its call
// clears `focusWithin_` on the ancestors they share, and the other call sets it again.
void Window::setFocused(bool focused)
{
    if (focused == focused_)
        return;
    focused_ = focused;
    for (Window* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        ancestor->focusWithin_ = focused;
    const std::weak_ptr<void> alive = TrackingToken();
    if (focused)
        focusGained();
    else
        focusLost();
    if (!alive.expired())
        invalidate();
}

void Window::setFocus()
{
    if (visible_ && enabled_ && frame_)
        frame_->setFocusWindow(this);
}

void Window::refreshStyle(bool recursive)
{
    if (recursive) {
        // A copy, since restyling a child may change the list. Children are restyled before this
        // window.
        const std::vector<Window*> children = children_;
        for (Window* child : children)
            child->refreshStyle(true);
    }
    reloadStyle();
    if (visible_)
        invalidate();
}

// Does nothing for a plain window; `setMetric` calls it when asked to notify.
void Window::metricChanged(unsigned index, int value) { }

// ---- cursor --------------------------------------------------------------------------------------

Cursor Window::getCursor() const { return cursor_ ? *cursor_ : Cursor(); }

void Window::setCursor(const Cursor& cursor, bool force)
{
    cursorExplicit_ = true;
    applyCursor(cursor, force);
}

void Window::resetCursor()
{
    cursorExplicit_ = false;
    applyCursor(Cursor(), false);
}

// Stores the cursor, then shows it at once if the pointer is over this window. Without `force`,
// setting the cursor it already has does nothing.
void Window::applyCursor(const Cursor& cursor, bool force)
{
    if (!force && cursor == getCursor())
        return;
    // The arrow is stored as no cursor at all, so windows without a special cursor hold no object
    // for it.
    if (cursor.isArrow())
        cursor_.reset();
    else
        cursor_ = std::make_unique<Cursor>(cursor);

    if (frame_ == nullptr || frame_->getNativeView() == nullptr)
        return;
    const Point screen = Native::getMouseScreenLocation();
    const Point origin = frame_->getScreenOrigin();
    const Point position(screen.x - origin.x, screen.y - origin.y);

    Window* target = nullptr;
    // Decides whether this window's cursor is the one to show. A window holding the capture wins
    // outright; if another one holds it, the new cursor is only stored.
    Window* const capture = frame_->getCaptureWindow();
    if (capture == this) {
        target = this;
    } else if (capture != nullptr) {
        return;
    } else if (!getAbsoluteRect().contains(position)) {
        return;
    } else {
        // The flag is held true just for the probe and then restored, as `resetCursor` may have
        // cleared it before coming here.
        const bool savedExplicit = cursorExplicit_;
        cursorExplicit_ = true;
        // Being inside the rectangle is not enough, because a child or another window may lie on
        // top. A mouse move routed through the frame yields the window that really receives it in
        // `target`.
        frame_->deliverMouseToTopWindows(Frame::MouseMove, position, 0, 0, target, true);
        cursorExplicit_ = savedExplicit;
    }
    if (target == this || force) {
        if (cursor_)
            cursor_->set();
        else
            Cursor::setArrow();
    }
}

// ---- properties ----------------------------------------------------------------------------------

bool Window::setStringProperty(const String& name, const String& text)
{
    // The pointer form of `any_cast` gives null for another type instead of throwing. A missing or
    // non-text property therefore just returns false, as `setText` does for a window with no
    // "Text" property.
    Entry* entry = FindEntry(name);
    if (entry == nullptr || std::any_cast<String>(&entry->second.value) == nullptr)
        return false;
    return SetValue<String>(name, text);
}

bool Window::setToolTip(const String& text) { return setStringProperty(kToolTipProperty, text); }
bool Window::setText(const String& text) { return setStringProperty(kTextProperty, text); }
bool Window::setCaptionText(const String& text) { return setStringProperty(kCaptionTextProperty, text); }

String Window::getText() const { return GetValue<String>(kTextProperty).ValueOr(String()); }

String Window::getToolTip() const
{
    // A part of a composite widget answers with its owner's tooltip. The owner's value is read
    // directly, so an owner of the owner is not consulted.
    const Window* source = compositeOwner_ ? compositeOwner_ : this;
    return source->GetValue<String>(kToolTipProperty).ValueOr(String());
}

// Goes back to the layout's size but keeps the present position. Pinned dimensions still hold, as
// `setRect` applies them.
void Window::restoreLayoutSize() { setRect(rect_.left, rect_.top, layoutRect_.width(), layoutRect_.height()); }

void Window::setMetric(unsigned index, int value, bool notify)
{
    // Grows the list as needed and fills the gap with 0: setting index 3 on an empty list makes
    // four entries. The cast comes before the + 1, so that the sum is done in size_t.
    if (metrics_.size() < static_cast<std::size_t>(index) + 1)
        metrics_.resize(static_cast<std::size_t>(index) + 1, 0);
    metrics_[index] = value;
    if (notify)
        metricChanged(index, value);
}

bool Window::handleAutomationQuery(
    const String& query, const std::vector<String>& arguments, TestAutomation::AutomationResponse& reply)
{
    const Point origin = frame_ ? frame_->getScreenOrigin() : Point();
    // Absolute positions count from the frame, so its screen origin is added: 30 in a frame at 200
    // is reported as 230.
    const Point screen(origin.x + absolutePosition_.x, origin.y + absolutePosition_.y);
    if (query == "Info") {
        reply.setInt(screen.x, "screen-x");
        reply.setInt(screen.y, "screen-y");
        reply.setInt(rect_.width(), "width");
        reply.setInt(rect_.height(), "height");
        reply.setBool(visible_, "visible");
        reply.setBool(enabled_, "enabled");
        reply.setBool(focused_, "focused");
        return true;
    }
    if (query == "GetScreenPos") {
        reply.setInt(screen.x, "x");
        reply.setInt(screen.y, "y");
        return true;
    }
    // False tells the caller that the query was not recognised and that nothing was written to the
    // reply.
    return false;
}

// ---- drag and drop -------------------------------------------------------------------------------

std::uint32_t Window::dragEnter(Point point, const Native::DragInfo& drag)
{
    // Keeps the copy bit alone: the answer is copy if the source allows it and 0 otherwise, even
    // when other operations are on offer.
    return drag.allowedOperations & Native::DragInfo::Copy;
}

std::uint32_t Window::dragOver(Point point, const Native::DragInfo& drag)
{
    return drag.allowedOperations & Native::DragInfo::Copy;
}

} // namespace UI
