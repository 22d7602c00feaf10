#include "platform/X11WindowSystem.h"

#include "platform/RunLoop.h"
#include "platform/X11Clipboard.h"
#include "platform/X11DragAndDrop.h"
#include "platform/X11ErrorTrap.h"
#include "platform/X11Keys.h"
#include "platform/X11Pixels.h"
#include "platform/X11Properties.h"
#include "platform/X11SharedPixels.h"
#include "platform/X11Window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace Platform {

namespace {

constexpr long kGrabPointerMask
    = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

// Two presses of a button are one double click when this close in server time and in device pixels.
constexpr Time kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;
constexpr int kWheelNotch = 120;
// How long a paste may wait for the program that owns the clipboard.
constexpr int kClipboardTimeoutMs = 1000;
// The desktop's font resolution that means scale 1.
constexpr double kBaseDpi = 96.0;
// Deeper than any real window tree; it only bounds the walk should the server change under us.
constexpr int kMaxTreeDepth = 64;

/// A cursor of the server. It may outlive the window system; the connection token tells whether the
/// cursor still has a server to be freed on.
class X11Cursor final : public CursorImage {
public:
    X11Cursor(std::weak_ptr<Display*> connection, Cursor cursor)
        : connection_(std::move(connection))
        , cursor_(cursor)
    {
    }
    ~X11Cursor() override
    {
        if (auto display = connection_.lock())
            XFreeCursor(*display, cursor_);
    }
    Cursor id() const { return cursor_; }

private:
    std::weak_ptr<Display*> connection_;
    Cursor cursor_ = 0;
};

// Enough for the work areas of many desktops.
constexpr long kMaxRootItems = 1024;

float desktopScale(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 1.0f;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return 1.0f;
    float scale = 1.0f;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // Whole steps only: the back buffer is drawn at whole scales, and a fraction would blur it.
        const double dpi = std::strtod(value.addr, nullptr);
        if (dpi > 0)
            scale = static_cast<float>(std::max(1.0, std::round(dpi / kBaseDpi)));
    }
    XrmDestroyDatabase(database);
    return scale;
}

WindowRect intersect(const WindowRect& a, const WindowRect& b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

WindowRect unite(const WindowRect& a, const WindowRect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

Window eventWindow(const XEvent& event)
{
    switch (event.type) {
    case ConfigureNotify:
        return event.xconfigure.window;
    case MapNotify:
        return event.xmap.window;
    case UnmapNotify:
        return event.xunmap.window;
    case DestroyNotify:
        return event.xdestroywindow.window;
    case ReparentNotify:
        return event.xreparent.window;
    default:
        return event.xany.window;
    }
}

Time eventTime(const XEvent& event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        return event.xkey.time;
    case ButtonPress:
    case ButtonRelease:
        return event.xbutton.time;
    case MotionNotify:
        return event.xmotion.time;
    case EnterNotify:
    case LeaveNotify:
        return event.xcrossing.time;
    case PropertyNotify:
        return event.xproperty.time;
    default:
        return CurrentTime;
    }
}

} // namespace

// ---- The connection ----------------------------------------------------------------------------------

std::unique_ptr<WindowSystem> openX11WindowSystem(RunLoop& loop) { return X11WindowSystem::open(loop); }

std::unique_ptr<X11WindowSystem> X11WindowSystem::open(RunLoop& loop)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    XVisualInfo info{};
    if (!findX11PixelVisual(display, DefaultScreen(display), info)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(loop, display));
}

X11WindowSystem::X11WindowSystem(RunLoop& loop, Display* display)
    : loop_(loop)
    , display_(display)
    , screen_(DefaultScreen(display))
    , root_(RootWindow(display, screen_))
    , connectionToken_(std::make_shared<Display*>(display))
{
    X11ErrorTrap::adopt(display_);
    XSetIOErrorExitHandler(display_, &X11WindowSystem::connectionLost, this);
    findX11PixelVisual(display_, screen_, visual_);
    colormap_ = XCreateColormap(display_, root_, visual_.visual, AllocNone);
    scale_ = desktopScale(display_);

    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "_NET_WM_PING", "_NET_WM_NAME",
        "UTF8_STRING", "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
        "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_OPACITY", "_NET_FRAME_EXTENTS",
        "_NET_REQUEST_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP",
        "_NET_SUPPORTING_WM_CHECK", "_MOTIF_WM_HINTS"};
    Atom* targets[] = {&atoms_.wmProtocols, &atoms_.wmDeleteWindow, &atoms_.wmState, &atoms_.netWmPing,
        &atoms_.netWmName, &atoms_.utf8String, &atoms_.netWmState, &atoms_.netWmStateMaximizedVert,
        &atoms_.netWmStateMaximizedHorz, &atoms_.netWmStateFullscreen, &atoms_.netWmStateHidden,
        &atoms_.netWmWindowType, &atoms_.netWmWindowTypeNormal, &atoms_.netWmWindowTypeUtility,
        &atoms_.netWmWindowTypePopupMenu, &atoms_.netWmWindowOpacity, &atoms_.netFrameExtents,
        &atoms_.netRequestFrameExtents, &atoms_.netActiveWindow, &atoms_.netWorkarea, &atoms_.netCurrentDesktop,
        &atoms_.netSupportingWmCheck, &atoms_.motifWmHints};
    static_assert(std::size(names) == std::size(targets));
    Atom interned[std::size(names)] = {};
    XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, interned);
    for (std::size_t i = 0; i < std::size(names); ++i)
        *targets[i] = interned[i];

    // Without this, a held key sends a release before every repeat, and a gesture that ends on key-up
    // would end at the first repeat.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    detectableRepeat_ = supported;

    arrowCursor_ = XCreateFontCursor(display_, XC_left_ptr);
    dragAndDrop_ = std::make_unique<X11DragAndDrop>(*this);
    sharedPixels_ = X11SharedPixels::open(display_);
    clipboard_ = X11Clipboard::open();
    if (clipboard_)
        clipboard_->attach(loop_);

    watcher_ = loop_.addDescriptor(ConnectionNumber(display_), RunLoop::Watch::Readable, [this] { service(); });
    XFlush(display_);
}

