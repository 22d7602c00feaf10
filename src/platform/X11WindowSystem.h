#pragma once

// For the platform's X11 sources only (it includes Xlib): the X11 back end of the window-system
// interface. Everything else reaches it through `openX11WindowSystem` and the interface.
//
// The back end keeps a display connection of its own, served from the platform run loop: the loop
// watches the connection, and whatever reads events on the way (a round trip, a nested modal turn)
// leaves them in one queue that the next turn works through in order. Requests are flushed at the end
// of each turn, so a burst of drawing costs no round trip. Main thread only.

#include "platform/WindowSystem.h"

namespace Platform {
// Xlib's headers name their event codes Expose, FocusIn and FocusOut as macros, which would swallow
// ours; these are ours under names the macros leave alone.
constexpr WindowEvent::Type kExposeEvent = WindowEvent::Type::Expose;
constexpr WindowEvent::Type kFocusInEvent = WindowEvent::Type::FocusIn;
constexpr WindowEvent::Type kFocusOutEvent = WindowEvent::Type::FocusOut;
} // namespace Platform

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace Platform {

class X11Clipboard;
class X11SharedPixels;
class X11DragAndDrop;
class X11Window;

/// The atoms the back end speaks of, interned in one request.
struct X11Atoms {
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    Atom wmState = 0;
    Atom netWmPing = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Atom netWmState = 0;
    Atom netWmStateMaximizedVert = 0;
    Atom netWmStateMaximizedHorz = 0;
    Atom netWmStateFullscreen = 0;
    Atom netWmStateHidden = 0;
    Atom netWmWindowType = 0;
    Atom netWmWindowTypeNormal = 0;
    Atom netWmWindowTypeUtility = 0;
    Atom netWmWindowTypePopupMenu = 0;
    Atom netWmWindowOpacity = 0;
    Atom netFrameExtents = 0;
    Atom netRequestFrameExtents = 0;
    Atom netActiveWindow = 0;
    Atom netWorkarea = 0;
    Atom netCurrentDesktop = 0;
    Atom netSupportingWmCheck = 0;
    Atom motifWmHints = 0;
};

class X11WindowSystem final : public WindowSystem {
public:
    /// Null without a display or without a visual that shows our pixel words as they are.
    static std::unique_ptr<X11WindowSystem> open(RunLoop& loop);
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    // WindowSystem ------------------------------------------------------------------------------------
    bool isHeadless() const override { return false; }
    std::unique_ptr<NativeWindow> createWindow(const NativeWindow::Options& options) override;
    std::unique_ptr<GLSurface> createGLSurface(NativeWindow& parent, const WindowRect& rect) override;
    std::unique_ptr<GLSurface> createMultisampleGLSurface(NativeWindow& parent, const WindowRect& rect) override;
    FrameExtents getFrameExtents(NativeWindow::Kind kind) const override;
    std::vector<ScreenInfo> getScreens() const override;
    WindowPoint getPointerPosition() const override;
    NativeWindow* windowAt(WindowPoint point) const override;
    std::uint32_t getModifiers() const override;
    std::shared_ptr<CursorImage> createStandardCursor(StandardCursor shape) override;
    std::shared_ptr<CursorImage> createCursor(
        const std::uint32_t* argb, int width, int height, int hotX, int hotY) override;
    bool setClipboard(std::vector<ClipboardEntry> entries) override;
    std::optional<std::vector<std::uint8_t>> getClipboard(const std::string& type) override;
    std::uint32_t runDrag(NativeWindow& source, std::vector<ClipboardEntry> entries, std::uint32_t allowedOperations,
        const DragFeedback& feedback) override;
    bool answerModal(const ModalRequest&, ModalAnswer&) override { return false; }
    void processEvents(int timeoutMs) override;

    // For the back end's own classes -----------------------------------------------------------------
    Display* display() const { return display_; }
    Window root() const { return root_; }
    const XVisualInfo& visual() const { return visual_; }
    Colormap colormap() const { return colormap_; }
    const X11Atoms& atoms() const { return atoms_; }
    RunLoop& loop() const { return loop_; }
    /// Expires when the connection closes; cursors and surfaces that outlive us check it.
    std::weak_ptr<Display*> connectionToken() const { return connectionToken_; }

    /// Device pixels per logical unit, the same for every window (from the desktop's "Xft.dpi").
    float scale() const { return scale_; }
    int toDevice(int logical) const;
    int toLogical(int device) const;

    /// True once the server has gone; the windows are all gone with it.
    bool isConnectionLost() const { return connectionLost_; }
    /// Presents back buffers that live in shared memory; null when the server cannot.
    X11SharedPixels* sharedPixels() const { return sharedPixels_.get(); }

    /// True while a window manager that follows the desktop conventions runs.
    bool hasWindowManager() const;
    /// The server time of the latest event with one, for requests that need a real time.
    Time lastEventTime() const { return lastEventTime_; }

    /// Flushes our requests and works through events that a round trip read, at the next turn of the
    /// loop. Called after anything that may have read from the connection.
    void requestService() const;

    /// The arrow, shown where a window sets no cursor (an embedded window would show the host's).
    Cursor arrowCursor() const { return arrowCursor_; }

    /// A window of `kind` was told its decoration; later windows of the kind are expected to get the same.
    void noteFrameExtents(NativeWindow::Kind kind, const FrameExtents& extents);

    X11DragAndDrop& dragAndDrop() const { return *dragAndDrop_; }

    /// The window that the manager looks after for `window`: itself when it is a top-level, else the
    /// top-level that holds it (the host's, for an editor embedded there). `window` when that cannot be told.
    Window topLevelFor(Window window) const;

    X11Window* findWindow(Window id) const;
    /// A child window in another client's top-level hears when that top-level takes the keyboard or loses
    /// it (`HostFocusIn`, `HostFocusOut`): the keys typed there reach the child, though the focus is not its.
    void watchHostFocus(X11Window& child);
    void windowCreated(X11Window* window);
    void windowDestroyed(X11Window* window);

    /// A popup that took the keyboard hears of no focus change when the user clicks outside every
    /// window of ours (the bare screen, a window of another client that keeps its focus), so it watches
    /// presses through a pointer grab that leaves events over our own windows where they are. Started
    /// once no button is held, so that a press-drag-release from the window that opened the popup still
    /// ends where it began. One popup at a time.
    void watchOutsidePresses(X11Window& popup);
    void stopWatchingPresses(X11Window& popup);
    /// Another grab (a menu's) replaced the watch's.
    void forgetPressWatch() { pressWatch_ = pendingPressWatch_ = 0; }

    /// The server's grabs belong to our connection, not to a window, so the windows that asked for all
    /// input are kept in the order they asked: the latest has the grabs, and letting go hands them back to
    /// the one before (a menu opened from inside another menu's loop must not leave the first deaf).
    /// True when the server gave `window` the grabs; when it refuses them (another client holds the
    /// pointer or keyboard), they are asked for again at each turn until they are had.
    bool takeInput(X11Window& window);
    void returnInput(X11Window& window);
    /// The window that asked for all input last, or null.
    X11Window* inputHolder() const;
    /// A grab of our own on the pointer (a drag's) ended: the pointer goes back to the input's holder.
    void endPointerGrab();

private:
    X11WindowSystem(RunLoop& loop, Display* display);

    std::unique_ptr<GLSurface> makeGLSurface(NativeWindow& parent, const WindowRect& rect, bool multisample);
    void service();
    /// The server went away (it ended, or the connection broke): Xlib calls this instead of ending
    /// the process, and from then on nothing may talk to the display.
    static void connectionLost(Display* display, void* self);
    void dropConnection();
    void handle(const XEvent& event);
    /// Hands an event to the window it names, once `handle` has settled which one that is.
    void dispatch(const XEvent& event);
    void handleKey(X11Window& window, const XKeyEvent& key);
    void handleButton(X11Window& window, const XButtonEvent& button);
    void startPressWatch(X11Window& popup);
    bool grabFor(X11Window& window);
    /// Input that reached another of our windows goes to the holder instead, as the grab would have sent
    /// it: so it does while the server refuses the grab, and for input already read before it was taken.
    void routeToInputHolder(XEvent& event);
    /// The popup loses the keys: the watch ends and it hears a focus-out.
    void resignPopup(X11Window& popup);
    void handleConfigure(X11Window& window, const XConfigureEvent& configure);
    void deliver(Window id, const WindowEvent& event);
    /// A focus change on a top-level that holds children of ours; false for any other event.
    bool handleHostFocus(const XEvent& event);
    bool laterEventReplaces(const XEvent& event) const;
    WindowRect mergeExposes(const XEvent& first);

    RunLoop& loop_;
    Display* display_ = nullptr;
    int screen_ = 0;
    Window root_ = 0;
    XVisualInfo visual_{};
    Colormap colormap_ = 0;
    X11Atoms atoms_;
    float scale_ = 1.0f;
    std::shared_ptr<Display*> connectionToken_;
    std::uint64_t watcher_ = 0;
    mutable bool servicePosted_ = false;
    bool connectionLost_ = false;
    bool connectionDropped_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::map<Window, X11Window*> windows_;
    struct HostFocus {
        Window topLevel = 0;
        bool focused = false;
    };
    std::map<Window, HostFocus> hostFocus_; ///< by child window
    std::deque<XEvent> queue_;
    Time lastEventTime_ = CurrentTime;
    bool detectableRepeat_ = false;
    std::array<bool, 256> keysDown_{};
    std::array<std::uint16_t, 256> pressedCharacters_{};
    struct LastPress {
        Window window = 0;
        unsigned button = 0;
        int clickCount = 0;
        int x = 0;
        int y = 0;
        Time time = 0;
    } lastPress_;
    unsigned buttonsHeld_ = 0; ///< bit b - 1 for each of buttons 1 to 3 pressed in one of our windows
    std::vector<Window> inputHolders_; ///< the last one has, or wants, the server's grabs
    Window pressWatch_ = 0;
    Window pendingPressWatch_ = 0;
    Cursor arrowCursor_ = 0;
    FrameExtents titledExtents_;
    FrameExtents panelExtents_;
    std::unique_ptr<X11Clipboard> clipboard_;
    /// Null when the server cannot share memory with us.
    std::unique_ptr<X11SharedPixels> sharedPixels_;
    std::unique_ptr<X11DragAndDrop> dragAndDrop_;
};

/// The server's cursor behind a cursor that we made; 0 for any other.
Cursor x11CursorId(const std::shared_ptr<CursorImage>& cursor);

} // namespace Platform
