#include "ui/core/Frame.h"

#include "base/LCGRandom.h"
#include "base/Resources.h"
#include "ui/core/AccessibilityServerRoot.h"
#include "ui/core/CommandInvocation.h"
#include "ui/core/Design.h"
#include "ui/core/DialogBase.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/HostWindow.h"
#include "ui/core/Window.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/TextHooks.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr int kHotDrawCornerPx = 20;
constexpr unsigned kFlashRedRange = 205;
constexpr unsigned kFlashRedBase = 50;

std::uint32_t rectArea(const Rect& rect)
{
    const std::int64_t width = rect.width();
    const std::int64_t height = rect.height();
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<std::uint32_t>(width * height);
}

bool hasArea(const Rect& rect) { return rect.width() > 0 && rect.height() > 0; }

Util::LCGRandom& flashRandom()
{
    static Util::LCGRandom random = [] {
        Util::LCGRandom made;
        made.Seed();
        return made;
    }();
    return random;
}

/// Whether the hot-draw aid flashes right now: always, while Caps Lock is on, or while the pointer is in
/// the screen's top-left corner, as the mode says.
bool hotDrawFlashing()
{
    switch (static_cast<HotDrawMode>(hotDrawMode)) {
    case HotDrawMode::WhileCapsLock:
        return Keyboard::isCapsLockOn();
    case HotDrawMode::WhilePointerInCorner: {
        const Point mouse = Native::getMouseScreenLocation();
        return mouse.x >= 0 && mouse.x < kHotDrawCornerPx && mouse.y >= 0 && mouse.y < kHotDrawCornerPx;
    }
    case HotDrawMode::Always:
        return true;
    default:
        return false;
    }
}

/// Texts are marked while the aid is limited to text and flashing; the flag is read first, so the query
/// costs one test while the aid is off. The frame clears the flag during its repaints after a change.
void installTextMarking()
{
    static const bool installed = [] {
        TextHooks::setMarkTextQuery([] { return hotDrawTextOnly && hotDrawFlashing(); });
        return true;
    }();
    (void)installed;
}

} // namespace

Frame::Frame(Canvas* canvas, void* nativeView, DrawContext* drawContext, Point viewOffset, const String& name,
    const Rect& frameRect)
    : Object(String("Frame"))
    , canvas_(canvas)
    , nativeView_(nativeView)
    , drawContext_(drawContext)
    , viewOffset_(viewOffset)
    , frameRect_(frameRect)
{
    size_ = frameRect_.size();
    installTextMarking();
    registerWithCanvas();
    design_ = Design::create(*this);
    createAnimationHandler();
    focusIndicator_ = createFocusIndicator();
    if (focusIndicator_)
        focusIndicator_->hide();
    dirtyRects_.push_back(frameRect_);
    if (nativeView_ && hostWindow_)
        hostWindow_->update();
}

Frame::~Frame()
{
    if (!destroying_) {
        destroying_ = true;
        if (accessibilityRoot_)
            accessibilityRoot_->frameDetached();
        captureWindow_ = nullptr;
        for (std::size_t index = 0; index < topWindows_.size(); ++index) {
            Window* window = topWindows_[index];
            if (window && window->getDeleteWithParent())
                delete window;
        }
        // What is left belongs to whoever made it and may be deleted after the frame has gone; it must not
        // come back to this frame then.
        for (Window* window : topWindows_)
            if (window)
                window->setFrameOfSubtree(nullptr);
        unregisterFromCanvas();
        if (const auto& aid = DesignAidLink::get(); aid.frameGoingAway)
            aid.frameGoingAway(*this);
    }
    dropTypes_.clear();
    hoveredWindows_.clear();
    design_.reset();
    timers_.clear();
    dirtyRects_.clear();
    backgroundImage.reset();
    tabOrder_.clear();
    topWindows_.clear();
    destroyAnimationHandler();
    accessibilityRoot_.reset();
}

// ---- host wiring ---------------------------------------------------------------------------------