X11WindowSystem::~X11WindowSystem()
{
    if (WindowSystem::get() == this)
        WindowSystem::install(nullptr);
    *alive_ = false;
    if (!connectionDropped_)
        loop_.removeDescriptor(watcher_);
    clipboard_.reset();
    dragAndDrop_.reset();
    if (sharedPixels_ && connectionLost_)
        sharedPixels_->connectionLost();
    sharedPixels_.reset();
    // Windows that outlive us are the caller's fault; they must not reach a closed connection.
    for (auto& [id, window] : windows_)
        window->gone_ = true;
    if (!connectionLost_) {
        if (arrowCursor_)
            XFreeCursor(display_, arrowCursor_);
        XFreeColormap(display_, colormap_);
    }
    connectionToken_.reset();
    XCloseDisplay(display_);
    X11ErrorTrap::release(display_);
}

int X11WindowSystem::toDevice(int logical) const
{
    return static_cast<int>(std::lround(static_cast<double>(logical) * scale_));
}

int X11WindowSystem::toLogical(int device) const
{
    return static_cast<int>(std::floor(static_cast<double>(device) / scale_));
}

bool X11WindowSystem::hasWindowManager() const
{
    if (connectionLost_)
        return false;
    // The manager names a window of its own on the root, and that window names itself: a stale value
    // left by a manager that died points at a window that is gone or names nothing.
    const auto check = readX11Longs(display_, root_, atoms_.netSupportingWmCheck, XA_WINDOW, kMaxRootItems);
    if (check.empty())
        return false;
    X11ErrorTrap trap(display_);
    const auto self
        = readX11Longs(display_, static_cast<Window>(check[0]), atoms_.netSupportingWmCheck, XA_WINDOW, kMaxRootItems);
    const bool alive = !trap.failed() && !self.empty() && self[0] == check[0];
    requestService();
    return alive;
}

void X11WindowSystem::requestService() const
{
    if (servicePosted_)
        return;
    servicePosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto* self = const_cast<X11WindowSystem*>(this);
    loop_.post([alive, self] {
        if (alive.lock())
            self->service();
    });
}

FrameExtents X11WindowSystem::getFrameExtents(NativeWindow::Kind kind) const
{
    // Until a manager has decorated a window of the kind, nothing is known: without a manager that
    // is also the truth.
    switch (kind) {
    case NativeWindow::Kind::Titled:
        return titledExtents_;
    case NativeWindow::Kind::Panel:
        return panelExtents_;
    default:
        return {};
    }
}

void X11WindowSystem::noteFrameExtents(NativeWindow::Kind kind, const FrameExtents& extents)
{
    if (kind == NativeWindow::Kind::Titled)
        titledExtents_ = extents;
    else if (kind == NativeWindow::Kind::Panel)
        panelExtents_ = extents;
}

X11Window* X11WindowSystem::findWindow(Window id) const
{
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second;
}

void X11WindowSystem::windowCreated(X11Window* window) { windows_[window->id()] = window; }

void X11WindowSystem::watchHostFocus(X11Window& child)
{
    const Window topLevel = topLevelFor(child.parent_);
    if (!topLevel || topLevel == child.id() || findWindow(topLevel))
        return; // in a window of ours, whose own focus events tell
    X11ErrorTrap trap(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, topLevel, &attributes))
        return;
    // Our connection's own choice of events on that window; the host's are its own.
    XSelectInput(display_, topLevel, attributes.your_event_mask | FocusChangeMask);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    const bool focused = focus == topLevel || (focus > PointerRoot && topLevelFor(focus) == topLevel);
    if (trap.failed())
        return;
    hostFocus_[child.id()] = {topLevel, false};
    if (!focused)
        return;
    // Told on a later turn: the window's owner is not listening yet.
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive, id = child.id()] {
        if (alive.expired())
            return;
        if (auto found = hostFocus_.find(id); found != hostFocus_.end() && !found->second.focused) {
            found->second.focused = true;
            WindowEvent in;
            in.type = WindowEvent::Type::HostFocusIn;
            deliver(id, in);
        }
    });
}

