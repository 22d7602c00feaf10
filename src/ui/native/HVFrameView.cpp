/*
 * Stands between one native window and the frame shown in it: window events come in through
 * `handleEvent` and go on to the frame, the delegate or the host window, while marked areas are
 * gathered into one drawing pass per turn of the run loop. `getFrame` enters the UI code token
 * before it reads the frame, and the `HeldFrame` it returns leaves the token on destruction, so
 * code that touches the frame keeps one in scope. Callbacks can detach the delegate, hence the
 * repeated null tests. Views come from `create`, because event handling needs shared ownership.
 */
#include "ui/native/HVFrameView.h"

#include "base/CanvasUICodeToken.h"
#include "platform/RunLoop.h"
#include "ui/core/AccessibilityServerRoot.h"
#include "ui/core/Frame.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/Keyboard.h"
#include "ui/native/NativeCursors.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/accessibility/AccessibleBusBridge.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace UI::Native {

using Platform::WindowEvent;

namespace {

/// Live views by their native window, so that posted work and window-system look-ups can tell whether a
/// view still exists without touching it.
std::map<const Platform::NativeWindow*, HVFrameView*>& liveViews()
{
    static std::map<const Platform::NativeWindow*, HVFrameView*> views;
    return views;
}

/// The button number of the convention the flags follow: 0 left, 1 right, 2 middle.
int buttonNumber(std::uint8_t button)
{
    // The number is read as two bits by `flagsFor`: 1 sets the right flag, 2 the middle flag, and
    // 0, for the left or no button, sets neither.
    switch (button) {
    case WindowEvent::RightButton:
        return 1;
    case WindowEvent::MiddleButton:
        return 2;
    default:
        return 0;
    }
}

} // namespace

// ---- HeldFrame -----------------------------------------------------------------------------------

HeldFrame::HeldFrame(Frame* f, std::shared_ptr<CanvasUICodeToken> t)
    : frame(f)
    , token(std::move(t))
{
}

HeldFrame::~HeldFrame() { release(); }

// The moved-from object is left without a token, so `leave` runs once for each `enter`, however
// often the holder is passed on.
HeldFrame::HeldFrame(HeldFrame&& other) noexcept
    : frame(std::exchange(other.frame, nullptr))
    , token(std::move(other.token))
{
}

// May be called early and again by the destructor: the second call finds no token and does
// nothing. The frame pointer is cleared as well, since it must not be used once the token is left.
void HeldFrame::release()
{
    if (token)
        token->leave();
    token.reset();
    frame = nullptr;
}

// ---- HVFrameView ---------------------------------------------------------------------------------

std::shared_ptr<HVFrameView> HVFrameView::create(std::unique_ptr<Platform::NativeWindow> window)
{
    if (!window)
        return nullptr;
    std::shared_ptr<HVFrameView> view(new HVFrameView(std::move(window)));
    std::weak_ptr<HVFrameView> weak = view;
    // The handler can be set only now, when a shared pointer owns the view and a weak one can be
    // taken. A strong pointer would make a cycle, as the view owns the window and the window keeps
    // the handler.
    view->window_->setEventHandler([weak](const WindowEvent& event) {
        if (auto self = weak.lock())
            self->handleEvent(event);
    });
    return view;
}

HVFrameView::HVFrameView(std::unique_ptr<Platform::NativeWindow> window)
    : window_(std::move(window))
{
    liveViews()[window_.get()] = this;
}

// The body runs while `window_` and `delegate_` are still there. The view leaves the live list and
// the window loses its handler before the delegate hears of the end, so by then `fromNativeWindow`
// no longer finds this view.
HVFrameView::~HVFrameView()
{
    if (delegate_)
        AccessibleBusBridge::viewChanged(*this, false);
    liveViews().erase(window_.get());
    window_->setEventHandler({});
    forgetCursorView(this);
    if (delegate_)
        delegate_->hvFrameViewWillDeallocate(*this);
}

// The cast to `PixelSurface` comes before the one to `void*`, because a base class may sit at
// another address than the whole window. `fromNativeView` makes the same cast before comparing;
// change both or neither.
void* HVFrameView::getNativeView() const { return static_cast<Platform::PixelSurface*>(window_.get()); }

