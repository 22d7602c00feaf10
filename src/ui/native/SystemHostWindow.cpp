/*
 * Drives one native window for a toolkit frame, from its making to its teardown. Opening builds
 * the view, its delegate and the drawing context, and from then on getNativeWindow gives the other
 * methods their target; without a view it yields null, and they do nothing or return a neutral
 * value. Geometry flows two ways: setFrameRect pushes a wanted outer rectangle to the window,
 * updateGeometry pulls the real one back, and both end by fitting the frame to the content area.
 * The ownsWindow_ flag separates a window of its own from an embedded child, for which titles,
 * limits and stacking under a parent are skipped. Teardown clears view_, which turns the methods
 * back into no-ops until the next opening.
 */
#include "ui/native/SystemHostWindow.h"

#include "base/ConfigFile.h"
#include "base/TestAutomationEvents.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "ui/core/Frame.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DragSource.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/native/DragAndDrop.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/HVWindowDelegates.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/WindowKinds.h"

#include <algorithm>
#include <cstring>

namespace UI::Native {

namespace {

// Filled in by create with the host window's name: "Editor" gives "Editor Memory DrawContext".
const String kDrawContextNameTemplate("%1 Memory DrawContext");

// The registry behind registry() and findByHandle. Its pointers do not own: create adds a window
// once its view exists, and destroy takes it out before the view goes, so no entry outlives its
// window.
std::vector<SystemHostWindow*>& liveHostWindows()
{
    // A function-local static is built on first use, so the list does not depend on the
    // initialization order of other translation units.
    static std::vector<SystemHostWindow*> windows;
    return windows;
}

// Rect holds inclusive edges while the window system uses a size, hence the - 1: x = 10 with width
// 100 becomes left 10, right 109. toWindowRect is the way back.
Rect toRect(const Platform::WindowRect& r) { return Rect(r.x, r.x + r.width - 1, r.y, r.y + r.height - 1); }
Platform::WindowRect toWindowRect(const Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

// Turns a content rectangle into the outer one by adding the decoration on each side. With extents
// of 4 left and right, content from 10 to 109 grows to 6 to 113.
Rect growByExtents(const Rect& content, const Platform::FrameExtents& e)
{
    return Rect(content.left - e.left, content.right + e.right, content.top - e.top, content.bottom + e.bottom);
}

} // namespace

SystemHostWindow::SystemHostWindow(Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings)
    : HostWindowBase(canvas, name, frame, settings)
{
}

// The flag is lowered first, so a close still queued by closeLater does nothing. The teardown must
// run in this body, while the members it uses still exist.
SystemHostWindow::~SystemHostWindow()
{
    *alive_ = false;
    destroy(true);
    parentView_ = nullptr;
}

const std::vector<SystemHostWindow*>& SystemHostWindow::registry() { return liveHostWindows(); }

// Maps a native handle back to its host window by a linear search; null when no live window has
// that handle.
SystemHostWindow* SystemHostWindow::findByHandle(std::uintptr_t handle)
{
    for (SystemHostWindow* window : liveHostWindows())
        if (Platform::NativeWindow* native = window->getNativeWindow(); native && native->getHandle() == handle)
            return window;
    return nullptr;
}

// Called from destroy; erasing a window that is not in the list changes nothing.
void SystemHostWindow::leaveRegistry() { std::erase(liveHostWindows(), this); }

// Needs both view_ and frameView_: create sets view_ last and destroy clears it first, so a
// half-built or half-destroyed window answers null here.
Platform::NativeWindow* SystemHostWindow::getNativeWindow() const
{
    return view_ && frameView_ ? frameView_->getNativeWindow() : nullptr;
}

// Asks for one repaint covering the frame's dirty rectangles. The list is read but not emptied
// here.
void SystemHostWindow::update()
{
    if (!view_ || !frame_ || frame_->getDirtyRects().empty())
        return;
    // The first rectangle is taken as it is, because uniting it with the empty start value could
    // pull in the origin. Dirty columns 20 to 29 and 50 to 59 end up as 20 to 59, the gap
    // included.
    Rect all;
    for (const Rect& dirty : frame_->getDirtyRects())
        all = all.isEmpty() ? dirty : Rect::united(all, dirty);
    frameView_->setNeedsDisplayInRect(all);
}

void SystemHostWindow::invalidateRect(const Rect& rect)
{
    if (!frame_ || !view_)
        return;
    frameView_->setNeedsDisplayInRect(rect);
}

bool SystemHostWindow::isMouseInside() const { return frame_ && view_ && frameView_->isMouseInside(); }

// Tears the window down at once; a second call finds view_ null and returns. It does not test
// isClosing, since closeLater has already set that flag by the time its posted call arrives here.
void SystemHostWindow::close()
{
    if (!view_)
        return;
    // Closing an embedded view runs the whole teardown too, so its timer stops and its frame lets go.
    isClosing = true;
    destroy(ownsWindow_);
}

double SystemHostWindow::backingScaleFactor() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    return window ? window->getScaleFactor() : 1.0;
}

// Queues the close for a later turn of the run loop, so the caller can finish using the window
// first. Embedded views are left alone, and isClosing keeps repeated requests from queuing a
// second close.
void SystemHostWindow::closeLater()
{
    if (!view_ || !ownsWindow_ || isClosing)
        return;
    isClosing = true;
    // A weak reference, because the host window may be deleted before the posted task runs: the
    // lock then fails and the captured this is not touched.
    std::weak_ptr<bool> alive = alive_;
    Platform::RunLoop::shared().post([this, alive] {
        if (const auto flag = alive.lock(); flag && *flag)
            close();
    });
}

// An embedded view has no title bar of its own, so it reports an empty title.
String SystemHostWindow::getTitle() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    return window && ownsWindow_ ? String(window->getTitle()) : String("");
}