bool X11WindowSystem::handleHostFocus(const XEvent& event)
{
    if ((event.type != FocusIn && event.type != FocusOut) || hostFocus_.empty() || findWindow(event.xfocus.window))
        return false;
    const XFocusChangeEvent& focus = event.xfocus;
    bool known = false;
    // A move between the top-level and a window inside it (ours) keeps the keyboard within.
    const bool ignored = focus.detail == NotifyPointer || focus.detail == NotifyPointerRoot
        || focus.detail == NotifyDetailNone || focus.mode == NotifyGrab || focus.mode == NotifyUngrab
        || (event.type == FocusOut && focus.detail == NotifyInferior);
    const bool in = event.type == FocusIn;
    std::vector<Window> told;
    for (auto& [child, host] : hostFocus_) {
        if (host.topLevel != focus.window)
            continue;
        known = true;
        if (ignored || host.focused == in)
            continue;
        host.focused = in;
        told.push_back(child);
    }
    for (Window child : told) {
        WindowEvent out;
        out.type = in ? WindowEvent::Type::HostFocusIn : WindowEvent::Type::HostFocusOut;
        deliver(child, out);
    }
    return known;
}

void X11WindowSystem::windowDestroyed(X11Window* window)
{
    stopWatchingPresses(*window);
    hostFocus_.erase(window->id());
    windows_.erase(window->id());
    dragAndDrop_->windowGone(window->id());
    // Its events still queued name a window id that the server may give to someone else.
    std::erase_if(queue_, [&](const XEvent& event) { return eventWindow(event) == window->id(); });
}

void X11WindowSystem::processEvents(int timeoutMs)
{
    if (connectionLost_) {
        dropConnection();
        pollfd due{loop_.descriptor(), POLLIN, 0};
        poll(&due, 1, std::max(timeoutMs, 0));
        loop_.pump();
        return;
    }
    // A grab the server refused (another client held the pointer or the keyboard) is asked for again at
    // each turn. No service is posted for it: that would end the wait below at once, every turn.
    if (X11Window* holder = inputHolder(); holder && !holder->grabbed_)
        grabFor(*holder);
    XFlush(display_);
    if (queue_.empty() && XQLength(display_) == 0) {
        int waitMs = std::max(timeoutMs, 0);
        const auto untilTimer = loop_.timeUntilNextTimer();
        if (untilTimer >= RunLoop::Duration::zero()) {
            const auto timerMs = std::chrono::ceil<std::chrono::milliseconds>(untilTimer).count();
            waitMs = static_cast<int>(std::min<long long>(waitMs, timerMs));
        }
        pollfd descriptors[] = {{loop_.descriptor(), POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}};
        poll(descriptors, 2, waitMs);
    }
    service();
    loop_.pump();
}

// ---- Events ------------------------------------------------------------------------------------------

void X11WindowSystem::connectionLost(Display*, void* self)
{
    static_cast<X11WindowSystem*>(self)->connectionLost_ = true;
}

void X11WindowSystem::dropConnection()
{
    if (connectionDropped_)
        return;
    connectionDropped_ = true;
    if (sharedPixels_)
        sharedPixels_->connectionLost();
    // A dead connection polls readable for ever; watching it would spin the host's loop.
    loop_.removeDescriptor(watcher_);
    queue_.clear();
    inputHolders_.clear();
    connectionToken_.reset();
    for (auto& [id, window] : windows_) {
        window->gone_ = true;
        window->mapped_ = false;
    }
}

void X11WindowSystem::service()
{
    servicePosted_ = false;
    std::weak_ptr<bool> alive = alive_;
    for (;;) {
        if (connectionLost_) {
            dropConnection();
            return;
        }
        // XPending flushes what we asked for and reads what has arrived, without a round trip.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            queue_.push_back(event);
        }
        if (connectionLost_) {
            dropConnection();
            return;
        }
        if (queue_.empty())
            return;
        const XEvent event = queue_.front();
        queue_.pop_front();
        handle(event);
        // A handler may have closed the whole system (an editor that went away with its last window).
        if (!alive.lock())
            return;
    }
}

bool X11WindowSystem::laterEventReplaces(const XEvent& event) const
{
    // Only the latest position of the pointer and of the window matters; a button or key in between
    // keeps the moves on either side of it.
    if (event.type == MotionNotify) {
        return !queue_.empty() && queue_.front().type == MotionNotify
            && queue_.front().xmotion.window == event.xmotion.window
            && queue_.front().xmotion.state == event.xmotion.state;
    }
    if (event.type == ConfigureNotify) {
        return std::any_of(queue_.begin(), queue_.end(), [&](const XEvent& later) {
            return later.type == ConfigureNotify && later.xconfigure.window == event.xconfigure.window;
        });
    }
    return false;
}

WindowRect X11WindowSystem::mergeExposes(const XEvent& first)
{
    // One redraw of everything the server lost since, in whichever order the pieces came.
    auto deviceRect = [](const XExposeEvent& e) { return WindowRect{e.x, e.y, e.width, e.height}; };
    WindowRect merged = deviceRect(first.xexpose);
    std::erase_if(queue_, [&](const XEvent& later) {
        if (later.type != Expose || later.xexpose.window != first.xexpose.window)
            return false;
        merged = unite(merged, deviceRect(later.xexpose));
        return true;
    });
    const int left = toLogical(merged.x), top = toLogical(merged.y);
    const int right = static_cast<int>(std::ceil((merged.x + merged.width) / scale_));
    const int bottom = static_cast<int>(std::ceil((merged.y + merged.height) / scale_));
    return {left, top, right - left, bottom - top};
}