HVFrameView* HVFrameView::fromNativeView(const void* nativeView)
{
    // A linear search, since the map is keyed by the window's own address and not by the surface
    // address that callers hold. The pointer passed in is only compared, never followed, so one to
    // a window long gone just gives null.
    for (const auto& [window, view] : liveViews())
        if (static_cast<const void*>(static_cast<const Platform::PixelSurface*>(window)) == nativeView)
            return view;
    return nullptr;
}

HVFrameView* HVFrameView::fromNativeWindow(const Platform::NativeWindow* window)
{
    const auto found = liveViews().find(window);
    return found == liveViews().end() ? nullptr : found->second;
}

HeldFrame HVFrameView::getFrame() const
{
    if (!delegate_)
        return {};
    std::shared_ptr<CanvasUICodeToken> token = delegate_->getCodeToken();
    // Entering may wait for another thread, and the delegate may be detached meanwhile. So the
    // frame is fetched only after the token is held, and `delegate_` is tested again. The shared
    // pointer keeps the token alive even if the delegate goes first.
    if (token)
        token->enter();
    HeldFrame held(nullptr, std::move(token));
    held.frame = delegate_ ? delegate_->getFrame() : nullptr;
    return held;
}

void HVFrameView::setDelegate(HVFrameViewDelegate* delegate)
{
    if (delegate == delegate_)
        return;
    // The accessibility root is detached while the old delegate is still set, because `getFrame`
    // reaches the frame through it.
    if (!delegate && delegate_) {
        HeldFrame held = getFrame();
        if (held.frame && held.frame->hasAccessibilityRoot())
            held.frame->getAccessibilityRoot()->frameDetached();
    }
    // Replacing one delegate by another is neither opening nor closing, so the bridge hears only
    // of a change from none to some or back.
    const bool opened = delegate && !delegate_;
    const bool closed = !delegate && delegate_;
    delegate_ = delegate;
    if (opened || closed)
        AccessibleBusBridge::viewChanged(*this, opened);
}

void HVFrameView::setIsPopup(bool popup)
{
    // Held for its token alone: the flag is written under the UI lock, and the frame is not used.
    HeldFrame held = getFrame();
    popup_ = popup;
}

std::uint32_t HVFrameView::backgroundColor() const
{
    HeldFrame held = getFrame();
    if (!held.frame)
        return 0xFF000000u;
    const checked_value<std::uint32_t> colour = held.frame->getBackgroundColor();
    // The top byte is forced to opaque: 0x80123456 comes out as 0xFF123456. Without a frame the
    // result is opaque black.
    return 0xFF000000u | (colour.m_val & 0x00FFFFFFu);
}

Size HVFrameView::getSize() const
{
    const Platform::WindowRect rect = window_->getRect();
    return {rect.width, rect.height};
}

void HVFrameView::setNeedsDisplay(bool flag)
{
    {
        HeldFrame held = getFrame();
        if (flag && held.frame) {
            const Size size = getSize();
            // These edges stop at the last unit: a 400 by 300 view gives 0 to 399 and 0 to 299.
            // The inner block ends the hold on the token before the drawing pass is requested.
            held.frame->invalidate(Rect(0, size.width - 1, 0, size.height - 1), true);
        }
    }
    if (flag)
        setNeedsDisplayInRect(Rect(Point(), getSize()));
}

void HVFrameView::setNeedsDisplayInRect(const Rect& rect)
{
    if (rect.isEmpty())
        return;
    // The areas are merged into one rectangle even when a pass is already posted, and that pass
    // then draws them all.
    pendingRect_ = pendingRect_.isEmpty() ? rect : Rect::united(pendingRect_, rect);
    if (drawPending_)
        return;
    drawPending_ = true;
    // One drawing pass per turn of the loop, however many areas were marked; a view gone by then is skipped.
    std::weak_ptr<HVFrameView> weak = weak_from_this();
    Platform::RunLoop::shared().post([weak] {
        if (auto self = weak.lock())
            self->displayIfNeeded();
    });
}

