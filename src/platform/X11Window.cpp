/*
 * Implements the editor's native windows on X11: top-levels, panels, popups, and children living
 * inside a host's window. create() makes the X window, tells the window manager about it and
 * registers it with the X11WindowSystem, which supplies the connection, atoms, scale and input
 * grabs that its windows share. Callers work in logical units, converted to device pixels at each
 * X call. Setters record the wanted state at once and then ask the server or manager, whose
 * answers are read back later. Once gone_ is set, methods stop touching the X window, though
 * several still record the wanted state.
 */
#include "platform/X11Window.h"

#include "platform/X11DragAndDrop.h"

#include "platform/X11ErrorTrap.h"
#include "platform/X11Keys.h"
#include "platform/X11Messages.h"
#include "platform/X11Pixels.h"
#include "platform/X11Properties.h"
#include "platform/X11SharedPixels.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | PropertyChangeMask | FocusChangeMask | EnterWindowMask
    | LeaveWindowMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;

// The decoration hints that window managers read from the old toolkit's property.
constexpr unsigned long kMotifFunctions = 1ul << 0, kMotifDecorations = 1ul << 1;
constexpr unsigned long kMotifFunctionResize = 1ul << 1, kMotifFunctionMove = 1ul << 2,
                        kMotifFunctionMinimize = 1ul << 3, kMotifFunctionMaximize = 1ul << 4,
                        kMotifFunctionClose = 1ul << 5;
constexpr unsigned long kMotifDecorBorder = 1ul << 1, kMotifDecorResize = 1ul << 2, kMotifDecorTitle = 1ul << 3,
                        kMotifDecorMenu = 1ul << 4, kMotifDecorMinimize = 1ul << 5, kMotifDecorMaximize = 1ul << 6;
constexpr int kMotifHintWords = 5;

constexpr long kNetStateRemove = 0, kNetStateAdd = 1;
constexpr long kSourceApplication = 1;
// More states than any window manager sets at once.
constexpr long kMaxNetStates = 64;

// Requests to the window manager go to the root with the substructure masks, because the manager
// is the client that listens there. The fifth data word is sent as 0.
void sendToRoot(X11WindowSystem& system, Window window, Atom type, long a, long b, long c, long d)
{
    sendX11ClientMessage(system.display(), system.root(), window, type, {a, b, c, d, 0},
        SubstructureRedirectMask | SubstructureNotifyMask);
}

} // namespace

