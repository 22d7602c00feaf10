#pragma once

#include "base/CheckedValue.h"
#include "platform/WindowSystem.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {
class CanvasUICodeToken;
class Frame;
} // namespace UI

namespace UI::Native {

class AccessibleNode;
class HVFrameView;
class HostWindowBase;

/// How a frame view finds its frame, host window and UI code token, and hears about the window it lives
/// in. A host window gives its view one delegate: `HVWindowDelegate` for a window of its own,
/// `HVFrameDelegate` for a view embedded in the host's window. Main thread.
class HVFrameViewDelegate {
public:
    virtual ~HVFrameViewDelegate() = default;

    /// The view's native window went away underneath it (the host destroyed its parent).
    virtual void hvFrameViewWillDeallocate(HVFrameView& view) = 0;
    /// After every size change of the view.
    virtual void hvFrameViewDidResize(HVFrameView& view) = 0;
    virtual Frame* getFrame() = 0;
    virtual HostWindowBase* getHostWindow() = 0;
    virtual std::shared_ptr<CanvasUICodeToken> getCodeToken() = 0;

    // What the window itself reports; only a window of our own has these.
    /// The user asked to close: true lets the close go ahead (then `windowWillClose` follows).
    virtual bool windowShouldClose() { return false; }
    virtual void windowWillClose() { }
    virtual void windowDidResize() { }
    virtual void windowDidMove() { }
    virtual void windowDidBecomeKey() { }
    virtual void windowDidResignKey() { }
    /// First look at a key: true when it was handed to another window.
    virtual bool forwardKeyEvent(const Platform::WindowEvent& key) { return false; }
};

/// The frame and the UI code token for one entry from the window system: made with the token entered,
/// it leaves the token however the scope ends. Empty (no frame, no token) without a delegate.
class HeldFrame {
public:
    HeldFrame() = default;
    HeldFrame(Frame* frame, std::shared_ptr<CanvasUICodeToken> token);
    ~HeldFrame();
    HeldFrame(HeldFrame&& other) noexcept;
    HeldFrame& operator=(HeldFrame&&) = delete;
    HeldFrame(const HeldFrame&) = delete;

    Frame* frame = nullptr;
    std::shared_ptr<CanvasUICodeToken> token;

    /// Leaves the token now, before the scope ends.
    void release();
};

/// The view that shows one frame in a native window and turns the window's events into the frame's mouse,
/// key and custom-event dispatch. It owns the native window: a window of its own, or a child embedded in
/// the host's window. The frame paints into its back buffer and presents through the native window (the
/// native view handed to the frame is the window as a `Platform::PixelSurface`). Every entry runs with
/// the canvas's UI code token held. Main thread; reached from other threads only through posted events.
class HVFrameView : public std::enable_shared_from_this<HVFrameView> {
public:
    /// Mouse kinds and flags of the frame's dispatch.
    static constexpr std::uint32_t kMiddleButtonFlag = 0x02;
    static constexpr std::uint32_t kRightButtonFlag = 0x04;
    static constexpr std::uint32_t kControlFlag = 0x08;
    static constexpr std::uint32_t kShiftFlag = 0x10;
    static constexpr std::uint32_t kCommandFlag = 0x20;
    /// What a converted Control-click keeps of the event's flags before it becomes a right click.
    static constexpr std::uint32_t kControlClickKeptFlags = 0x3A;

    static std::shared_ptr<HVFrameView> create(std::unique_ptr<Platform::NativeWindow> window);
    ~HVFrameView();
    HVFrameView(const HVFrameView&) = delete;
    HVFrameView& operator=(const HVFrameView&) = delete;

    /// The view as the window tree knows it (`HostWindow::getNativeView`).
    void* getNativeView() const;
    Platform::NativeWindow* getNativeWindow() const { return window_.get(); }
    /// The live view behind a native view or window; null when it has gone.
    static HVFrameView* fromNativeView(const void* nativeView);
    static HVFrameView* fromNativeWindow(const Platform::NativeWindow* window);

    HVFrameViewDelegate* getDelegate() const { return delegate_; }
    /// A view losing its delegate drops the accessibility tree of its frame.
    void setDelegate(HVFrameViewDelegate* delegate);
    HeldFrame getFrame() const;