void SystemHostWindow::setTitle(const String& title, bool)
{
    if (Platform::NativeWindow* window = getNativeWindow(); window && ownsWindow_)
        window->setTitle(title.ToStdString());
}

void SystemHostWindow::setRepresentedFile(const String&)
{
    // No window system here shows a document in the title bar.
}

// May be called before the window exists: the parent is remembered, and create applies the rule
// once there is a window.
void SystemHostWindow::setParentWindow(void* parentView)
{
    parentView_ = parentView;
    applyLevelRule();
}

void SystemHostWindow::applyLevelRule()
{
    // A parent that is one of our own views is passed as a window object; otherwise the pointer's
    // value itself is taken as the native handle.
    Platform::NativeWindow* window = getNativeWindow();
    if (!window || !ownsWindow_ || !parentView_)
        return;
    // A transient window stays above its parent, which covers both the window and the panel level.
    if (HVFrameView* parent = HVFrameView::fromNativeView(parentView_))
        window->setTransientFor(parent->getNativeWindow());
    else
        window->setTransientForHandle(reinterpret_cast<std::uintptr_t>(parentView_));
}

// The style is stored even without a window, so that create can use it later. Pass force to apply
// the limits again when the flag itself has not changed.
void SystemHostWindow::setResizable(bool resizable, bool force)
{
    if (resizable == style_.resizable && !force)
        return;
    style_.resizable = resizable;
    Platform::NativeWindow* window = getNativeWindow();
    if (!window || !ownsWindow_ || style_.borderless)
        return;
    if (resizable) {
        // Bounds that are not set are passed as 0.
        window->setSizeLimits(minWidth ? minWidth.m_val : 0, minHeight ? minHeight.m_val : 0,
            maxWidth ? maxWidth.m_val : 0, maxHeight ? maxHeight.m_val : 0);
    } else {
        // A fixed size is expressed as equal minimum and maximum: a 640 by 480 window gets 640 and
        // 480 for both.
        const Platform::WindowRect now = window->getRect();
        window->setSizeLimits(now.width, now.height, now.width, now.height);
    }
}

void SystemHostWindow::orderFront()
{
    if (Platform::NativeWindow* window = getNativeWindow())
        window->raise();
}