// Order matters here: the X window comes first, then the object that owns it, then the properties
// a manager reads when the window is mapped. The window is returned unmapped; setVisible() puts it
// on screen.
std::unique_ptr<X11Window> X11Window::create(X11WindowSystem& system, const Options& options)
{
    Display* display = system.display();
    const bool child = options.kind == Kind::Child;
    const Window parent = child ? static_cast<Window>(options.parentHandle) : system.root();
    if (!parent)
        return nullptr;

    XSetWindowAttributes attributes{};
    attributes.colormap = system.colormap();
    attributes.background_pixel = 0;
    // The window's visual can differ from the parent's. Without its own border pixel and colormap
    // it would inherit the parent's, and the server could answer BadMatch.
    attributes.border_pixel = 0;
    // Keeps the existing pixels at the top left when the size changes; by default the server would
    // discard them.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    // Popups bypass the manager: it neither places nor decorates them.
    attributes.override_redirect = options.kind == Kind::Popup ? True : False;
    attributes.cursor = system.arrowCursor();
    const unsigned long mask
        = CWColormap | CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask | CWOverrideRedirect | CWCursor;
    // The server refuses a zero side, so even an empty rectangle gets one device pixel.
    const int width = std::max(system.toDevice(options.rect.width), 1);
    const int height = std::max(system.toDevice(options.rect.height), 1);

    // The host's window may be gone already; then there is nothing to live in.
    X11ErrorTrap trap(display);
    // The attributes themselves are not used; the round trip merely shows whether the parent still
    // exists.
    XWindowAttributes parentAttributes{};
    if (child && !XGetWindowAttributes(display, parent, &parentAttributes))
        return nullptr;
    const Window window = XCreateWindow(display, parent, system.toDevice(options.rect.x),
        system.toDevice(options.rect.y), static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
        system.visual().depth, InputOutput, system.visual().visual, mask, &attributes);
    // XCreateWindow returns an id made on our side before the server has replied, so a nonzero id
    // alone does not prove that the window exists.
    if (trap.failed() || !window)
        return nullptr;

    auto created = std::unique_ptr<X11Window>(new X11Window(system, options, window));
    created->parent_ = parent;
    // A first estimate taken from the system by window kind, until readFrameExtents() gets the
    // manager's answer for this window.
    created->extents_ = system.getFrameExtents(options.kind);
    // A child belongs to its host, not to the window manager, so these properties would have no
    // reader.
    if (!child) {
        const X11Atoms& atoms = system.atoms();
        // With the first protocol the manager sends a message when the user closes the window,
        // instead of cutting the connection. The second lets it test whether the program still
        // responds.
        Atom protocols[] = {atoms.wmDeleteWindow, atoms.netWmPing};
        XSetWMProtocols(display, window, protocols, 2);
        XClassHint classHint{};
        classHint.res_name = const_cast<char*>("tessaly");
        classHint.res_class = const_cast<char*>("Tessaly");
        XSetClassHint(display, window, &classHint);
        XWMHints hints{};
        hints.flags = InputHint | StateHint;
        // Tells the manager whether it should give this window the keyboard focus.
        hints.input = options.acceptsFocus ? True : False;
        hints.initial_state = NormalState;
        XSetWMHints(display, window, &hints);
        const Atom type = options.kind == Kind::Titled ? atoms.netWmWindowTypeNormal
            : options.kind == Kind::Panel              ? atoms.netWmWindowTypeUtility
                                                       : atoms.netWmWindowTypePopupMenu;
        XChangeProperty(display, window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&type), 1);
        created->applySizeHints();
        created->applyDecorationHints();
        // The manager answers with its decoration before the window is mapped, so that callers can turn
        // a frame rectangle into a content rectangle from the start.
        if (options.kind != Kind::Popup)
            sendToRoot(system, window, atoms.netRequestFrameExtents, 0, 0, 0, 0);
    }
    if (child)
        system.watchHostFocus(*created);
    created->setTitle(options.title);
    system.requestService();
    return created;
}

// After the connection is lost no X request could succeed, so callers get null.
std::unique_ptr<NativeWindow> X11WindowSystem::createWindow(const NativeWindow::Options& options)
{
    if (connectionLost_)
        return nullptr;
    return X11Window::create(*this, options);
}

// Takes over an existing X window. rect_ holds the wanted logical size, which may be zero, while
// the X window is at least one pixel on each side.
X11Window::X11Window(X11WindowSystem& system, const Options& options, Window window)
    : system_(system)
    , options_(options)
    , window_(window)
    , rect_(options.rect)
    , title_(options.title)
{
    rect_.width = std::max(rect_.width, 0);
    rect_.height = std::max(rect_.height, 0);
    reportedRect_ = rect_;
    XGCValues values{};
    // Stops copies through this GC from raising GraphicsExpose and NoExpose events.
    values.graphics_exposures = False;
    gc_ = XCreateGC(system_.display(), window_, GCGraphicsExposures, &values);
    // Comes last, so the system sees the object with its GC and rectangle already set.
    system_.windowCreated(this);
}

X11Window::~X11Window()
{
    // The grab is returned and the system told before the X window is destroyed, while the id is
    // still valid.
    releaseInput();
    system_.windowDestroyed(this);
    Display* display = system_.display();
    // Also after the server went: the request goes nowhere, but Xlib's own record of the GC is freed.
    XFreeGC(display, gc_);
    // When gone_ is set the X window no longer exists, and destroying its id again would raise an
    // error.
    if (!gone_)
        XDestroyWindow(display, window_);
    system_.requestService();
}

