/*
 * Carries the part of a host window's life that needs no window system: construction, opening,
 * size limits, the timer and teardown. `open` and the long `createPopup` settle `rect_`, `zoomed_`
 * and `style_` first, then call the abstract `create`, and afterwards hand `view_` and
 * `drawContext_` to the frame. A non-null `view_` marks an existing native side, so both refuse to
 * run while it is set. `saveGeometry` has to run while the view and frame are still there; the
 * destructor only releases objects.
 */
#include "ui/native/HostWindowBase.h"

#include "ui/native/Menu.h"

#include "base/CanvasUICodeToken.h"
#include "base/ConfigFile.h"
#include "base/SimpleTimer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/draw/DrawContext.h"
#include "ui/native/ApplicationDelegate.h"
#include "ui/native/Keyboard.h"
#include "ui/native/PlatformSupport.h"

namespace UI::Native {

namespace {
const String kFrameNameTemplate("%1 Frame");
// Filled in order with group, object name and value name. Saved geometry is found by this exact
// text, so a changed template or object name no longer finds what was stored before.
const String kSettingsKeyTemplate("%1/%2.%3");
} // namespace

HostWindowBase::HostWindowBase(Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings)
    : Object(name)
    , canvas_(canvas)
    , settings_(settings)
{
    if (!settings_ && applicationCanvas)
        settings_ = applicationCanvas->configFile.get();
    if (canvas_)
        codeToken_ = canvas_->getUICodeToken();
    if (frame)
        frame_.reset(frame);
    else
        frame_ = std::make_unique<Frame>(canvas_, nullptr, nullptr, Point(), kFrameNameTemplate.Arg(name), Rect());
    // Only the host is set here. The frame gets its view and draw context later, because neither
    // exists until `create` has run.
    frame_->setHostWindow(this);
}

HostWindowBase::~HostWindowBase()
{
    // The timer's callback captures `this`, so it goes before the menu, frame and context that a
    // tick could reach.
    timer_.reset();
    if (menu_)
        getPlatformSupport().deleteMenu(menu_);
    menu_ = nullptr;
    // The frame goes before the context it paints into.
    if (frame_) {
        frame_->setDrawContext(nullptr, nullptr);
        frame_->setHostWindow(nullptr);
    }
    frame_.reset();
    drawContext_.reset();
}

bool HostWindowBase::isMouseInside() const
{
    if (!frame_)
        return false;
    // The pointer position is relative to the view; adding the frame's screen origin gives the
    // screen point that `viewAtScreenPoint` needs.
    const Point inView = Native::mousePositionInView(frame_.get());
    const Point origin = frame_->getScreenOrigin();
    return view_ && Native::viewAtScreenPoint(Point(inView.x + origin.x, inView.y + origin.y)) == view_;
}

bool HostWindowBase::isKeyWindow() const { return view_ && Native::isKeyWindow(view_); }

Point HostWindowBase::mousePositionInView() const
{
    return frame_ ? Native::mousePositionInView(frame_.get()) : Point();
}

Point HostWindowBase::viewOriginOnScreen() const { return frame_ ? Native::viewOriginOnScreen(frame_.get()) : Point(); }

void HostWindowBase::createPopup(HostWindow*, const String& name, const Rect& rect, const PopupOptions& options)
{
    // The owner argument is not used: both view pointers are null. The three false values mean not
    // zoomed, not shown and not fitted to the screen.
    createPopup(nullptr, nullptr, name, rect, false, false, HostWindowStyle::fromOptions(options), false);
}

void HostWindowBase::setCustomEventHandler(CustomEventHandler handler, std::vector<unsigned> eventIds)
{
    customEventHandler_ = std::move(handler);
    // The id list is shared with `setCustomEventCallback`, so whichever of the two setters runs
    // last decides it for both.
    customEventIds_ = std::move(eventIds);
}

void HostWindowBase::setCustomEventCallback(
    CustomEventCallback callback, void* userData, std::vector<unsigned> eventIds)
{
    customEventCallback_ = callback;
    customEventUserData_ = userData;
    customEventIds_ = std::move(eventIds);
}

void HostWindowBase::setFrame(Frame* frame)
{
    // Resetting the unique pointer to the frame it already holds would delete that frame and keep
    // a dangling pointer.
    if (frame == frame_.get())
        return;
    if (frame_) {
        frame_->setDrawContext(nullptr, nullptr);
        frame_->setHostWindow(nullptr);
    }
    frame_.reset(frame);
    if (!frame_)
        return;
    frame_->setHostWindow(this);
    frame_->setDrawContext(view_, drawContext_.get());
    // Before the window is open there is no native side to size; `open` and `createPopup` make
    // this call themselves.
    if (view_)
        applyContentSize();
}

Menu* HostWindowBase::getMenu()
{
    if (!frame_)
        return nullptr;
    if (!menu_) {
        menu_ = Native::createMenu();
        if (menu_)
            menu_->hostWindow = this;
    }
    return menu_;
}

String HostWindowBase::settingsKey(const String& valueName) const
{
    return kSettingsKeyTemplate.Arg(kGeometryGroup).Arg(GetName()).Arg(valueName);
}

void HostWindowBase::setMinimumContentSize(int width, int height)
{
    minWidth = checked_value<int>(width);
    minHeight = checked_value<int>(height);
    // The same path a change of resizability takes, which hands every limit to the native window.
    if (isOpened())
        setResizable(style_.resizable, true);
}

bool HostWindowBase::anyLimit() const { return minWidth || minHeight || maxWidth || maxHeight; }

bool HostWindowBase::applyLimits(Rect& c) const
{
    // Edges are inclusive, hence the `- 1`: with left 10, right 209 and a minimum width of 400,
    // right becomes 10 + 400 - 1 = 409. Maximums are applied after minimums, so a maximum smaller
    // than the minimum wins. Left and top never move.
    const Rect before = c;
    if (minWidth && c.width() < minWidth.m_val)
        c.right = c.left + minWidth.m_val - 1;
    if (minHeight && c.height() < minHeight.m_val)
        c.bottom = c.top + minHeight.m_val - 1;
    if (maxWidth && c.width() > maxWidth.m_val)
        c.right = c.left + maxWidth.m_val - 1;
    if (maxHeight && c.height() > maxHeight.m_val)
        c.bottom = c.top + maxHeight.m_val - 1;
    return c != before;
}

void HostWindowBase::open(void* ownerView, void* parentView, const String& title, const Rect& rect, bool defaultZoomed,
    bool showNow, const HostWindowStyle& style, bool positionOnly, bool constrainToScreen)
{
    if (!frame_ || !settings_ || view_)
        return;
    rect_ = rect;
    const String saved = settings_->GetString(settingsKey(kGeometryValue), String(""));
    if (!saved.IsEmpty()) {
        bool ok = false;
        const Rect restored = Rect::fromString(saved, &ok);
        // Text that does not parse, or that gives an empty rectangle, is ignored and the requested
        // `rect` stands.
        if (ok && !restored.isEmpty()) {
            rect_ = restored;
            if (positionOnly) {
                // Keeps the saved corner but the requested size: saved left 100 with a requested
                // width of 640 gives right 739.
                rect_.right = rect_.left + rect.width() - 1;
                rect_.bottom = rect_.top + rect.height() - 1;
            }
        }
    }
    if (!parentView && constrainToScreen)
        rect_ = constrainRectToScreen(rect_);
    // Limits apply to the content, so the outer rectangle is converted, limited and converted
    // back. This follows the screen fit, so a minimum size can push the window past the work area
    // again. The `style` parameter is passed because `style_` is not set yet.
    if (anyLimit()) {
        const bool hasMenu = menu_ != nullptr;
        Rect content = contentRectForFrameRect(rect_, hasMenu, style, title);
        if (applyLimits(content))
            rect_ = frameRectForContentRect(content, hasMenu, style, title);
    }
    zoomed_ = positionOnly ? defaultZoomed : settings_->GetBool(settingsKey(kMaximizedValue), defaultZoomed);
    style_ = style;
    create(ownerView, parentView, title);
    applyContentSize();
    frame_->setDrawContext(view_, drawContext_.get());
    // Lets `saveGeometry` store the rectangle and zoom state; `createPopup` does not set it.
    opened_ = true;
    if (showNow)
        show(true);
}

void HostWindowBase::createPopup(void* ownerView, void* parentView, const String& title, const Rect& rect, bool zoomed,
    bool showNow, const HostWindowStyle& style, bool constrainToScreen)
{
    if (!frame_ || view_)
        return;
    rect_ = rect;
    zoomed_ = zoomed;
    style_ = style;
    if (!parentView && constrainToScreen)
        rect_ = constrainRectToScreen(rect_);
    create(ownerView, parentView, title);
    title_ = title;
    frame_->setDrawContext(view_, drawContext_.get());
    // A view embedded in a parent has no window of its own to show.
    if (showNow && ownsWindow_)
        show(true);
    applyContentSize();
}

void HostWindowBase::applyMinimumSize()
{
    // A call that arrives while `setFrameRect` below is still running returns at once, so resizing
    // cannot recurse. The guard clears the flag on every way out.
    if (applyingMinimumSize_)
        return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~Guard() { flag = false; }
    } guard(applyingMinimumSize_);
    if (!anyLimit())
        return;
    Rect content = contentRect_;
    if (!applyLimits(content))
        return;
    const Rect outer = frameRectForContentRect(content, menu_ != nullptr, style_, getTitle());
    // Position comes from `rect_` and only the size from `outer`, so the top-left corner stays
    // put.
    setFrameRect(rect_.left, rect_.top, outer.width(), outer.height());
}