void HVFrameView::displayIfNeeded()
{
    // The marks are made under the UI section by whichever thread runs UI code (a host may call in from
    // its own), so they are read under it too, as is everything the drawing touches.
    HeldFrame held = getFrame();
    if (!drawPending_)
        return;
    drawPending_ = false;
    // Flag and area are reset before drawing, so a mark made while painting posts a new pass and
    // is not lost. A hidden view drops its area here; `viewDidUnhide` marks the whole view again.
    const Rect dirty = std::exchange(pendingRect_, Rect());
    if (!hidden_ && window_->isVisible())
        drawRect(dirty);
}

void HVFrameView::drawRect(const Rect& dirty)
{
    // Called from `displayIfNeeded` the token is already held, so it is entered a second time on
    // the same thread; each holder leaves it once.
    HeldFrame held = getFrame();
    if (held.frame && held.frame->isPaintEnabled()) {
        // The frame presents what it paints through the native window; nothing is copied on the way.
        held.frame->paint(true);
        return;
    }
    // Reached without a frame or with painting switched off: the dirty part inside the view is
    // filled with the background colour.
    const Rect area = Rect::intersect(dirty, Rect(Point(), getSize()));
    if (area.isEmpty())
        return;
    // The buffer is in device pixels: at a scale of 2, a 100 by 50 area at the origin needs 200 by
    // 100 of them. The row length passed on equals the width, as the rows have no padding.
    const float scale = window_->getScaleFactor();
    const Rect device = Rect::scaled(area, scale);
    const std::vector<std::uint32_t> fill(
        static_cast<std::size_t>(device.width()) * device.height(), backgroundColor());
    window_->showPixels({fill.data(), device.width(), device.width(), device.height()}, 0, 0, device.width(),
        device.height(), device.left, device.top);
}

void HVFrameView::setFrameSize(double width, double height)
{
    double w = width;
    double h = height;
    {
        HeldFrame held = getFrame();
        HostWindowBase* host = delegate_ ? delegate_->getHostWindow() : nullptr;
        if (held.frame && host && host->getStyle().resizable) {
            // Single precision, as the limits are kept: a maximum wins over a minimum, and without a
            // maximum the size comes out in whole units.
            const float fw = static_cast<float>(width);
            const float fh = static_cast<float>(height);
            // Without limits a width of 300.7 stays 300.7 here and becomes 300 in the next step.
            // With a minimum of 400 and a maximum of 250, this step gives 400 and the next 250.
            // Heights follow the same steps.
            const float w1 = std::max(host->minWidth ? static_cast<float>(host->minWidth.m_val) : std::trunc(fw), fw);
            const float wFinal
                = std::min(host->maxWidth ? static_cast<float>(host->maxWidth.m_val) : std::trunc(w1), w1);
            const float h1 = std::max(host->minHeight ? static_cast<float>(host->minHeight.m_val) : std::trunc(fh), fh);
            const float hFinal
                = std::min(host->maxHeight ? static_cast<float>(host->maxHeight.m_val) : std::trunc(h1), h1);
            w = wFinal;
            h = hFinal;
        }
    }
    // A native window has whole units; a fractional size that reached this far is cut.
    Platform::WindowRect rect = window_->getRect();
    rect.width = static_cast<int>(w);
    rect.height = static_cast<int>(h);
    window_->setRect(rect);
    // Tested again after the window has changed size, and the token is held while the delegate
    // lays out for the new size.
    if (delegate_) {
        HeldFrame held = getFrame();
        delegate_->hvFrameViewDidResize(*this);
    }
}

void HVFrameView::setHidden(bool hidden)
{
    if (hidden == hidden_)
        return;
    // Stored before the window changes, so that a drawing pass started from here on sees the new
    // state.
    hidden_ = hidden;
    window_->setVisible(!hidden, false);
    if (!hidden_)
        viewDidUnhide();
}

void HVFrameView::viewDidUnhide() { setNeedsDisplayInRect(Rect(Point(), getSize())); }