void Frame::setDrawContext(void* nativeView, DrawContext* drawContext)
{
    if (nativeView == nativeView_ && drawContext == drawContext_)
        return;
    nativeView_ = nativeView;
    drawContext_ = drawContext;
    if (drawContext_)
        drawContext_->setViewOffset(viewOffset_);
    dirtyRects_.assign(1, Rect(0, size_.width - 1, 0, size_.height - 1));
    if (hostWindow_) {
        mouseInside_ = nativeView_ ? hostWindow_->isMouseInside() : false;
        if (nativeView_)
            hostWindow_->update();
    }
}

void Frame::setFrameRect(const Rect& requested)
{
    Rect rect = requested;
    if (rect.right < rect.left || rect.bottom < rect.top)
        rect = Rect(0, 0, 0, 0);
    if (rect == frameRect_)
        return;
    frameRect_ = rect;
    size_ = rect.size();
    if (rootWindow_)
        rootWindow_->setRect(rootWindow_->getRect().left, rootWindow_->getRect().top, size_.width, size_.height);
    invalidate(Rect(0, size_.width - 1, 0, size_.height - 1), true);
}

void Frame::setViewOffset(Point offset)
{
    viewOffset_ = offset;
    if (drawContext_)
        drawContext_->setViewOffset(offset);
}

float Frame::getScaleFactor() const { return hostWindow_ ? hostWindow_->getBackingScaleFactor() : 1.0f; }

Point Frame::getScreenOrigin() const
{
    if (nativeView_ == nullptr || hostWindow_ == nullptr)
        return Point();
    return hostWindow_->viewOriginOnScreen();
}

Native::AccessibilityServerRoot* Frame::getAccessibilityRoot()
{
    if (!accessibilityRoot_)
        accessibilityRoot_ = Native::AccessibilityServerRoot::create(*this);
    return accessibilityRoot_.get();
}

bool Frame::isRuntimeDesignDisabled() const { return design_ && design_->isRuntimeDesignDisabled(); }

void Frame::setRuntimeDesignDisabled(bool disabled)
{
    if (!design_)
        return;
    design_->setRuntimeDesignDisabled(disabled);
    design_->updateActive();
}

// ---- repainting ----------------------------------------------------------------------------------

void Frame::invalidate(const Rect& requested, bool updateNow)
{
    const Rect rect = Rect::intersect(requested, frameRect_);
    if (rect.right < rect.left || rect.bottom < rect.top)
        return;
    const std::uint32_t area = rectArea(rect);

    std::size_t target = dirtyRects_.size();
    std::vector<std::size_t> merged;
    for (std::size_t index = 0; index < dirtyRects_.size(); ++index) {
        const Rect& dirty = dirtyRects_[index];
        const Rect grown(dirty.left - 1, dirty.right + 1, dirty.top - 1, dirty.bottom + 1);
        if (rectArea(Rect::intersect(grown, rect)) == 0)
            continue;
        const std::uint64_t limit = 2ull * (static_cast<std::uint64_t>(rectArea(dirty)) + area);
        if (rectArea(Rect::united(dirty, rect)) >= limit)
            continue;
        if (target == dirtyRects_.size()) {
            target = index;
            dirtyRects_[index] = Rect::united(dirty, rect);
        } else {
            dirtyRects_[target] = Rect::united(dirtyRects_[target], dirty);
            merged.push_back(index);
        }
    }
    if (target != dirtyRects_.size()) {
        for (auto it = merged.rbegin(); it != merged.rend(); ++it)
            dirtyRects_.erase(dirtyRects_.begin() + static_cast<std::ptrdiff_t>(*it));
    } else {
        dirtyRects_.push_back(rect);
    }

    if (nativeView_ && hostWindow_) {
        hostWindow_->invalidateRect(rect);
        if (updateNow)
            hostWindow_->update();
    }
}

void Frame::paintRectNow(const Rect& requested)
{
    const Rect rect = Rect::intersect(requested, frameRect_);
    if (!hasArea(rect))
        return;
    dirtyRects_.push_back(rect);
    paint(false);
}

