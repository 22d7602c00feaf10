/*
 * Implements a window that exists only in memory: changes to its geometry, visibility or focus
 * update fields here and are announced as events through the owning window system. Events are
 * queued on the run loop under the window's handle, so a setter returns before its handler hears
 * of the change. Stacking, focus and the pointer belong to the system, and the window reads or
 * changes them there. Child windows find their parent by handle at each use, which lets the parent
 * disappear first.
 */
#include "platform/HeadlessWindow.h"

#include "platform/HeadlessWindowSystem.h"

#include <algorithm>
#include <cmath>

namespace Platform {

// Negative sizes are removed before the surface is sized from the rectangle. Registration comes
// last, when the window is ready to be found by others.
HeadlessWindow::HeadlessWindow(HeadlessWindowSystem& system, const Options& options, std::uintptr_t handle)
    : system_(system)
    , options_(options)
    , handle_(handle)
    , rect_(options.rect)
    , title_(options.title)
{
    rect_ = rect_.withoutNegativeSize();
    resizeSurface();
    system_.windowCreated(this);
}

// Once the system has forgotten the handle, events still queued for this window find no receiver
// and are dropped.
HeadlessWindow::~HeadlessWindow()
{
    releaseInput();
    system_.windowDestroyed(this);
}

// The surface is measured in device pixels: a width of 101 at scale 1.5 is 151.5, which lround
// takes to 152. When the rounded size is unchanged the surface is left as it is.
void HeadlessWindow::resizeSurface()
{
    const int width = static_cast<int>(std::lround(static_cast<float>(rect_.width) * scale_));
    const int height = static_cast<int>(std::lround(static_cast<float>(rect_.height) * scale_));
    if (width == surface_.getWidth() && height == surface_.getHeight())
        return;
    // Keep what was shown where it still fits, as a real window keeps its content until it is redrawn.
    MemoryPixelSurface resized(width, height);
    const int keepWidth = std::min(width, surface_.getWidth());
    const int keepHeight = std::min(height, surface_.getHeight());
    std::vector<std::uint32_t> kept;
    if (keepWidth > 0 && keepHeight > 0 && surface_.readPixels(0, 0, keepWidth, keepHeight, kept))
        resized.showPixels({kept.data(), keepWidth, keepWidth, keepHeight}, 0, 0, keepWidth, keepHeight, 0, 0);
    surface_ = std::move(resized);
}

bool HeadlessWindow::showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    // Counts calls, whether or not the surface accepts the pixels.
    ++showCount_;
    return surface_.showPixels(block, srcX, srcY, width, height, dstX, dstY);
}

bool HeadlessWindow::readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const
{
    return surface_.readPixels(x, y, width, height, out);
}

void HeadlessWindow::deliver(const WindowEvent& event)
{
    // A handler may replace itself or delete the window; run a copy.
    if (EventHandler handler = handler_)
        handler(event);
}

// An unchanged rectangle causes no events. The surface is resized before the geometry event is
// queued, so a handler already finds the new size, and the expose follows the geometry. The limits
// from `setSizeLimits` are not applied here.
void HeadlessWindow::setRect(const WindowRect& rect)
{
    const WindowRect wanted = rect.withoutNegativeSize();
    if (wanted == rect_)
        return;
    rect_ = wanted;
    resizeSurface();
    system_.queue(handle_, WindowEvent::geometry(rect_));
    if (visible_)
        system_.queue(handle_, WindowEvent::exposeAll(rect_.width, rect_.height));
}

void HeadlessWindow::setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    minWidth_ = std::max(minWidth, 0);
    minHeight_ = std::max(minHeight, 0);
    maxWidth_ = std::max(maxWidth, 0);
    maxHeight_ = std::max(maxHeight, 0);
}

FrameExtents HeadlessWindow::getFrameExtents() const
{
    if (fullScreen_)
        return {};
    return system_.getFrameExtents(options_.kind);
}

// A child adds its offset to its parent's origin, up through all levels: a child at (10, 20) in a
// window at (100, 50) is at (110, 70). A parent that is gone counts as (0, 0).
WindowPoint HeadlessWindow::getScreenOrigin() const
{
    if (options_.kind != Kind::Child)
        return {rect_.x, rect_.y};
    const HeadlessWindow* parent = system_.findWindow(options_.parentHandle);
    const WindowPoint base = parent ? parent->getScreenOrigin() : WindowPoint{};
    return {base.x + rect_.x, base.y + rect_.y};
}

void HeadlessWindow::setVisible(bool visible, bool activate)
{
    if (visible != visible_) {
        // Set before `takeFocus` below, which refuses a hidden window.
        visible_ = visible;
        if (visible_) {
            system_.queue(handle_, WindowEvent::exposeAll(rect_.width, rect_.height));
        } else {
            releaseInput();
            if (system_.focus_ == this)
                system_.focusWindow(nullptr);
        }
    }
    // Applies to a window that was visible already, too.
    if (visible_ && activate) {
        raise();
        takeFocus();
    }
}

// Each ancestor must be visible as well; a child whose parent can no longer be found is not
// viewable.
bool HeadlessWindow::isViewable() const
{
    if (!visible_)
        return false;
    if (options_.kind != Kind::Child)
        return true;
    const HeadlessWindow* parent = system_.findWindow(options_.parentHandle);
    return parent && parent->isViewable();
}

void HeadlessWindow::raise() { system_.raiseWindow(this); }

void HeadlessWindow::lower() { system_.lowerWindow(this); }

void HeadlessWindow::takeFocus()
{
    if (options_.acceptsFocus && visible_)
        system_.focusWindow(this);
}

bool HeadlessWindow::hasFocus() const { return system_.focus_ == this; }

void HeadlessWindow::setOpacity(float opacity)
{
    if (options_.kind == Kind::Child)
        return;
    opacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

WindowPoint HeadlessWindow::getPointerPosition() const
{
    const WindowPoint origin = getScreenOrigin();
    const WindowPoint pointer = system_.pointer_;
    return {pointer.x - origin.x, pointer.y - origin.y};
}

// Fails while another window of the system holds the grab; the holder itself may ask again and
// succeeds.
bool HeadlessWindow::grabInput()
{
    for (const auto& [handle, window] : system_.windows_)
        if (window != this && window->grabbed_)
            return false;
    grabbed_ = true;
    return true;
}

void HeadlessWindow::releaseInput() { grabbed_ = false; }

// The key is recorded even if the parent's handle is unknown to the system, in which case the
// queued event reaches nobody.
void HeadlessWindow::forwardKeyToParent(const WindowEvent& key)
{
    if (options_.kind != Kind::Child)
        return;
    forwardedKeys_.push_back(key);
    system_.queue(options_.parentHandle, key);
}

// The first entry of that type wins. An entry without bytes gives an empty vector, which differs
// from no entry at all.
std::optional<std::vector<std::uint8_t>> HeadlessWindow::getDropData(const std::string& type)
{
    for (const auto& entry : dropData_)
        if (entry.type == type)
            return entry.bytes;
    return std::nullopt;
}

} // namespace Platform