std::uint32_t HVFrameView::flagsFor(std::uint32_t modifiers, std::uint8_t button)
{
    std::uint32_t flags = 0;
    const int number = buttonNumber(button);
    if (number & 1)
        flags |= kRightButtonFlag;
    if (number & 2)
        flags |= kMiddleButtonFlag;
    if (modifiers & Platform::ModifierControl)
        flags |= kControlFlag;
    if (modifiers & Platform::ModifierShift)
        flags |= kShiftFlag;
    if (modifiers & Platform::ModifierCommand)
        flags |= kCommandFlag;
    return flags;
}

void HVFrameView::handleEvent(const WindowEvent& event)
{
    // A handler may close the window and drop the last reference to this view; keep it for the call.
    const std::shared_ptr<HVFrameView> self = shared_from_this();
    switch (event.type) {
    case WindowEvent::Type::Expose:
        // The holder lives only as long as this `if`, so the token is free again before the area
        // is marked for drawing.
        if (HeldFrame held = getFrame(); held.frame)
            held.frame->invalidate(Rect(Point(event.x, event.y), Size(event.width, event.height)), false);
        setNeedsDisplayInRect(Rect(Point(event.x, event.y), Size(event.width, event.height)));
        break;
    case WindowEvent::Type::Geometry:
        if (delegate_) {
            HeldFrame held = getFrame();
            HostWindowBase* host = delegate_->getHostWindow();
            // A host that owns its window hears of both size and position, since the event does
            // not tell them apart here. Otherwise the view is embedded and only its size is
            // reported. The first callback may detach the delegate, so it is tested before the
            // second.
            if (host && host->ownsWindow()) {
                delegate_->windowDidResize();
                if (delegate_)
                    delegate_->windowDidMove();
            } else {
                delegate_->hvFrameViewDidResize(*this);
            }
        }
        break;
    case WindowEvent::Type::CloseRequest:
        // The delegate may refuse the close, and it may also detach itself while being asked, so
        // it is tested once more before the final call.
        if (delegate_ && delegate_->windowShouldClose() && delegate_)
            delegate_->windowWillClose();
        break;
    case WindowEvent::Type::FocusIn:
        if (delegate_)
            delegate_->windowDidBecomeKey();
        ownsKeyboard_ = true;
        AccessibleBusBridge::viewActivated(*this, true);
        break;
    case WindowEvent::Type::FocusOut:
        if (delegate_)
            delegate_->windowDidResignKey();
        ownsKeyboard_ = false;
        // Losing our own focus does not end the active state while the host's window still has the
        // keyboard and passes its keys to us.
        AccessibleBusBridge::viewActivated(*this, hostHasKeyboard_);
        break;
    case WindowEvent::Type::HostFocusIn:
    case WindowEvent::Type::HostFocusOut:
        // The keys typed into the host's window come to us: to a screen reader we are its active frame.
        hostHasKeyboard_ = event.type == WindowEvent::Type::HostFocusIn;
        AccessibleBusBridge::viewActivated(*this, ownsKeyboard_ || hostHasKeyboard_);
        break;
    case WindowEvent::Type::Enter:
        noteCursorView(this);
        mouseEntered();
        break;
    case WindowEvent::Type::Leave:
        mouseExited();
        break;
    case WindowEvent::Type::ButtonDown:
        // Noted before the event is sent on, so code that asks for the current modifiers during
        // the dispatch gets those of this event. A middle press stops after these notes, as only
        // left and right are dispatched.
        noteCurrentEventModifiers(event.modifiers);
        noteCursorView(this);
        if (event.button == WindowEvent::LeftButton)
            mouseDown(event);
        else if (event.button == WindowEvent::RightButton)
            rightMouseDown(event);
        break;
    case WindowEvent::Type::ButtonUp:
        noteCurrentEventModifiers(event.modifiers);
        if (event.button == WindowEvent::LeftButton)
            mouseUp(event);
        else if (event.button == WindowEvent::RightButton)
            rightMouseUp(event);
        break;
    case WindowEvent::Type::Motion:
        noteCurrentEventModifiers(event.modifiers);
        noteCursorView(this);
        mouseMoved(event);
        // The pointer's shape follows every move, as cursor updates do on systems that send them apart.
        cursorUpdate(event);
        break;
    case WindowEvent::Type::Wheel:
        noteCurrentEventModifiers(event.modifiers);
        scrollWheel(event);
        break;
    case WindowEvent::Type::KeyDown:
    case WindowEvent::Type::KeyUp:
        // A listening screen reader hears each key first, and may keep it for itself.
        if (!AccessibleBusBridge::holdKey(*this, event))
            handleKey(event);
        break;
    case WindowEvent::Type::ParentDestroyed:
        windowGone();
        break;
    case WindowEvent::Type::ScaleChanged:
        backingPropertiesChanged();
        break;
    case WindowEvent::Type::DragEnter:
    case WindowEvent::Type::DragMotion:
    case WindowEvent::Type::DragLeave:
    case WindowEvent::Type::Drop:
        dragEvent(event);
        break;
    default:
        break;
    }
}