    bool isPopup() const { return popup_; }
    void setPopup(bool popup) { popup_ = popup; }
    void setIsPopup(bool popup);

    /// The frame's background colour, opaque; black without a frame.
    std::uint32_t backgroundColor() const;
    /// Marks the whole view dirty in the frame when `flag` is set, and asks for a redraw.
    void setNeedsDisplay(bool flag);
    /// Asks for `rect` (view coordinates) to be drawn on a later turn of the run loop; requests merge. Inside
    /// the UI code token (or holding the section it takes), from any thread.
    void setNeedsDisplayInRect(const Rect& rect);
    /// Draws now what waits to be drawn, inside the UI code token. Main thread.
    void displayIfNeeded();
    /// Paints the frame's dirty rectangles and shows them; without a painting frame, fills `dirty` with the
    /// background colour.
    void drawRect(const Rect& dirty);
    /// Resizes the view, within the host window's content limits when it is resizable.
    void setFrameSize(double width, double height);
    Size getSize() const;
    void setHidden(bool hidden);
    bool isHidden() const { return hidden_; }
    void viewDidUnhide();

    /// True until the pointer has been seen leaving.
    bool isMouseInside() const { return !mouseInside_.m_bValid || mouseInside_.m_val; }

    /// The point of a pointer event, in the view.
    static Point canvasPointForMouseEvent(const Platform::WindowEvent& event) { return {event.x, event.y}; }
    /// Event flags of the frame's dispatch from an event's modifiers; `button` adds its button bits.
    static std::uint32_t flagsFor(std::uint32_t modifiers, std::uint8_t button);

    /// Everything the native window reports comes through here.
    void handleEvent(const Platform::WindowEvent& event);
    /// A key, as `handleEvent` hands it on once a screen reader has let it through.
    void handleKey(const Platform::WindowEvent& event);
    /// Hands (id, data) to the host window's custom-event handler, else its callback; writes the answer to
    /// `result` when given and a handler ran.
    void customEvent(unsigned long eventId, void* data, unsigned long* result);

    // ---- accessibility: the view stands for its frame before a client (HVFrameViewAccessibility.cpp)
    /// The unignored nodes of the frame's top-level windows, in the frame's order; none without a frame.
    std::vector<AccessibleNode*> accessibilityChildren() const;
    /// The node under a screen point; null when it is the view itself.
    AccessibleNode* accessibilityHitTest(Point screenPoint) const;
    /// The node of the frame's focus window; null when nothing is focused or represented.
    AccessibleNode* accessibilityFocusedElement() const;

private:
    explicit HVFrameView(std::unique_ptr<Platform::NativeWindow> window);
    void mouseDown(const Platform::WindowEvent& event);
    void mouseUp(const Platform::WindowEvent& event);
    void rightMouseDown(const Platform::WindowEvent& event);
    void rightMouseUp(const Platform::WindowEvent& event);
    void mouseMoved(const Platform::WindowEvent& event);
    void scrollWheel(const Platform::WindowEvent& event);
    void cursorUpdate(const Platform::WindowEvent& event);
    void mouseEntered();
    void mouseExited();
    void keyEvent(const Platform::WindowEvent& event, int keyState);
    /// A drag over the view, its leaving, or its drop (HVFrameViewDrag.cpp).
    void dragEvent(const Platform::WindowEvent& event);
    void dispatchMouse(int kind, const Platform::WindowEvent& event, std::uint32_t flags, int wheel);
    void backingPropertiesChanged();
    void windowGone();

    std::unique_ptr<Platform::NativeWindow> window_;
    bool popup_ = false;
    HVFrameViewDelegate* delegate_ = nullptr;
    checked_value<bool> mouseInside_;
    bool convertCtrlClick_ = false;
    std::uint8_t heldButton_ = Platform::WindowEvent::NoButton;
    bool hidden_ = false;
    bool ownsKeyboard_ = false; ///< our own window has the keyboard
    bool hostHasKeyboard_ = false; ///< the host's top-level we live in has it
    bool drawPending_ = false;
    Rect pendingRect_;
};

} // namespace UI::Native