void X11WindowSystem::deliver(Window id, const WindowEvent& event)
{
    if (X11Window* window = findWindow(id))
        window->deliver(event);
}

void X11WindowSystem::handle(const XEvent& event)
{
    if (const Time time = eventTime(event); time != CurrentTime)
        lastEventTime_ = time;
    if (laterEventReplaces(event))
        return;
    if (event.type == MappingNotify) {
        // Keyboards are remapped at run time (a layout switch, a tool typing a character the layout
        // lacks); our copy of the map must follow before the next key is looked up.
        XMappingEvent mapping = event.xmapping;
        XRefreshKeyboardMapping(&mapping);
        return;
    }
    if (dragAndDrop_->handle(event))
        return;
    if (handleHostFocus(event))
        return;
    XEvent routed = event;
    routeToInputHolder(routed);
    dispatch(routed);
}

void X11WindowSystem::dispatch(const XEvent& event)
{
    X11Window* window = findWindow(eventWindow(event));
    if (!window)
        return;
    const Window id = window->id();
    WindowEvent out;
    switch (event.type) {
    case Expose: {
        const WindowRect area = mergeExposes(event);
        out.type = kExposeEvent;
        out.x = area.x;
        out.y = area.y;
        out.width = area.width;
        out.height = area.height;
        deliver(id, out);
        return;
    }
    case ConfigureNotify:
        handleConfigure(*window, event.xconfigure);
        return;
    case ReparentNotify:
        window->parent_ = event.xreparent.parent;
        return;
    case MapNotify:
        window->mapped_ = true;
        if (window->focusWhenMapped_) {
            window->focusWhenMapped_ = false;
            window->focusNow();
        }
        return;
    case UnmapNotify:
        window->mapped_ = false;
        return;
    case DestroyNotify:
        // We forget our windows before destroying them, so this one went with its parent.
        window->gone_ = true;
        window->mapped_ = false;
        if (window->getKind() == NativeWindow::Kind::Child) {
            out.type = WindowEvent::Type::ParentDestroyed;
            deliver(id, out);
        }
        return;
    case PropertyNotify:
        if (event.xproperty.atom == atoms_.netWmState || event.xproperty.atom == atoms_.wmState)
            window->readNetState();
        else if (event.xproperty.atom == atoms_.netFrameExtents)
            window->readFrameExtents();
        return;
    case ClientMessage:
        if (event.xclient.message_type == atoms_.wmProtocols && event.xclient.format == 32) {
            const Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
            if (protocol == atoms_.wmDeleteWindow) {
                out.type = WindowEvent::Type::CloseRequest;
                deliver(id, out);
            } else if (protocol == atoms_.netWmPing) {
                // The manager asks whether we still answer; the reply goes back through the root.
                XEvent reply = event;
                reply.xclient.window = root_;
                XSendEvent(display_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
            }
        }
        return;
    case FocusIn:
    case FocusOut: {
        // Focus that only follows the pointer, or moves while a grab lasts, is not the keyboard's.
        const XFocusChangeEvent& focus = event.xfocus;
        if (focus.detail == NotifyPointer || focus.detail == NotifyInferior || focus.mode == NotifyGrab
            || focus.mode == NotifyUngrab)
            return;
        const bool in = event.type == FocusIn;
        // A popup watches for presses elsewhere exactly while it has the keys.
        if (!in)
            stopWatchingPresses(*window);
        else if (window->getKind() == NativeWindow::Kind::Popup)
            watchOutsidePresses(*window);
        if (window->focused_ == in)
            return;
        window->focused_ = in;
        out.type = in ? kFocusInEvent : kFocusOutEvent;
        deliver(id, out);
        return;
    }
    case EnterNotify:
    case LeaveNotify: {
        const XCrossingEvent& crossing = event.xcrossing;
        // Into or out of a window inside ours (the OpenGL surface) is still inside.
        if (crossing.detail == NotifyInferior || crossing.mode != NotifyNormal)
            return;
        out.type = event.type == EnterNotify ? WindowEvent::Type::Enter : WindowEvent::Type::Leave;
        out.x = toLogical(crossing.x);
        out.y = toLogical(crossing.y);
        out.modifiers = modifiersFromX11State(crossing.state);
        deliver(id, out);
        return;
    }
    case MotionNotify:
        out.type = WindowEvent::Type::Motion;
        out.x = toLogical(event.xmotion.x);
        out.y = toLogical(event.xmotion.y);
        out.modifiers = modifiersFromX11State(event.xmotion.state);
        deliver(id, out);
        return;
    case ButtonPress:
    case ButtonRelease:
        handleButton(*window, event.xbutton);
        return;
    case KeyPress:
    case KeyRelease:
        handleKey(*window, event.xkey);
        return;
    default:
        return;
    }
}

void X11WindowSystem::handleConfigure(X11Window& window, const XConfigureEvent& configure)
{
    WindowRect rect{
        toLogical(configure.x), toLogical(configure.y), toLogical(configure.width), toLogical(configure.height)};
    // A manager's frame reports our place inside the frame; its own synthetic notices, and windows
    // that sit straight on the root or in the host's window, report the place we mean.
    if (window.getKind() != NativeWindow::Kind::Child && !configure.send_event && window.parent_ != root_) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window.id(), root_, 0, 0, &x, &y, &child);
        rect.x = toLogical(x);
        rect.y = toLogical(y);
    }
    window.rect_ = rect;
    if (rect == window.reportedRect_)
        return;
    window.reportedRect_ = rect;
    deliver(window.id(), WindowEvent::geometry(rect));
}