void HVFrameView::handleKey(const WindowEvent& event)
{
    noteCurrentEventModifiers(event.modifiers);
    // The delegate has the first say: if it takes the key, neither the key handlers nor the frame
    // see it. Otherwise the state passed on is 0 for down and 1 for up.
    if (delegate_ && delegate_->forwardKeyEvent(event))
        return;
    keyEvent(event, event.type == WindowEvent::Type::KeyDown ? 0 : 1);
}

void HVFrameView::dispatchMouse(int kind, const WindowEvent& event, std::uint32_t flags, int wheel)
{
    HeldFrame held = getFrame();
    // The position is converted to canvas coordinates here, for all mouse kinds alike. `wheel` is
    // 0 except for wheel events.
    if (held.frame)
        held.frame->dispatchMouseEvent(kind, canvasPointForMouseEvent(event), flags, wheel);
}

void HVFrameView::mouseDown(const WindowEvent& event)
{
    // The parity of the click count decides: a third click is a press again, a fourth a double click.
    const bool even = event.clickCount > 0 && event.clickCount % 2 == 0;
    int kind = even ? Frame::LeftDoubleClick : Frame::LeftDown;
    std::uint32_t flags = flagsFor(event.modifiers, event.button);
    // A Control-click is turned into a right click: with a click count of 2 it is sent as a right
    // double click. The choice is remembered for `mouseUp`, because Control may be up by then, and
    // each left press sets it anew.
    if (event.modifiers & Platform::ModifierControl) {
        convertCtrlClick_ = true;
        flags = (flags & kControlClickKeptFlags) | kRightButtonFlag;
        kind = kind == Frame::LeftDoubleClick ? Frame::RightDoubleClick : Frame::RightDown;
    } else {
        convertCtrlClick_ = false;
    }
    heldButton_ = event.button;
    dispatchMouse(kind, event, flags, 0);
}

void HVFrameView::mouseUp(const WindowEvent& event)
{
    int kind = Frame::LeftUp;
    std::uint32_t flags = flagsFor(event.modifiers, event.button);
    if (convertCtrlClick_) {
        // The release of a Control-click is a right release, also when Control went up first.
        flags = (flags & kControlClickKeptFlags) | kRightButtonFlag;
        kind = Frame::RightUp;
        convertCtrlClick_ = false;
    }
    // Cleared before the dispatch, so a move handled from inside the release no longer counts as a
    // drag.
    heldButton_ = WindowEvent::NoButton;
    dispatchMouse(kind, event, flags, 0);
}

void HVFrameView::rightMouseDown(const WindowEvent& event)
{
    const bool even = event.clickCount > 0 && event.clickCount % 2 == 0;
    heldButton_ = event.button;
    dispatchMouse(even ? Frame::RightDoubleClick : Frame::RightDown, event, flagsFor(event.modifiers, event.button), 0);
}

void HVFrameView::rightMouseUp(const WindowEvent& event)
{
    heldButton_ = WindowEvent::NoButton;
    dispatchMouse(Frame::RightUp, event, flagsFor(event.modifiers, event.button), 0);
}

void HVFrameView::mouseMoved(const WindowEvent& event)
{
    // A drag with the right button carries its bit; a left drag or a plain move carries none.
    const std::uint8_t button
        = heldButton_ == WindowEvent::RightButton ? heldButton_ : static_cast<std::uint8_t>(WindowEvent::NoButton);
    dispatchMouse(Frame::MouseMove, event, flagsFor(event.modifiers, button), 0);
}