void X11Window::deliver(const WindowEvent& event)
{
    // A handler may replace itself or delete the window; run a copy.
    if (EventHandler handler = handler_)
        handler(event);
}

// ---- Pixels ------------------------------------------------------------------------------------------

bool X11Window::showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    // Reports failure, unlike the fully clipped case below, which is a success with nothing to
    // draw.
    if (gone_)
        return false;
    PixelSpan span{srcX, srcY, dstX, dstY, width, height};
    if (!clipPixelSpan(block, getWidth(), getHeight(), span))
        return true;
    // Shared memory is tried first. When there is none, or put() fails, the same span goes over
    // the connection instead.
    if (X11SharedPixels* shared = system_.sharedPixels(); shared && shared->put(window_, gc_, block, span)) {
        // The present waited for the server, and the events that came with its answer now sit in Xlib's
        // queue, where the connection's descriptor no longer tells of them.
        system_.requestService();
        return true;
    }
    if (!putX11Pixels(system_.display(), window_, gc_, block, span))
        return false;
    // XPutImage may leave the request in Xlib's output buffer; the flush makes the frame appear
    // without waiting for the next request.
    XFlush(system_.display());
    return true;
}

bool X11Window::readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const
{
    // The rectangle must lie wholly inside the window; it is not clipped, so out either matches
    // the requested size or the read fails.
    if (gone_ || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > getWidth() || y + height > getHeight())
        return false;
    const bool read = readX11Pixels(system_.display(), window_, x, y, width, height, out);
    system_.requestService();
    return read;
}

// ---- Geometry ----------------------------------------------------------------------------------------

void X11Window::setRect(const WindowRect& rect)
{
    // Negative sizes are removed before the comparison, so a repeated rectangle sends nothing to
    // the server.
    const WindowRect wanted = rect.withoutNegativeSize();
    if (wanted == rect_)
        return;
    // Recorded without waiting for the server, so getters and the size hints below already see the
    // new rectangle.
    rect_ = wanted;
    if (gone_)
        return;
    // A fixed-size window has equal minimum and maximum hints. They must move to the new size
    // first, or the manager could hold the window at the old one.
    if (!options_.resizable)
        applySizeHints();
    // X11 has no empty windows; the smallest is one pixel.
    XMoveResizeWindow(system_.display(), window_, system_.toDevice(rect_.x), system_.toDevice(rect_.y),
        static_cast<unsigned>(std::max(system_.toDevice(rect_.width), 1)),
        static_cast<unsigned>(std::max(system_.toDevice(rect_.height), 1)));
    system_.requestService();
}

// Limits are in logical units, and 0 leaves a side open; negative values count as 0. The current
// size is not changed here, the manager is just told the new bounds.
void X11Window::setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    minWidth_ = std::max(minWidth, 0);
    minHeight_ = std::max(minHeight, 0);
    maxWidth_ = std::max(maxWidth, 0);
    maxHeight_ = std::max(maxHeight, 0);
    applySizeHints();
}

