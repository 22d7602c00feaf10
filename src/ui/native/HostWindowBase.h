#pragma once

#include "base/CheckedValue.h"
#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/HostWindow.h"
#include "ui/draw/Geometry.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/KeyboardMessageHandler.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace UI {
class Canvas;
class CanvasUICodeToken;
class DrawContext;
class Frame;
class SimpleTimer;
} // namespace UI

/// A drag of typed data (ui/draw/DragSource.h).
class DragSource;

namespace UI::Native {

class DIBSection;

/// The native home of one window tree, as far as it needs no window system: it owns the frame, the draw
/// context and the timer that drives the canvas, keeps the rectangles, style, size limits, flags, signals
/// and callbacks, opens with saved geometry and saves it again when the window goes. The window-system
/// side (`SystemHostWindow`) makes the view and implements the abstract operations. Its object name
/// keys its settings. Main thread, inside the canvas's UI code token.
class HostWindowBase : public Object, public HostWindow {
public:
    using TimerCallback = void (*)(void*);
    using CustomEventHandler = std::function<unsigned long(unsigned long eventId, unsigned long data)>;
    using CustomEventCallback = unsigned long (*)(void* userData, unsigned long eventId, unsigned long data);

    static inline const String kGeometryGroup{"HostWindowGeometry"};
    static inline const String kGeometryValue{"Geometry"};
    static inline const String kMaximizedValue{"Maximized"};
    static inline const String kFullScreenValue{"FullScreen"};

    /// Takes over `frame`, or makes one named "<name> Frame". Without settings, the application canvas's
    /// are used when a standalone application registered one.
    HostWindowBase(Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings);
    /// Does not save the geometry: `destroy` must have run.
    ~HostWindowBase() override;

    // ---- the window tree's interface (HostWindow) -----------------------------------------------
    Frame* getFrame() const override { return frame_.get(); }
    void* getNativeView() const override { return view_; }
    bool isShowing() const override { return shown_; }
    float getBackingScaleFactor() const override { return static_cast<float>(backingScaleFactor()); }
    /// The view under the pointer is this window's.
    bool isMouseInside() const override;
    void update() override { }
    void invalidateRect(const Rect&) override { }
    void registerDragTypes(const std::set<String>& typeNames) override { setDragTypes(typeNames); }
    bool isKeyWindow() const override;
    void bringToFront() override { bringToFront(true, true); }
    Point mousePositionInView() const override;
    Point viewOriginOnScreen() const override;
    /// The options are the eleven style bytes; the popup is not shown and not fitted to the screen.
    void createPopup(HostWindow* owner, const String& name, const Rect& rect, const PopupOptions& options) override;
    void setAccessible(bool accessible) override { accessible_ = accessible; }

    // ---- operations of every host window -------------------------------------------------------
    /// Closes the native window (when owned) and forgets the view; the object stays.
    virtual void close() = 0;
    virtual double backingScaleFactor() const = 0;
    /// Closes on a later turn of the run loop, once.
    virtual void closeLater() = 0;
    virtual void viewAttached() { }
    virtual String getTitle() const = 0;
    virtual void setTitle(const String& title, bool documentEdited) = 0;
    virtual void setRepresentedFile(const String& path) { }
    /// Keeps this window above the parent view's window.
    virtual void setParentWindow(void* parentView) { }
    virtual void setResizable(bool resizable, bool force) = 0;
    /// Sets the smallest content size and, on a window that is already open, tells the window manager:
    /// writing `minWidth` and `minHeight` alone only counts for the next opening.
    void setMinimumContentSize(int width, int height);
    virtual void orderFront() = 0;
    /// True while another of our windows lies over part of this one on screen.
    virtual bool isCovered() const { return false; }
    /// Of the window's monitor; unset when unknown.
    virtual checked_value<float> refreshRate() const = 0;
    /// Moves and sizes the own window (its outer rectangle on the screen).
    void setFrameRect(int left, int top, int width, int height) override = 0;
    virtual Rect getFrameRect() const = 0;
    Rect getStoredFrameRect() const { return rect_; }
    virtual Point getTopLeft() const = 0;
    virtual Point getPosition() const = 0;
    virtual bool isZoomed() const { return zoomed_; }
    virtual void setZoomed(bool zoomed) = 0;
    virtual void miniaturize() = 0;
    virtual void deminiaturize() = 0;
    virtual void toggleFullScreen() { }
    virtual bool isFullScreen() const { return false; }
    void show(bool activate) override = 0;
    void hide() override = 0;
    virtual void bringToFront(bool showFirst, bool makeKey) = 0;
    virtual void sendToBack(bool showFirst, bool makeKey) = 0;
    virtual bool isMain() const = 0;
    virtual void setCustomEventHandler(CustomEventHandler handler, std::vector<unsigned> eventIds);
    virtual void setCustomEventCallback(CustomEventCallback callback, void* userData, std::vector<unsigned> eventIds);
    virtual void acceptFileDrops() { acceptsFileDrops_ = true; }
    /// Drags the file out with `image` (may be null) under the pointer, `offset` being the pointer's place
    /// in it from its top-left corner; `dragStart` is the screen point the drag began at.
    virtual void dragFile(const String& path, Point dragStart, const DIBSection* image, Point offset) { }
    virtual void setDragTypes(const std::set<String>& typeNames) { }
    virtual void startDrag(::DragSource& source) { }
    virtual bool isAccessible() const { return accessible_; }
    virtual bool reservedFlag() const { return false; }
    /// Makes the native window or the view embedded in `parentView`, and the draw context.
    virtual void create(void* ownerView, void* parentView, const String& title) = 0;
    /// Saves the geometry, then takes the native side down.
    virtual void destroy(bool closeWindow) = 0;
    /// Reads the rectangle back from the native side after the user moved or sized it.
    virtual void updateGeometry() = 0;
    /// Computes the content rectangle and gives the frame and the native window its size.
    virtual void applyContentSize() = 0;
    virtual void destroyHook() { }