void X11WindowSystem::handleButton(X11Window& window, const XButtonEvent& button)
{
    WindowEvent out;
    out.x = toLogical(button.x);
    out.y = toLogical(button.y);
    out.modifiers = modifiersFromX11State(button.state);
    const bool press = button.type == ButtonPress;
    if (button.button >= Button4 && button.button <= Button4 + 3) {
        // Buttons 4 to 7 are the wheel's notches: up, down, left, right. They come as a press and a
        // release each; the press is the notch.
        if (!press)
            return;
        out.type = WindowEvent::Type::Wheel;
        out.horizontal = button.button >= Button4 + 2;
        const bool towardsPositive = button.button == Button4 || button.button == Button4 + 3;
        out.wheelDelta = towardsPositive ? kWheelNotch : -kWheelNotch;
        deliver(window.id(), out);
        return;
    }
    if (button.button < Button1 || button.button > Button3)
        return;
    const unsigned bit = 1u << (button.button - Button1);
    if (press && pressWatch_ == window.id()
        && (out.x < 0 || out.y < 0 || out.x >= window.rect_.width || out.y >= window.rect_.height)) {
        // Outside every window of ours: to the popup this is the keyboard going elsewhere. The press
        // itself ends there, as a click outside an open menu does.
        resignPopup(window);
        return;
    }
    buttonsHeld_ = press ? buttonsHeld_ | bit : buttonsHeld_ & ~bit;
    if (!press && buttonsHeld_ == 0 && pendingPressWatch_ != 0) {
        if (X11Window* popup = findWindow(pendingPressWatch_))
            startPressWatch(*popup);
        pendingPressWatch_ = 0;
    }
    out.button = static_cast<std::uint8_t>(button.button);
    if (press) {
        // A window in another client's window gets the keyboard only when it asks for it; a click is
        // the sign that the user wants to type into us.
        if (window.getKind() == NativeWindow::Kind::Child && window.acceptsFocus() && !window.focused_)
            XSetInputFocus(display_, window.id(), RevertToParent, button.time);
        const bool continues = lastPress_.window == window.id() && lastPress_.button == button.button
            && button.time - lastPress_.time <= kDoubleClickMs
            && std::abs(lastPress_.x - button.x) <= kDoubleClickDistance
            && std::abs(lastPress_.y - button.y) <= kDoubleClickDistance;
        const int count = continues ? lastPress_.clickCount + 1 : 1;
        lastPress_ = {window.id(), button.button, count, button.x, button.y, button.time};
        out.type = WindowEvent::Type::ButtonDown;
        out.clickCount = count;
    } else {
        out.type = WindowEvent::Type::ButtonUp;
        const bool samePress = lastPress_.window == window.id() && lastPress_.button == button.button;
        out.clickCount = samePress ? lastPress_.clickCount : 1;
    }
    const Window watching = press && pressWatch_ != window.id() ? pressWatch_ : 0;
    deliver(window.id(), out);
    // A press in another of our windows takes the keys from the popup too, after that window has seen
    // it, whether or not the press moves the focus: while the grab lasts, a window manager that gives the
    // focus on clicks does not see them.
    if (X11Window* popup = watching != 0 ? findWindow(watching) : nullptr)
        resignPopup(*popup);
}

void X11WindowSystem::watchOutsidePresses(X11Window& popup)
{
    if (pressWatch_ == popup.id())
        return;
    if (buttonsHeld_ != 0) {
        pendingPressWatch_ = popup.id();
        return;
    }
    startPressWatch(popup);
}

void X11WindowSystem::startPressWatch(X11Window& popup)
{
    // While a window of ours holds all input, its grab sees to presses elsewhere; this one would replace it.
    if (popup.gone_ || !popup.visible_ || !inputHolders_.empty())
        return;
    // Owner events: over our own windows the pointer's events go where they would without the grab;
    // only presses elsewhere come to the popup, at points outside it.
    if (XGrabPointer(display_, popup.id(), True, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime)
        == GrabSuccess)
        pressWatch_ = popup.id();
    requestService();
}

void X11WindowSystem::resignPopup(X11Window& popup)
{
    stopWatchingPresses(popup);
    if (!popup.focused_)
        return;
    popup.focused_ = false;
    WindowEvent lost;
    lost.type = kFocusOutEvent;
    deliver(popup.id(), lost);
}