bool SystemHostWindow::isCovered() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!window || !system || !window->isViewable())
        return false;
    // The window system tells which of our windows is top-most at a point; a few points spread over the
    // window find another that lies over a good part of it.
    const Platform::WindowPoint origin = window->getScreenOrigin();
    const Platform::WindowRect rect = window->getRect();
    // Four steps give nine inner points, at one, two and three quarters of each side. For a 400 by
    // 200 window they lie at x offsets 100, 200, 300 and y offsets 50, 100, 150, so the edges are
    // not tested.
    constexpr int kSteps = 4;
    for (int row = 1; row < kSteps; ++row)
        for (int column = 1; column < kSteps; ++column) {
            const Platform::WindowPoint point{
                origin.x + rect.width * column / kSteps, origin.y + rect.height * row / kSteps};
            if (system->windowAt(point) != window)
                return true;
        }
    return false;
}

// Takes the rate of the screen that holds the window's top-left corner. Screens reporting no
// positive rate are passed over, and the result stays empty when none fits.
checked_value<float> SystemHostWindow::refreshRate() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!window || !system)
        return {};
    const Platform::WindowPoint origin = window->getScreenOrigin();
    for (const Platform::ScreenInfo& screen : system->getScreens())
        if (screen.bounds.contains(origin.x, origin.y) && screen.refreshRateHz > 0.0f)
            return checked_value<float>(screen.refreshRateHz);
    return {};
}

// Takes the outer rectangle in screen coordinates. Sizes below 1, embedded views and a rectangle
// equal to the stored one are ignored.
void SystemHostWindow::setFrameRect(int left, int top, int width, int height)
{
    Platform::NativeWindow* window = getNativeWindow();
    if (!window || width < 1 || height < 1 || !ownsWindow_
        || rect_ == Rect(left, left + width - 1, top, top + height - 1))
        return;
    // A side too large for the first screen's work area is cut to it and moved to its start: with
    // a work area 1920 wide at x = 0, a request for 2500 at left 300 becomes 1920 at left 0. A
    // side that fits keeps its position.
    if (const Platform::WindowSystem* system = Platform::WindowSystem::get()) {
        const Platform::WindowRect work = system->getScreens().front().workArea;
        if (width > work.width) {
            width = work.width;
            left = work.x;
        }
        if (height > work.height) {
            height = work.height;
            top = work.y;
        }
    }
    // Stored before the calls below, because applyContentSize works out the content area from
    // rect_.
    rect_ = Rect(left, left + width - 1, top, top + height - 1);
    const Rect content = Native::contentRectForFrameRect(rect_, menu_ != nullptr, style_, getTitle());
    window->setRect(toWindowRect(content));
    applyContentSize();
    applyMinimumSize();
}

// Asks the native window instead of returning rect_, so it reflects what the window system holds
// now. An embedded child has no decoration to add.
Rect SystemHostWindow::getFrameRect() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    if (!window)
        return Rect();
    const Rect content = toRect(window->getRect());
    return ownsWindow_ ? growByExtents(content, window->getFrameExtents()) : content;
}

Point SystemHostWindow::getTopLeft() const
{
    if (!getNativeWindow())
        return Point();
    return getFrameRect().topLeft();
}

Point SystemHostWindow::getPosition() const { return view_ ? getTopLeft() : Point(); }

bool SystemHostWindow::isZoomed() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    return window && window->isMaximized();
}

void SystemHostWindow::setZoomed(bool zoomed)
{
    if (Platform::NativeWindow* window = getNativeWindow(); window && window->isMaximized() != zoomed)
        window->setMaximized(zoomed);
}

void SystemHostWindow::miniaturize()
{
    if (Platform::NativeWindow* window = getNativeWindow(); window && ownsWindow_)
        window->setMinimized(true);
}

void SystemHostWindow::deminiaturize()
{
    if (Platform::NativeWindow* window = getNativeWindow(); window && ownsWindow_)
        window->setMinimized(false);
}

// Flips the state, then reads it back: the saved setting and the delegate's notification follow
// what the window reports, not what was requested.
void SystemHostWindow::toggleFullScreen()
{
    Platform::NativeWindow* window = getNativeWindow();
    if (!window)
        return;
    window->setFullScreen(!window->isFullScreen());
    if (settings_)
        settings_->SetBool(settingsKey(kFullScreenValue), isFullScreen());
    if (auto* delegate = dynamic_cast<HVWindowDelegate*>(delegateObject_.get())) {
        if (isFullScreen())
            delegate->windowDidEnterFullScreen();
        else
            delegate->windowDidExitFullScreen();
    }
}