void HVFrameView::cursorUpdate(const WindowEvent& event)
{
    dispatchMouse(Frame::CursorUpdate, event, flagsFor(event.modifiers, WindowEvent::NoButton), 0);
}

void HVFrameView::scrollWheel(const WindowEvent& event)
{
    dispatchMouse(Frame::MouseWheel, event, flagsFor(event.modifiers, WindowEvent::NoButton), event.wheelDelta);
}

void HVFrameView::mouseEntered()
{
    // Repeated enters are swallowed, and `mouseExited` does the same for leaves, so the frame sees
    // the two strictly in turn. The state changes before the frame is called.
    if (isMouseInside())
        return;
    mouseInside_ = checked_value<bool>(true);
    HeldFrame held = getFrame();
    if (held.frame)
        held.frame->mouseEntered();
}

void HVFrameView::mouseExited()
{
    if (!isMouseInside())
        return;
    mouseInside_ = checked_value<bool>(false);
    HeldFrame held = getFrame();
    if (held.frame)
        held.frame->mouseExited();
}

void HVFrameView::keyEvent(const WindowEvent& event, int keyState)
{
    const unsigned virtualKey = Keyboard::characterToVirtualKey(event.character);
    // Only the low byte of the virtual key is passed as the character; the full value goes along
    // beside it.
    const char character = static_cast<char>(virtualKey & 0xFFu);
    const bool repeat = event.repeat;
    const std::uint32_t flags = flagsFor(event.modifiers, WindowEvent::NoButton);
    bool handled = false;
    bool result = false;
    {
        HeldFrame held = getFrame();
        HostWindowBase* host = delegate_ ? delegate_->getHostWindow() : nullptr;
        // The order is the host's first handler, the frame, then the host's second handler. Either
        // a true result or `handled` stops the chain, but only the result decides whether the key
        // goes on to the parent window.
        if (host && host->preKeyHandler)
            result = host->preKeyHandler->handleKeyboardMessage(
                0, keyState, virtualKey, character, flags, repeat, &handled);
        if (held.frame && !result && !handled)
            result = held.frame->dispatchKeyEvent(keyState, virtualKey, character, flags, repeat);
        if (host && host->postKeyHandler && !result && !handled)
            result = host->postKeyHandler->handleKeyboardMessage(
                1, keyState, virtualKey, character, flags, repeat, &handled);
    }
    // The token is left first: the host handles its own shortcuts without our lock.
    if (!result)
        window_->forwardKeyToParent(event);
}

void HVFrameView::customEvent(unsigned long eventId, void* data, unsigned long* result)
{
    HeldFrame held = getFrame();
    HostWindowBase* host = delegate_ ? delegate_->getHostWindow() : nullptr;
    if (!host)
        return;
    const auto dataWord = reinterpret_cast<unsigned long>(data);
    unsigned long answer = 0;
    // The handler wins over the plain callback when both are set. With neither, or without a host
    // window, `result` is left as the caller had it, so the caller should give it a value first.
    if (host->getCustomEventHandler())
        answer = host->getCustomEventHandler()(eventId, dataWord);
    else if (host->getCustomEventCallback())
        answer = host->getCustomEventCallback()(host->getCustomEventUserData(), eventId, dataWord);
    else
        return;
    if (result)
        *result = answer;
}

void HVFrameView::backingPropertiesChanged()
{
    // A move to a screen of another scale repaints everything at the new scale. The view hears this from
    // its own window, so nothing outlives it.
    HeldFrame held = getFrame();
    if (!held.frame)
        return;
    const Size size = held.frame->getSize();
    held.frame->invalidate(Rect(0, size.width - 1, 0, size.height - 1), true);
}

void HVFrameView::windowGone()
{
    // The native parent is gone while this object still lives, so the delegate is told through the
    // same call that the destructor makes.
    if (delegate_)
        delegate_->hvFrameViewWillDeallocate(*this);
}

} // namespace UI::Native