void X11WindowSystem::stopWatchingPresses(X11Window& popup)
{
    if (pendingPressWatch_ == popup.id())
        pendingPressWatch_ = 0;
    if (pressWatch_ != popup.id())
        return;
    pressWatch_ = 0;
    if (!popup.gone_ && !connectionLost_)
        XUngrabPointer(display_, CurrentTime);
    requestService();
}

// ---- Grabs -------------------------------------------------------------------------------------------

bool X11WindowSystem::takeInput(X11Window& window)
{
    if (window.gone_ || connectionLost_)
        return false;
    std::erase(inputHolders_, window.id());
    inputHolders_.push_back(window.id());
    const bool held = window.grabbed_ || grabFor(window);
    requestService();
    return held;
}

void X11WindowSystem::returnInput(X11Window& window)
{
    const auto found = std::find(inputHolders_.begin(), inputHolders_.end(), window.id());
    if (found == inputHolders_.end())
        return;
    const bool wasLatest = found + 1 == inputHolders_.end();
    inputHolders_.erase(found);
    const bool held = window.grabbed_;
    window.grabbed_ = false;
    // One that asked earlier gave its grabs to this one; the latest keeps them.
    if (!wasLatest || connectionLost_)
        return;
    // The one before takes the grabs over without a gap in which the editor behind could hear a click;
    // should it be refused them, it asks again at the next turn.
    X11Window* previous = inputHolder();
    if ((!previous || !grabFor(*previous)) && held) {
        XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
    }
    requestService();
}

X11Window* X11WindowSystem::inputHolder() const
{
    return inputHolders_.empty() ? nullptr : findWindow(inputHolders_.back());
}

bool X11WindowSystem::grabFor(X11Window& window)
{
    for (const Window id : inputHolders_)
        if (X11Window* holder = findWindow(id))
            holder->grabbed_ = false;
    if (window.gone_ || connectionLost_)
        return false;
    // This grab takes the place of any popup's watch for presses elsewhere.
    forgetPressWatch();
    // Pointer events over our other windows come here too (in this window's coordinates): a click on the
    // editor behind a menu must close the menu, not reach the editor.
    if (XGrabPointer(
            display_, window.id(), False, kGrabPointerMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime)
        != GrabSuccess)
        return false;
    // Keys likewise, also while the focus is on another of our windows: a popup takes no focus, and the
    // window behind it must not hear the typing.
    if (XGrabKeyboard(display_, window.id(), False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
        XUngrabPointer(display_, CurrentTime);
        return false;
    }
    window.grabbed_ = true;
    return true;
}

void X11WindowSystem::endPointerGrab()
{
    if (connectionLost_)
        return;
    if (X11Window* holder = inputHolder())
        grabFor(*holder);
    else
        XUngrabPointer(display_, CurrentTime);
    requestService();
}

void X11WindowSystem::routeToInputHolder(XEvent& event)
{
    X11Window* holder = inputHolder();
    if (!holder || holder->gone_)
        return;
    auto route = [&](auto& input) {
        if (input.window == holder->id() || !findWindow(input.window))
            return;
        Window child = 0;
        XTranslateCoordinates(display_, root_, holder->id(), input.x_root, input.y_root, &input.x, &input.y, &child);
        input.window = holder->id();
    };
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        route(event.xbutton);
        return;
    case MotionNotify:
        route(event.xmotion);
        return;
    case KeyPress:
    case KeyRelease:
        route(event.xkey);
        return;
    default:
        return;
    }
}

void X11WindowSystem::handleKey(X11Window& window, const XKeyEvent& key)
{
    const bool press = key.type == KeyPress;
    const unsigned code = key.keycode & 0xFFu;
    bool repeat = false;
    if (press) {
        repeat = keysDown_[code];
        keysDown_[code] = true;
    } else {
        // Without detectable repeat, the server sends a release just before each repeated press, with
        // the same time: that pair is no release at all.
        if (!detectableRepeat_) {
            if (queue_.empty() && XPending(display_) > 0) {
                XEvent next;
                XNextEvent(display_, &next);
                queue_.push_back(next);
            }
            if (!queue_.empty() && queue_.front().type == KeyPress && queue_.front().xkey.keycode == key.keycode
                && queue_.front().xkey.time == key.time)
                return;
        }
        keysDown_[code] = false;
    }

    XKeyEvent lookup = key;
    KeySym typed = NoSymbol;
    XLookupString(&lookup, nullptr, 0, &typed, nullptr);
    // The key's own character ignores every modifier but Shift (and Num Lock, which picks the keypad's
    // digits); Caps Lock and the shortcut keys do not change which key it is.
    lookup.state = key.state & (ShiftMask | Mod2Mask);
    KeySym plain = NoSymbol;
    XLookupString(&lookup, nullptr, 0, &plain, nullptr);

    WindowEvent out;
    out.type = press ? WindowEvent::Type::KeyDown : WindowEvent::Type::KeyUp;
    out.modifiers = modifiersFromX11State(key.state);
    // A release names the key its press named, even when Shift went up first.
    if (press)
        pressedCharacters_[code] = keyCharacterForKeysym(static_cast<std::uint32_t>(plain));
    out.character = pressedCharacters_[code];
    out.nativeKey = key.keycode;
    out.nativeSymbol = static_cast<std::uint32_t>(typed);
    if (const char* name = typed != NoSymbol ? XKeysymToString(typed) : nullptr)
        out.nativeSymbolName = name;
    out.nativeModifiers = key.state;
    out.time = static_cast<std::uint32_t>(key.time);
    out.repeat = repeat;
    out.x = toLogical(key.x);
    out.y = toLogical(key.y);
    // Ctrl and Super make shortcuts, which type nothing.
    if (press && (key.state & (ControlMask | Mod4Mask)) == 0)
        out.text = utf8FromCodePoint(unicodeForKeysym(static_cast<std::uint32_t>(typed)));
    deliver(window.id(), out);
}