bool SystemHostWindow::isFullScreen() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    return window && window->isFullScreen();
}

// Shows a window of its own once; further calls return until hide resets shown_. An embedded view
// was already made visible by create.
void SystemHostWindow::show(bool activate)
{
    Platform::NativeWindow* window = getNativeWindow();
    if (!window || !ownsWindow_ || shown_)
        return;
    // The parent relation is set before the window appears, so it comes up already stacked above
    // its parent.
    applyLevelRule();
    window->setVisible(true, activate);
    if (!activate)
        window->raise();
    shown_ = true;
    TestAutomation::logEvent("Show", title_, GetName());
    // Restores the full-screen state that toggleFullScreen saved. The isFullScreen test matters
    // because toggling a window that is already full screen would leave that state.
    if (settings_ && settings_->GetBool(settingsKey(kFullScreenValue), false) && !isFullScreen())
        toggleFullScreen();
}

// An own window is hidden as a whole, while for an embedded one the view is hidden.
void SystemHostWindow::hide()
{
    Platform::NativeWindow* window = getNativeWindow();
    if (!window || !shown_)
        return;
    if (ownsWindow_)
        window->setVisible(false, false);
    else
        frameView_->setHidden(true);
    shown_ = false;
    TestAutomation::logEvent("Hide", title_, GetName());
}

// Shared first half of bringToFront and sendToBack. The window is fetched after show, which may
// itself change its state.
Platform::NativeWindow* SystemHostWindow::windowToRestack(bool showFirst, bool makeKey)
{
    if (!view_)
        return nullptr;
    if (showFirst)
        show(makeKey);
    return getNativeWindow();
}

void SystemHostWindow::bringToFront(bool showFirst, bool makeKey)
{
    Platform::NativeWindow* window = windowToRestack(showFirst, makeKey);
    if (!window)
        return;
    window->raise();
    if (makeKey)
        window->takeFocus();
}

void SystemHostWindow::sendToBack(bool showFirst, bool makeKey)
{
    Platform::NativeWindow* window = windowToRestack(showFirst, makeKey);
    if (!window)
        return;
    // Focus first: taking it may raise the window again.
    if (makeKey)
        window->takeFocus();
    window->lower();
}

bool SystemHostWindow::isMain() const
{
    const Platform::NativeWindow* window = getNativeWindow();
    return window && ownsWindow_ && window->hasFocus();
}

// Opens the window or embedded view. Without a window system, or when the view cannot be made, it
// returns before the host is connected or registered, and the methods keep acting as if there were
// no window.
void SystemHostWindow::create(void*, void* parentView, const String& title)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return;
    title_ = title;
    retiredDelegate_.reset();

    Platform::NativeWindow::Options options;
    std::unique_ptr<HVDelegateBase> delegate;
    if (parentView) {
        style_.borderless = true;
        options.kind = Platform::NativeWindow::Kind::Child;
        options.rect = toWindowRect(rect_);
        // The parent may be one of our own views, whose window supplies the handle, or a foreign
        // native handle carried in the pointer's value.
        HVFrameView* parent = HVFrameView::fromNativeView(parentView);
        options.parentHandle
            = parent ? parent->getNativeWindow()->getHandle() : reinterpret_cast<std::uintptr_t>(parentView);
        ownsWindow_ = false;
        delegate = std::make_unique<HVFrameDelegate>(this);
    } else {
        options.kind = windowKindFor(style_);
        options.rect = toWindowRect(Native::contentRectForFrameRect(rect_, menu_ != nullptr, style_, title));
        options.title = title.ToStdString();
        options.resizable = style_.resizable;
        options.closable = style_.closable;
        options.minimizable = style_.minimizable;
        ownsWindow_ = true;
        delegate = std::make_unique<HVWindowDelegate>(this);
    }
    std::shared_ptr<HVFrameView> view = HVFrameView::create(system->createWindow(options));
    if (!view) {
        ownsWindow_ = false;
        return;
    }
    Platform::NativeWindow* window = view->getNativeWindow();
    // Only an own, resizable window gets its limits here; the fixed case is passed through
    // options.resizable.
    if (ownsWindow_ && style_.resizable)
        window->setSizeLimits(minWidth ? minWidth.m_val : 0, minHeight ? minHeight.m_val : 0,
            maxWidth ? maxWidth.m_val : 0, maxHeight ? maxHeight.m_val : 0);
    if (!ownsWindow_)
        window->setVisible(true, false); // a view added to the host's view shows at once

    // Order matters: the delegate must be stored before the view points to it, and view_ must be
    // set before applyLevelRule, applyContentSize and applyDropTypes, which find the window
    // through getNativeWindow.
    delegateObject_ = std::move(delegate);
    frameView_ = std::move(view);
    frameView_->setDelegate(delegateObject_.get());
    view_ = frameView_->getNativeView();
    applyLevelRule();
    liveHostWindows().push_back(this);
    if (frame_)
        frame_->setViewOffset(Point());
    applyContentSize();
    drawContext_ = std::make_unique<MemoryDrawContext>(kDrawContextNameTemplate.Arg(GetName()));
    // Drag types and file drops asked for before the view existed reach it now.
    applyDropTypes();
}