void X11Window::applySizeHints()
{
    // The manager handles neither children nor popups, so hints for them would go unread.
    if (gone_ || options_.kind == Kind::Child || options_.kind == Kind::Popup)
        return;
    XSizeHints hints{};
    // Static gravity: the place we ask for is the content's, not the decoration's, so that a window
    // reopened at its saved place does not creep down by a title bar each time.
    hints.flags = USPosition | USSize | PWinGravity;
    hints.win_gravity = StaticGravity;
    hints.x = system_.toDevice(rect_.x);
    hints.y = system_.toDevice(rect_.y);
    hints.width = std::max(system_.toDevice(rect_.width), 1);
    hints.height = std::max(system_.toDevice(rect_.height), 1);
    if (!options_.resizable) {
        hints.flags |= PMinSize | PMaxSize;
        // Equal bounds are how a manager learns that the user may not resize the window.
        hints.min_width = hints.max_width = hints.width;
        hints.min_height = hints.max_height = hints.height;
    } else {
        // One limited side is enough to set the flag; the other is then sent as 0, which limits
        // nothing.
        if (minWidth_ > 0 || minHeight_ > 0) {
            hints.flags |= PMinSize;
            hints.min_width = system_.toDevice(minWidth_);
            hints.min_height = system_.toDevice(minHeight_);
        }
        if (maxWidth_ > 0 || maxHeight_ > 0) {
            hints.flags |= PMaxSize;
            // An open side of the maximum is as large as the protocol allows.
            hints.max_width = maxWidth_ > 0 ? system_.toDevice(maxWidth_) : 32767;
            // With maxWidth_ 800 and maxHeight_ 0, the hint is 800 logical units in device pixels
            // by 32767.
            hints.max_height = maxHeight_ > 0 ? system_.toDevice(maxHeight_) : 32767;
        }
    }
    XSetWMNormalHints(system_.display(), window_, &hints);
}

// Builds the functions word and the decorations word in parallel, so that a button is shown when
// its action is allowed. A fixed-size window that can be minimized and closed gets functions 4 + 8
// + 32 = 44 and decorations 2 + 8 + 16 + 32 = 58.
void X11Window::applyDecorationHints()
{
    if (gone_ || options_.kind == Kind::Child)
        return;
    // The array is of unsigned long because Xlib expects format-32 data as longs, whatever their
    // width in memory.
    unsigned long hints[kMotifHintWords] = {kMotifFunctions | kMotifDecorations, kMotifFunctionMove,
        kMotifDecorBorder | kMotifDecorTitle | kMotifDecorMenu, 0, 0};
    if (options_.kind == Kind::Popup) {
        hints[2] = 0;
    } else {
        if (options_.resizable) {
            hints[1] |= kMotifFunctionResize | kMotifFunctionMaximize;
            hints[2] |= kMotifDecorResize | kMotifDecorMaximize;
        }
        if (options_.minimizable) {
            hints[1] |= kMotifFunctionMinimize;
            hints[2] |= kMotifDecorMinimize;
        }
        if (options_.closable)
            hints[1] |= kMotifFunctionClose;
    }
    const Atom property = system_.atoms().motifWmHints;
    // The property's atom serves as its type as well, which is the convention for these hints.
    XChangeProperty(system_.display(), window_, property, property, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(hints), kMotifHintWords);
}

FrameExtents X11Window::getFrameExtents() const
{
    // Windows without a frame report zero, and a full-screen window does so while the state lasts;
    // extents_ is kept for the return.
    if (options_.kind == Kind::Child || options_.kind == Kind::Popup || fullScreen_)
        return {};
    return extents_;
}

void X11Window::readFrameExtents()
{
    const std::vector<unsigned long> sides
        = readX11Longs(system_.display(), window_, system_.atoms().netFrameExtents, XA_CARDINAL, 4);
    // The property lists left, right, top and bottom. Fewer than four values means no usable
    // answer, and the earlier extents stay.
    if (sides.size() == 4) {
        extents_ = {system_.toLogical(static_cast<int>(sides[0])), system_.toLogical(static_cast<int>(sides[1])),
            system_.toLogical(static_cast<int>(sides[2])), system_.toLogical(static_cast<int>(sides[3]))};
        // Passed on under the window's kind, the key by which create() asks for its first
        // estimate.
        system_.noteFrameExtents(options_.kind, extents_);
    }
}

// Asks the server where the content's corner is on the root. rect_ cannot answer this for a child,
// whose position is relative to its host.
WindowPoint X11Window::getScreenOrigin() const
{
    if (gone_)
        return {rect_.x, rect_.y};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(system_.display(), window_, system_.root(), 0, 0, &x, &y, &child);
    system_.requestService();
    return {system_.toLogical(x), system_.toLogical(y)};
}