void Frame::paint(bool onScreen)
{
    if (dirtyRects_.empty() || drawContext_ == nullptr || !paintEnabled_)
        return;

    if (hostWindow_) {
        const float hostScale = hostWindow_->getBackingScaleFactor();
        const float contextScale = drawContext_->getScale();
        if (hostScale != contextScale || std::isnan(hostScale) || std::isnan(contextScale))
            scaleFactorDidChange();
    }
    painting_ = true;

    bool flash = hotDrawFlashing();
    const bool savedTextOnly = hotDrawTextOnly;
    if (onScreen) {
        if (flash != lastFlash_ || hotDrawMode != lastHotDrawMode_ || hotDrawTextOnly != lastTextOnly_) {
            lastFlash_ = flash;
            lastHotDrawMode_ = hotDrawMode;
            lastTextOnly_ = hotDrawTextOnly;
            dirtyRects_.assign(1, frameRect_);
            flash = false;
            hotDrawTextOnly = false;
        }
    } else {
        flash = false;
        hotDrawTextOnly = false;
    }

    const std::vector<Rect> rects = dirtyRects_;
    if (onScreen)
        dirtyRects_.clear();

    drawContext_->resize(size_, hostWindow_ ? hostWindow_->getBackingScaleFactor() : 1.0f);

    const Rect whole(0, size_.width - 1, 0, size_.height - 1);
    for (const Rect& dirty : rects) {
        const Rect clip = Rect::intersect(dirty, whole);
        drawContext_->setClip(clip);
        drawContext_->setOrigin(Point());
        if (backgroundImage) {
            const Size imageSize(static_cast<int>(std::lround(backgroundImage->getLogicalWidth())),
                static_cast<int>(std::lround(backgroundImage->getLogicalHeight())));
            if (imageSize != size_ && backgroundColour_.m_bValid)
                drawContext_->drawRect(clip, 1, backgroundColour_.m_val, 255);
            drawContext_->drawBitmap(*backgroundImage, clip, clip.topLeft(), 255);
        } else if (backgroundColour_.m_bValid) {
            drawContext_->drawRect(clip, 1, backgroundColour_.m_val, 255);
        }

        // A window painted here may add or remove top-level windows; walk a copy of the list.
        const std::vector<Window*> windows = topWindows_;
        for (Window* window : windows) {
            if (window == nullptr || !window->isVisible() || window->getDrawAlpha() == 0)
                continue;
            if (hasArea(Rect::intersect(window->getAbsoluteRect(), clip)))
                Window::paintWindow(*drawContext_, window);
        }

        if (flash && !hotDrawTextOnly) {
            drawContext_->setClip(clip);
            drawContext_->setOrigin(Point());
            const unsigned red = kFlashRedBase + flashRandom().Next() % kFlashRedRange;
            drawContext_->drawRect(clip, 1, 0xFF000000u + (red << 16), 255);
        }
    }

    if (design_ && design_->isLive()) {
        drawContext_->setClip(whole);
        drawContext_->setOrigin(Point());
        design_->drawOverlay(*drawContext_);
    }

    drawContext_->present(rects, nativeView_, hostWindow_ ? hostWindow_->getNativeDrawingHandle() : nullptr);

    if (!dirtyRects_.empty() && nativeView_ && hostWindow_)
        hostWindow_->update();

    hotDrawTextOnly = savedTextOnly;
    painting_ = false;
}

void Frame::scaleFactorDidChange()
{
    invalidate(Rect(0, size_.width - 1, 0, size_.height - 1), true);
    const std::vector<Window*> windows = topWindows_;
    for (Window* window : windows)
        if (window)
            scaleChangedInSubtree(window);
}

void Frame::scaleChangedInSubtree(Window* window)
{
    const std::vector<Window*> children = window->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        scaleChangedInSubtree(*it);
    window->scaleFactorChanged();
    window->resized();
}

// ---- top-level windows ---------------------------------------------------------------------------

void Frame::keepFocusIndicatorOnTop()
{
    if (focusIndicator_)
        Window::restack(topWindows_, focusIndicator_, nullptr, true);
}