// ---- Screens, pointer, modifiers ---------------------------------------------------------------------

std::vector<ScreenInfo> X11WindowSystem::getScreens() const
{
    std::vector<ScreenInfo> screens;
    // Without a server, what it last said of its size is all there is.
    if (connectionLost_) {
        ScreenInfo whole;
        whole.bounds = {0, 0, toLogical(DisplayWidth(display_, screen_)), toLogical(DisplayHeight(display_, screen_))};
        whole.workArea = whole.bounds;
        whole.scaleFactor = scale_;
        screens.push_back(whole);
        return screens;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (XRRQueryExtension(display_, &eventBase, &errorBase) && XRRQueryVersion(display_, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 3))) {
        if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, root_)) {
            const RROutput primary = XRRGetOutputPrimary(display_, root_);
            std::vector<RRCrtc> seen;
            for (int i = 0; i < resources->noutput; ++i) {
                XRROutputInfo* output = XRRGetOutputInfo(display_, resources, resources->outputs[i]);
                if (!output)
                    continue;
                // Outputs that show the same picture (mirrors) are one monitor.
                if (output->connection == RR_Connected && output->crtc
                    && std::find(seen.begin(), seen.end(), output->crtc) == seen.end()) {
                    seen.push_back(output->crtc);
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, output->crtc)) {
                        ScreenInfo screen;
                        screen.bounds = {toLogical(crtc->x), toLogical(crtc->y),
                            toLogical(static_cast<int>(crtc->width)), toLogical(static_cast<int>(crtc->height))};
                        screen.scaleFactor = scale_;
                        for (int m = 0; m < resources->nmode; ++m) {
                            const XRRModeInfo& mode = resources->modes[m];
                            if (mode.id != crtc->mode || mode.hTotal == 0 || mode.vTotal == 0)
                                continue;
                            double lines = mode.vTotal;
                            if (mode.modeFlags & RR_DoubleScan)
                                lines *= 2;
                            if (mode.modeFlags & RR_Interlace)
                                lines /= 2;
                            screen.refreshRateHz = static_cast<float>(
                                static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * lines));
                        }
                        if (screen.bounds.width > 0 && screen.bounds.height > 0) {
                            if (resources->outputs[i] == primary)
                                screens.insert(screens.begin(), screen);
                            else
                                screens.push_back(screen);
                        }
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                XRRFreeOutputInfo(output);
            }
            XRRFreeScreenResources(resources);
        }
    }
    if (screens.empty()) {
        ScreenInfo whole;
        whole.bounds = {0, 0, toLogical(DisplayWidth(display_, screen_)), toLogical(DisplayHeight(display_, screen_))};
        whole.scaleFactor = scale_;
        screens.push_back(whole);
    }

    // The manager publishes one work area for the whole desktop; each monitor gets its share of it.
    WindowRect workArea;
    const auto desktop = readX11Longs(display_, root_, atoms_.netCurrentDesktop, XA_CARDINAL, kMaxRootItems);
    const auto areas = readX11Longs(display_, root_, atoms_.netWorkarea, XA_CARDINAL, kMaxRootItems);
    const std::size_t index = desktop.empty() ? 0 : desktop[0] * 4;
    if (areas.size() >= index + 4)
        workArea = {toLogical(static_cast<int>(areas[index])), toLogical(static_cast<int>(areas[index + 1])),
            toLogical(static_cast<int>(areas[index + 2])), toLogical(static_cast<int>(areas[index + 3]))};
    for (ScreenInfo& screen : screens) {
        const WindowRect share = intersect(screen.bounds, workArea);
        screen.workArea = share.width > 0 ? share : screen.bounds;
    }
    requestService();
    return screens;
}

WindowPoint X11WindowSystem::getPointerPosition() const
{
    if (connectionLost_)
        return {};
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    requestService();
    return {toLogical(rootX), toLogical(rootY)};
}

NativeWindow* X11WindowSystem::windowAt(WindowPoint point) const
{
    if (connectionLost_)
        return nullptr;
    // Walk down from the root through the top-most window under the point at each level. The deepest
    // window of ours on the way wins: a popup straight on the root, a top-level inside its manager's
    // frame, or our child inside the host's window. Below one of ours, a window we do not keep (our
    // OpenGL surface) still belongs to it.
    const int x = toDevice(point.x), y = toDevice(point.y);
    X11ErrorTrap trap(display_);
    NativeWindow* found = nullptr;
    Window current = root_;
    for (int depth = 0; depth < kMaxTreeDepth && current; ++depth) {
        int cx = 0, cy = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, root_, current, x, y, &cx, &cy, &child) || !child)
            break;
        if (X11Window* ours = findWindow(child))
            found = ours;
        else if (found)
            break;
        current = child;
    }
    if (trap.failed())
        found = nullptr;
    requestService();
    return found;
}