// ---- State -------------------------------------------------------------------------------------------

void X11Window::setTitle(const std::string& title)
{
    // Kept even when the window is gone, so the object still knows its title.
    title_ = title;
    if (gone_)
        return;
    Display* display = system_.display();
    // The title is set twice: XStoreName writes the old property, and the next call the UTF-8 one
    // that current managers prefer. The latter takes an explicit byte length.
    XStoreName(display, window_, title.c_str());
    XChangeProperty(display, window_, system_.atoms().netWmName, system_.atoms().utf8String, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

// A null parent becomes handle 0, which removes the hint.
void X11Window::setTransientFor(NativeWindow* parent) { setTransientForHandle(parent ? parent->getHandle() : 0); }

void X11Window::setTransientForHandle(std::uintptr_t parentHandle)
{
    if (gone_ || options_.kind == Kind::Child)
        return;
    // A manager keeps a window over the top-level it is transient for, and knows nothing of windows
    // inside one: an editor embedded in the host's window names the host's.
    if (parentHandle)
        XSetTransientForHint(system_.display(), window_, system_.topLevelFor(static_cast<Window>(parentHandle)));
    else
        XDeleteProperty(system_.display(), window_, XA_WM_TRANSIENT_FOR);
}

// visible_ is what the caller wants, while mapped_ follows what the server did. Repeating the same
// wish maps or unmaps nothing, but activate still raises and focuses a window that is already
// visible.
void X11Window::setVisible(bool visible, bool activate)
{
    if (gone_) {
        visible_ = visible;
        return;
    }
    Display* display = system_.display();
    if (visible && !visible_) {
        visible_ = true;
        XMapWindow(display, window_);
    } else if (!visible && visible_) {
        visible_ = false;
        // A focus wish still waiting for the map must not take effect when the window is shown
        // again later. Input is released too, so a hidden window does not keep the grab.
        focusWhenMapped_ = false;
        releaseInput();
        system_.stopWatchingPresses(*this);
        // A top-level leaves its manager's care too, so that mapping it again starts afresh.
        if (options_.kind == Kind::Titled || options_.kind == Kind::Panel)
            XWithdrawWindow(display, window_, DefaultScreen(display));
        else
            XUnmapWindow(display, window_);
    }
    if (visible_ && activate) {
        XRaiseWindow(display, window_);
        takeFocus();
    }
    system_.requestService();
}

// Viewable needs the window and its ancestors to be mapped, so the answer can differ from
// visible_, for instance when the host hides its own window. It costs a round trip to the server.
bool X11Window::isViewable() const
{
    if (gone_)
        return false;
    X11ErrorTrap trap(system_.display());
    XWindowAttributes attributes{};
    const bool read = XGetWindowAttributes(system_.display(), window_, &attributes);
    const bool viewable = read && !trap.failed() && attributes.map_state == IsViewable;
    system_.requestService();
    return viewable;
}

void X11Window::raise()
{
    if (!gone_)
        XRaiseWindow(system_.display(), window_);
    system_.requestService();
}

void X11Window::lower()
{
    if (!gone_)
        XLowerWindow(system_.display(), window_);
    system_.requestService();
}

// Setting the focus on a window that is not yet viewable raises an X error, hence the two paths
// below.
void X11Window::takeFocus()
{
    if (gone_ || !options_.acceptsFocus || !visible_)
        return;
    // Focus can only go to a window on screen; until the server says it is, the wish waits.
    if (mapped_)
        focusNow();
    else
        focusWhenMapped_ = true;
}

void X11Window::focusNow()
{
    // Children and popups are outside the manager's care and set the focus directly, as do
    // top-levels when no manager runs.
    const bool managed = options_.kind == Kind::Titled || options_.kind == Kind::Panel;
    // The time of the last event lets the manager judge whether the request follows the user's
    // latest action or is stale.
    if (managed && system_.hasWindowManager()) {
        // A manager decides which of its windows is active; asking it keeps its idea and ours the same.
        sendToRoot(system_, window_, system_.atoms().netActiveWindow, kSourceApplication,
            static_cast<long>(system_.lastEventTime()), 0, 0);
    } else {
        XSetInputFocus(system_.display(), window_, RevertToParent, CurrentTime);
    }
    system_.requestService();
}

// Asks the server rather than remembering focus events. The match is exact: focus in a window
// inside this one does not count.
bool X11Window::hasFocus() const
{
    if (gone_)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(system_.display(), &focus, &revert);
    system_.requestService();
    return focus == window_;
}

void X11Window::setOpacity(float opacity)
{
    // Fading an embedded window would fade the host's window that holds it.
    if (gone_ || options_.kind == Kind::Child)
        return;
    const double clamped = std::clamp(static_cast<double>(opacity), 0.0, 1.0);
    const Atom property = system_.atoms().netWmWindowOpacity;
    // An opaque window needs no property, and removing it restores the default.
    if (clamped >= 1.0) {
        XDeleteProperty(system_.display(), window_, property);
    } else {
        // The range 0..1 is spread over 32 bits: 0.5 gives 2147483647.5, rounded to 2147483648.
        // The value is held in an unsigned long, as Xlib expects for format 32.
        const unsigned long value = static_cast<unsigned long>(std::lround(clamped * 4294967295.0));
        XChangeProperty(system_.display(), window_, property, XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
    }
    system_.requestService();
}

// Adds or removes one or two states; a zero second atom means there is just one. Maximizing passes
// both directions together, so that the manager changes them in one step.
void X11Window::changeNetState(Atom first, Atom second, bool set)
{
    if (gone_ || options_.kind == Kind::Child || options_.kind == Kind::Popup)
        return;
    const X11Atoms& atoms = system_.atoms();
    // Once a window is mapped the manager owns this property and must be asked. Before that, or
    // without a manager, we write it ourselves and the manager reads it when the window is mapped.
    if (mapped_ && system_.hasWindowManager()) {
        sendToRoot(system_, window_, atoms.netWmState, set ? kNetStateAdd : kNetStateRemove, static_cast<long>(first),
            static_cast<long>(second), kSourceApplication);
    } else {
        std::vector<Atom> states = readX11Atoms(system_.display(), window_, atoms.netWmState, kMaxNetStates);
        for (Atom atom : {first, second}) {
            if (!atom)
                continue;
            // Erasing first keeps a state from being listed twice when it is added again; states
            // that were not named stay as they were.
            std::erase(states, atom);
            if (set)
                states.push_back(atom);
        }
        XChangeProperty(system_.display(), window_, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
    }
    system_.requestService();
}

void X11Window::readNetState()
{
    // Only a manager changes these behind our back; without one they say what we last asked for.
    if (!system_.hasWindowManager())
        return;
    const X11Atoms& atoms = system_.atoms();
    const std::vector<Atom> states = readX11Atoms(system_.display(), window_, atoms.netWmState, kMaxNetStates);
    auto has = [&](Atom atom) { return std::find(states.begin(), states.end(), atom) != states.end(); };
    // Both directions are needed: a window stretched along one axis does not count as maximized.
    maximized_ = has(atoms.netWmStateMaximizedVert) && has(atoms.netWmStateMaximizedHorz);
    fullScreen_ = has(atoms.netWmStateFullscreen);
    bool iconic = has(atoms.netWmStateHidden);
    // Managers differ in how they report a minimized window, so either the hidden state or an
    // iconic WM_STATE is enough. That property uses its own atom as its type, and its first item
    // is the state.
    if (const auto wmState = readX11Longs(system_.display(), window_, atoms.wmState, atoms.wmState, 2);
        !wmState.empty())
        iconic = iconic || wmState[0] == IconicState;
    minimized_ = iconic;
}

void X11Window::setMaximized(bool maximized)
{
    // A provisional value; readNetState() replaces it with what the manager actually did.
    maximized_ = maximized;
    changeNetState(system_.atoms().netWmStateMaximizedVert, system_.atoms().netWmStateMaximizedHorz, maximized);
}

void X11Window::setMinimized(bool minimized)
{
    if (gone_ || options_.kind == Kind::Child || options_.kind == Kind::Popup)
        return;
    minimized_ = minimized;
    Display* display = system_.display();
    if (minimized)
        XIconifyWindow(display, window_, DefaultScreen(display));
    else if (visible_)
        XMapWindow(display, window_);
    system_.requestService();
}

void X11Window::setFullScreen(bool fullScreen)
{
    // Takes effect at once in getFrameExtents(), which reports no frame from now on.
    fullScreen_ = fullScreen;
    changeNetState(system_.atoms().netWmStateFullscreen, 0, fullScreen);
}

// ---- Input -------------------------------------------------------------------------------------------

WindowPoint X11Window::getPointerPosition() const
{
    if (gone_)
        return {};
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    // The position is relative to this window's corner, so it can be negative or beyond the size
    // when the pointer is outside.
    XQueryPointer(system_.display(), window_, &root, &child, &rootX, &rootY, &x, &y, &mask);
    system_.requestService();
    return {system_.toLogical(x), system_.toLogical(y)};
}

void X11Window::setCursor(const std::shared_ptr<CursorImage>& cursor)
{
    // Holding the shared pointer keeps the image alive as long as this window uses it.
    cursor_ = cursor;
    if (gone_)
        return;
    const Cursor id = x11CursorId(cursor);
    // A missing cursor, or one without an X id, falls back to the arrow.
    XDefineCursor(system_.display(), window_, id ? id : system_.arrowCursor());
    system_.requestService();
}

bool X11Window::grabInput() { return system_.takeInput(*this); }

void X11Window::releaseInput() { system_.returnInput(*this); }

// Rebuilds an X key event from the editor's event and sends it to the host's window, so that the
// host can act on keys an embedded editor did not use. Events without a native key code are
// ignored, since the host could not tell which key was meant.
void X11Window::forwardKeyToParent(const WindowEvent& key)
{
    if (gone_ || options_.kind != Kind::Child || !key.nativeKey
        || (key.type != WindowEvent::Type::KeyDown && key.type != WindowEvent::Type::KeyUp))
        return;
    const bool press = key.type == WindowEvent::Type::KeyDown;
    const Window parent = static_cast<Window>(options_.parentHandle);
    XEvent event{};
    XKeyEvent& out = event.xkey;
    out.type = press ? KeyPress : KeyRelease;
    out.display = system_.display();
    out.window = parent;
    out.root = system_.root();
    out.subwindow = None;
    out.time = system_.lastEventTime();
    // Moves the position from this window's coordinates to the parent's: with rect_.x 10 and key.x
    // 5, the parent gets 15 logical units in device pixels.
    out.x = system_.toDevice(rect_.x + key.x);
    out.y = system_.toDevice(rect_.y + key.y);
    out.state = x11StateFromModifiers(key.modifiers);
    out.keycode = key.nativeKey;
    out.same_screen = True;
    // With propagation off, the event reaches those clients that selected this key mask on the
    // parent itself, and does not travel up to its ancestors.
    XSendEvent(system_.display(), parent, False, press ? KeyPressMask : KeyReleaseMask, &event);
    system_.requestService();
}

void X11Window::setDropTypes(const std::vector<std::string>& types)
{
    dropTypes_ = types;
    // An empty list withdraws the window as a drop target.
    system_.dragAndDrop().setAware(*this, !types.empty());
}

void X11Window::answerDrag(std::uint32_t operation) { system_.dragAndDrop().answer(*this, operation); }

std::optional<std::vector<std::uint8_t>> X11Window::getDropData(const std::string& type)
{
    return system_.dragAndDrop().fetch(*this, type);
}

} // namespace Platform