void SystemHostWindow::destroy(bool closeWindow)
{
    if (!view_)
        return;
    // Runs while the window can still be asked for its position; once view_ is null the getters
    // return empty values.
    saveGeometry();
    frameView_->setHidden(true);
    ownsWindow_ = false;
    // The view is cut off from the delegate before that object changes hands, so a view that lives
    // on no longer calls into this host.
    frameView_->setDelegate(nullptr);
    // This may run inside one of the delegate's own calls; it is deleted at the next opening or with the
    // host window instead of under its feet.
    retiredDelegate_ = std::move(delegateObject_);
    leaveRegistry();
    view_ = nullptr;
    // The view may be handling the event that led here; it keeps itself alive until that returns. Its
    // native window goes with it, embedded or not, so nothing of ours stays in the host's window.
    frameView_.reset();
    (void)closeWindow;
    TestAutomation::logEvent("Destroy", title_, GetName());
}

// The inbound direction: takes over the rectangle the native window has now, for example after the
// user moved or resized it.
void SystemHostWindow::updateGeometry()
{
    Platform::NativeWindow* window = getNativeWindow();
    if (!window)
        return;
    const Rect native = toRect(window->getRect());
    if (ownsWindow_) {
        rect_ = growByExtents(native, window->getFrameExtents());
        applyContentSize();
        return;
    }
    // For an embedded view, outer and content rectangles are the same. The frame starts at 0, 0
    // whatever the position in the parent: a 300 by 200 child gives it 0 to 299 and 0 to 199.
    rect_ = native;
    contentRect_ = native;
    if (frame_)
        frame_->setFrameRect(Rect(0, native.width() - 1, 0, native.height() - 1));
}

// Derives the content area from rect_ and makes frame and native window agree with it.
void SystemHostWindow::applyContentSize()
{
    Platform::NativeWindow* window = getNativeWindow();
    if (!window)
        return;
    // An embedded view's rectangle is its content; an own window loses its decoration.
    contentRect_ = ownsWindow_ ? Native::contentRectForFrameRect(rect_, menu_ != nullptr, style_, getTitle()) : rect_;
    if (!frame_)
        return;
    // Stops here when the frame already fits, so a size change that comes back through
    // updateGeometry does not set the window's rectangle again.
    const Size size = frame_->getSize();
    if (size.width == contentRect_.width() && size.height == contentRect_.height())
        return;
    frame_->setFrameRect(Rect(0, contentRect_.width() - 1, 0, contentRect_.height() - 1));
    // Starts from the current rectangle so that only the size changes and the position stays.
    Platform::WindowRect native = window->getRect();
    native.width = contentRect_.width();
    native.height = contentRect_.height();
    window->setRect(native);
}

// ---- Drag and drop -------------------------------------------------------------------------------

void SystemHostWindow::acceptFileDrops()
{
    acceptsFileDrops_ = true;
    applyDropTypes();
}