Window X11WindowSystem::topLevelFor(Window window) const
{
    if (connectionLost_ || !window)
        return window;
    // Up the tree to the window that carries the manager's state; without a manager, to the one straight
    // on the root. A manager's frame lies between its client and the root, so the state decides first.
    X11ErrorTrap trap(display_);
    Window current = window;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (!readX11Longs(display_, current, atoms_.wmState, atoms_.wmState, 2).empty())
            break;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (!parent || parent == root_)
            break;
        current = parent;
    }
    const Window found = trap.failed() ? window : current;
    requestService();
    return found;
}

std::uint32_t X11WindowSystem::getModifiers() const
{
    if (connectionLost_)
        return 0;
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    // The keyboard's own state also knows Caps Lock when the pointer is on another screen.
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) == Success) {
        if (state.locked_mods & LockMask)
            mask |= LockMask;
        mask |= state.base_mods;
    }
    requestService();
    return modifiersFromX11State(mask & (ShiftMask | LockMask | ControlMask | Mod1Mask | Mod4Mask));
}

// ---- Cursors -----------------------------------------------------------------------------------------

std::shared_ptr<CursorImage> X11WindowSystem::createStandardCursor(StandardCursor shape)
{
    unsigned glyph = XC_left_ptr;
    switch (shape) {
    case StandardCursor::Arrow:
        glyph = XC_left_ptr;
        break;
    case StandardCursor::PointingHand:
        glyph = XC_hand2;
        break;
    case StandardCursor::OpenHand:
        glyph = XC_hand1;
        break;
    case StandardCursor::ClosedHand:
        glyph = XC_fleur;
        break;
    case StandardCursor::ResizeUpDown:
        glyph = XC_sb_v_double_arrow;
        break;
    case StandardCursor::ResizeLeftRight:
        glyph = XC_sb_h_double_arrow;
        break;
    case StandardCursor::IBeam:
        glyph = XC_xterm;
        break;
    // The core font has no sideways text cursor; the sideways arrow reads closest.
    case StandardCursor::IBeamVertical:
        glyph = XC_sb_h_double_arrow;
        break;
    case StandardCursor::Crosshair:
        glyph = XC_crosshair;
        break;
    }
    const Cursor cursor = XCreateFontCursor(display_, glyph);
    if (!cursor)
        return nullptr;
    return std::make_shared<X11Cursor>(connectionToken_, cursor);
}

std::shared_ptr<CursorImage> X11WindowSystem::createCursor(
    const std::uint32_t* argb, int width, int height, int hotX, int hotY)
{
    if (!argb || width <= 0 || height <= 0)
        return nullptr;
    XcursorImage* image = XcursorImageCreate(width, height);
    if (!image)
        return nullptr;
    image->xhot = static_cast<XcursorDim>(std::clamp(hotX, 0, width - 1));
    image->yhot = static_cast<XcursorDim>(std::clamp(hotY, 0, height - 1));
    // The server blends cursors with premultiplied alpha.
    for (int i = 0; i < width * height; ++i) {
        const std::uint32_t word = argb[i];
        const std::uint32_t alpha = word >> 24;
        auto premultiply = [&](int shift) { return ((((word >> shift) & 0xFFu) * alpha + 127u) / 255u) << shift; };
        image->pixels[i] = (alpha << 24) | premultiply(16) | premultiply(8) | premultiply(0);
    }
    const Cursor cursor = XcursorImageLoadCursor(display_, image);
    XcursorImageDestroy(image);
    if (!cursor)
        return nullptr;
    return std::make_shared<X11Cursor>(connectionToken_, cursor);
}

Cursor x11CursorId(const std::shared_ptr<CursorImage>& cursor)
{
    const auto* ours = dynamic_cast<const X11Cursor*>(cursor.get());
    return ours ? ours->id() : 0;
}

// ---- Clipboard ---------------------------------------------------------------------------------------

bool X11WindowSystem::setClipboard(std::vector<ClipboardEntry> entries)
{
    if (!clipboard_)
        return false;
    std::vector<X11Clipboard::Entry> offered;
    offered.reserve(entries.size());
    for (ClipboardEntry& entry : entries)
        offered.push_back({std::move(entry.type), std::move(entry.bytes)});
    return clipboard_->offer(std::move(offered));
}

std::optional<std::vector<std::uint8_t>> X11WindowSystem::getClipboard(const std::string& type)
{
    if (!clipboard_)
        return std::nullopt;
    return clipboard_->fetch(type, kClipboardTimeoutMs);
}

std::uint32_t X11WindowSystem::runDrag(NativeWindow& source, std::vector<ClipboardEntry> entries,
    std::uint32_t allowedOperations, const DragFeedback& feedback)
{
    if (connectionLost_)
        return 0;
    X11Window* window = findWindow(static_cast<Window>(source.getHandle()));
    return window ? dragAndDrop_->run(*window, std::move(entries), allowedOperations, feedback) : 0;
}

} // namespace Platform