void Frame::addTopWindow(Window* window)
{
    if (window == nullptr)
        return;
    if (destroying_) {
        // A child its dying parent let go of while the frame goes: it outlives the frame, so it must not
        // keep pointing at it.
        window->setFrameOfSubtree(nullptr);
        return;
    }
    updateDropTypes(window);
    topWindows_.push_back(window);
    keepFocusIndicatorOnTop();
}

void Frame::moveTopWindowAbove(Window* window, Window* other)
{
    if (!destroying_ && Window::restack(topWindows_, window, other, true))
        keepFocusIndicatorOnTop();
}

void Frame::moveTopWindowBelow(Window* window, Window* other)
{
    if (!destroying_)
        Window::restack(topWindows_, window, other, false);
}

Window* Frame::getTopWindow(unsigned index) const { return index < topWindows_.size() ? topWindows_[index] : nullptr; }

Window* Frame::findTopWindow(const String& name) const
{
    for (Window* window : topWindows_)
        if (window && window->getName() == name)
            return window;
    return nullptr;
}

void Frame::setRootWindow(Window* window)
{
    if (window != nullptr && window == rootWindow_) {
        rootWindow_->setRect(0, 0, size_.width, size_.height);
        return;
    }
    if (rootWindow_ != nullptr) {
        if (window == nullptr)
            rootWindow_ = nullptr;
        return;
    }
    rootWindow_ = window;
    if (rootWindow_)
        rootWindow_->setRect(0, 0, size_.width, size_.height);
}

void Frame::windowAdded(Window* window)
{
    if (accessibilityRoot_)
        accessibilityRoot_->windowAdded(window);
}

void Frame::windowRemoved(Window* window, bool leavesFrame)
{
    if (window == nullptr)
        return;
    ++removalCount_;
    if (accessibilityRoot_)
        accessibilityRoot_->windowRemoved(window);
    noteWindowRemovedInCanvas(window);
    removeAnimationsOf(window);
    hoveredWindows_.erase(window);

    if (focusWindow_ == window) {
        focusWindow_ = nullptr;
        // The window is going without a focus-lost call, so its ancestors must not go on believing that
        // focus is inside them.
        if (window->focused_) {
            window->focused_ = false;
            for (Window* ancestor = window->getParent(); ancestor; ancestor = ancestor->getParent())
                ancestor->focusWithin_ = false;
        }
        if (!destroying_)
            updateFocusIndicator(true);
    }
    if (pendingFocusWindow_ == window)
        pendingFocusWindow_ = nullptr;
    if (captureWindow_ == window)
        captureWindow_ = nullptr;

    if (leavesFrame) {
        // A destroyed window must not stay reachable from anything the frame walks later: the next Tab,
        // the next key, the next drag or paint.
        tabOrder_.erase(std::remove(tabOrder_.begin(), tabOrder_.end(), window), tabOrder_.end());
        if (rootWindow_ == window)
            rootWindow_ = nullptr;
        if (dialog_ && static_cast<Window*>(dialog_) == window)
            dialog_ = nullptr;
        if (dropTarget_ == window)
            dropTarget_ = nullptr;
        if (focusIndicator_ == window)
            focusIndicator_ = nullptr;
        if (menuWindow_ == window)
            menuWindow_ = nullptr;
        for (std::size_t position = timers_.size(); position > 0; --position)
            if (timers_[position - 1].window == window)
                removeTimerAt(position - 1);
    }

    if (design_)
        design_->notifyWindowRemoved(window);

    if (!destroying_) {
        const auto [first, last] = dropTypes_.equal_range(window);
        if (first != last) {
            dropTypes_.erase(first, last);
            registerHostDropTypes();
        }
    }

    if (window->getParent() == nullptr) {
        const auto found = std::find(topWindows_.begin(), topWindows_.end(), window);
        if (found != topWindows_.end()) {
            if (destroying_)
                *found = nullptr;
            else
                topWindows_.erase(found);
        }
    }
}

// ---- commands and key values ---------------------------------------------------------------------

bool Frame::invoke(const String& commandID, void* argument)
{
    Command::CommandInvocation invocation(commandID, argument);
    return invokeCommand(invocation);
}

} // namespace UI