void SystemHostWindow::setDragTypes(const std::set<String>& typeNames)
{
    dragTypes_ = typeNames;
    applyDropTypes();
}

// Rebuilds the whole list from both sources, so acceptFileDrops and setDragTypes can be called in
// either order without losing each other's types. Without a window it just returns, and create
// calls it again.
void SystemHostWindow::applyDropTypes()
{
    Platform::NativeWindow* native = getNativeWindow();
    if (!native)
        return;
    std::vector<std::string> types;
    if (acceptsFileDrops_)
        types.emplace_back(kFileListType);
    for (const String& name : dragTypes_) {
        types.push_back(dragTypeForName(name));
        // Other programs offer text under the older name as often as under the media type.
        if (name == String("String"))
            types.emplace_back("UTF8_STRING");
    }
    native->setDropTypes(types);
}

// Runs a complete drag: it collects the data, announces the start, hands control to runDrag and
// announces the end with the operation performed. The source must stay alive throughout, because
// the movement callback refers to it.
void SystemHostWindow::startDrag(::DragSource& source)
{
    Platform::NativeWindow* native = getNativeWindow();
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!native || !system)
        return;
    // Providers run now: the window system serves the data from its copy for as long as the drag lasts.
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    for (const String& name : source.getTypes()) {
        Platform::WindowSystem::ClipboardEntry entry;
        entry.type = dragTypeForName(name);
        // A text provider takes precedence over a data provider of the same name, and a type with
        // neither is not offered. Text goes without its terminating zero, so "abc" gives 3 bytes.
        if (auto text = source.getTextProvider(name)) {
            const String value = text();
            entry.bytes.assign(value.c_str(), value.c_str() + std::strlen(value.c_str()));
        } else if (auto data = source.getDataProvider(name)) {
            std::vector<unsigned char> bytes;
            data(bytes);
            entry.bytes.assign(bytes.begin(), bytes.end());
        } else {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    // The picture's pointer offset is where the pointer grips it, as for a file drag.
    const std::shared_ptr<DIBits> image = source.getImage();
    Platform::WindowSystem::DragFeedback feedback;
    if (image && image->pixels)
        feedback.image = {image->pixels, image->stride, image->width, image->height};
    const Point offset = source.getImageOffset();
    feedback.hotSpot = {offset.x, offset.y};
    feedback.moved = [&source](Platform::WindowPoint at) { source.dragMoved.emit(Point(at.x, at.y)); };
    // A drag that nothing takes shows the user where it came from on its way out.
    feedback.slideBack = true;
    const Platform::WindowPoint start = system->getPointerPosition();
    source.dragBegan.emit(Point(start.x, start.y));
    const std::uint32_t performed
        = system->runDrag(*native, std::move(entries), platformDragOperations(source.getOperations()), feedback);
    const Platform::WindowPoint end = system->getPointerPosition();
    source.dragEnded.emit(Point(end.x, end.y), toolkitDragOperations(performed));
}

// Offers a single file as a URI list, for copying only; the operation performed is not reported
// back.
void SystemHostWindow::dragFile(const String& path, Point dragStart, const DIBSection* image, Point offset)
{
    Platform::NativeWindow* native = getNativeWindow();
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!native || !system)
        return;
    const std::string list = uriListFromPaths({path});
    std::vector<Platform::WindowSystem::ClipboardEntry> entries(1);
    entries[0].type = kFileListType;
    entries[0].bytes.assign(list.begin(), list.end());
    Platform::WindowSystem::DragFeedback feedback;
    if (image)
        feedback.image = image->getPixelBlock();
    // The picture starts with its offset point on the drag's start and then moves with the pointer, so a
    // pointer that has already left the start keeps that distance from it.
    const Platform::WindowPoint pointer = system->getPointerPosition();
    // With an offset of 8, a drag start at x = 100 and the pointer now at 105, the grip point is 8
    // + 105 - 100 = 13, which puts the picture's left edge at 92, just where it would have been at
    // the start.
    feedback.hotSpot = {offset.x + pointer.x - dragStart.x, offset.y + pointer.y - dragStart.y};
    feedback.slideBack = true;
    system->runDrag(*native, std::move(entries), Platform::DragCopy, feedback);
}

} // namespace UI::Native