void HostWindowBase::setTimerInterval(unsigned milliseconds)
{
    if (!frame_)
        return;
    timerInterval_ = checked_value<unsigned>(milliseconds);
    // The new interval is stored even while a timer runs, but it takes effect only when
    // `startTimer` makes the next timer.
    if (!timer_)
        startTimer();
}

void HostWindowBase::startTimer()
{
    if (!timerInterval_)
        return;
    timer_ = std::make_unique<SimpleTimer>(
        [this] { onTimer(); }, static_cast<int>(timerInterval_.m_val), SimpleTimer::LockMode::Wait, codeToken_);
}

void HostWindowBase::onTimer()
{
    // A nested loop inside the owner's callback would otherwise tick the canvas under its feet.
    if (inTimerCallback_)
        return;
    // The callback is skipped when its data pointer is null, so an owner must set both.
    if (timerCallback && timerCallbackData) {
        inTimerCallback_ = true;
        timerCallback(timerCallbackData);
        inTimerCallback_ = false;
    }
    if (canvas_)
        canvas_->tick();
}

void HostWindowBase::saveGeometry()
{
    // Listeners are told first, while the view, frame and timer still exist.
    goingAway.emit(this);
    // A full-screen window leaves the stored rectangle alone, so the last normal geometry
    // survives. This must precede the reset of `zoomed_` below, which the base `isZoomed` returns.
    if (opened_ && !isFullScreen() && settings_) {
        settings_->SetString(settingsKey(kGeometryValue), Rect::toString(getStoredFrameRect()));
        settings_->SetBool(settingsKey(kMaximizedValue), isZoomed());
    }
    if (settings_)
        settings_->SetBool(settingsKey(kFullScreenValue), isFullScreen());
    timer_.reset();
    destroyHook();
    // A standalone application ends with its main window; in the plug-in no application canvas is set.
    if (applicationCanvas && view_ && applicationCanvas->getActiveNativeView() == view_)
        stopApplication();
    shown_ = false;
    zoomed_ = false;
    isClosing = false;
    if (frame_)
        frame_->setDrawContext(nullptr, nullptr);
}

} // namespace UI::Native