    // ---- the shared part -----------------------------------------------------------------------
    /// Deletes the current frame and takes `frame` (null allowed).
    void setFrame(Frame* frame);
    /// Made on first request; null without a frame.
    Menu* getMenu();
    /// Opens with the geometry saved under the window's name: `rect` is the outer rectangle wanted.
    /// Does nothing without a frame or settings, or when already open.
    void open(void* ownerView, void* parentView, const String& title, const Rect& rect, bool defaultZoomed,
        bool showNow, const HostWindowStyle& style, bool positionOnly, bool constrainToScreen);
    /// Opens at `rect` without reading or writing settings (popups, tool tips, the embedded editor).
    void createPopup(void* ownerView, void* parentView, const String& title, const Rect& rect, bool zoomed,
        bool showNow, const HostWindowStyle& style, bool constrainToScreen);
    /// Grows or shrinks the content to the size limits, keeping the top-left corner.
    void applyMinimumSize();
    /// Starts the timer with the first interval given; later calls do not change a running timer.
    void setTimerInterval(unsigned milliseconds);
    void startTimer();
    /// One tick: the owner's callback, then the canvas, unless a tick is still running.
    void onTimer();
    void setHostFlags(unsigned flags, bool) { hostFlags_ = flags; }
    unsigned getHostFlags() const { return hostFlags_; }
    void setKeyForwardView(void* view, bool) { keyForwardView_ = view; }
    void* getKeyForwardView() const { return keyForwardView_; }
    /// The first step of `destroy`.
    void saveGeometry();

    /// "HostWindowGeometry/<name>.<value>".
    String settingsKey(const String& valueName) const;

    Canvas* getCanvas() const { return canvas_; }
    Util::ConfigFile* getSettings() const { return settings_; }
    const std::shared_ptr<CanvasUICodeToken>& getCodeToken() const { return codeToken_; }
    DrawContext* getDrawContext() const { return drawContext_.get(); }
    const HostWindowStyle& getStyle() const { return style_; }
    Rect getContentRect() const { return contentRect_; }
    bool ownsWindow() const { return ownsWindow_; }
    bool isOpened() const { return opened_; }
    bool isTimerRunning() const { return timer_ != nullptr; }
    checked_value<unsigned> getTimerInterval() const { return timerInterval_; }

    // Signals, raised by the window-system side.
    Signal<> fullScreenChanged;
    Signal<HostWindow*> goingAway;
    Signal<> closeRequested;
    Signal<HostWindow*> closing;
    Signal<> spareSignal1;
    Signal<> spareSignal2;
    Signal<> spareSignal3;
    Signal<> spareSignal4;
    Signal<> becameKey;
    Signal<> resignedKey;
    Signal<> moved;
    Signal<const std::vector<String>&> filesDropped;
    Signal<const Point&> filesDraggedOver;
    Signal<> fileDragLeft;

    // Set directly by owners and the window-system side.
    bool closeVetoed = false;
    bool isClosing = false;
    bool refuseClose = false;
    checked_value<int> minWidth;
    checked_value<int> minHeight;
    checked_value<int> maxWidth;
    checked_value<int> maxHeight;
    TimerCallback timerCallback = nullptr;
    void* timerCallbackData = nullptr;
    KeyboardMessageHandler* preKeyHandler = nullptr;
    KeyboardMessageHandler* postKeyHandler = nullptr;

    // Read by the frame view when a custom event arrives.
    const CustomEventHandler& getCustomEventHandler() const { return customEventHandler_; }
    CustomEventCallback getCustomEventCallback() const { return customEventCallback_; }
    void* getCustomEventUserData() const { return customEventUserData_; }

protected:
    /// Limits applied to a content rectangle; true when it changed.
    bool applyLimits(Rect& content) const;
    bool anyLimit() const;

    bool acceptsFileDrops_ = false;
    Canvas* canvas_ = nullptr;
    Util::ConfigFile* settings_ = nullptr;
    std::shared_ptr<CanvasUICodeToken> codeToken_;
    bool ownsWindow_ = false;
    void* view_ = nullptr;
    std::unique_ptr<DrawContext> drawContext_;
    std::unique_ptr<Frame> frame_;
    Menu* menu_ = nullptr; ///< made and deleted through the platform support
    bool shown_ = false;
    bool zoomed_ = false;
    bool opened_ = false;
    HostWindowStyle style_;
    Rect rect_;
    Rect contentRect_;
    bool accessible_ = true;
    std::unique_ptr<SimpleTimer> timer_;
    bool inTimerCallback_ = false;
    checked_value<unsigned> timerInterval_;
    unsigned hostFlags_ = 0;
    void* keyForwardView_ = nullptr;
    CustomEventHandler customEventHandler_;
    CustomEventCallback customEventCallback_ = nullptr;
    void* customEventUserData_ = nullptr;
    std::vector<unsigned> customEventIds_;
    String title_;

private:
    bool applyingMinimumSize_ = false;
};

} // namespace UI::Native
