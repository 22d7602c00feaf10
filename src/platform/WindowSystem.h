#pragma once

// The one interface through which the editor reaches a window system. Two back ends implement it: X11
// (X11WindowSystem.cpp) and a headless one (HeadlessWindowSystem.h) that keeps windows and pixels in
// memory, takes injected events and answers modal questions from a script.
//
// Coordinates are those of the screen: origin at the top-left corner of the primary monitor, y growing
// downwards, in logical units (one unit is one device pixel at scale 1). A window's rectangle is always
// its content; the decoration that a window manager adds is reported separately as frame extents.
//
// Everything here runs on the main thread (the owner of the platform run loop), which also delivers the
// events. The display connection is served from that run loop, and modal code runs nested turns of it
// through `WindowSystem::processEvents`; there is no thread of the window system's own.

#include "platform/PixelSurface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class RunLoop;

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    /// The same place with a negative width or height made 0: what a window can be given.
    WindowRect withoutNegativeSize() const { return {x, y, width < 0 ? 0 : width, height < 0 ? 0 : height}; }
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct WindowPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

/// How much a window manager's decoration adds on each side of a window's content.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

/// Modifier keys as the editor names them. The back ends map the physical keys: Ctrl is Command (the
/// shortcut and fine-adjust key), Alt is Option and Super is Control, so that Ctrl-click stays a plain
/// click and fine dragging keeps working.
enum ModifierBits : std::uint32_t {
    ModifierShift = 1u << 0,
    ModifierControl = 1u << 1,
    ModifierOption = 1u << 2,
    ModifierCommand = 1u << 3,
    ModifierCapsLock = 1u << 4,
};

/// Characters that keys carry when no modifier applies. Printable keys carry their character (letters in
/// lower case); the others carry these codes, shared with the keyboard tables above this layer.
namespace KeyCharacter {
constexpr std::uint16_t Enter = 3; ///< the keypad's Enter, not Return
constexpr std::uint16_t Tab = 9;
constexpr std::uint16_t Return = 13;
constexpr std::uint16_t Escape = 27;
constexpr std::uint16_t BackTab = 25;
constexpr std::uint16_t Backspace = 127;
constexpr std::uint16_t Up = 0xF700;
constexpr std::uint16_t Down = 0xF701;
constexpr std::uint16_t Left = 0xF702;
constexpr std::uint16_t Right = 0xF703;
constexpr std::uint16_t F1 = 0xF704; ///< F1 to F24 follow one another
constexpr std::uint16_t Delete = 0xF728;
constexpr std::uint16_t Home = 0xF729;
constexpr std::uint16_t End = 0xF72B;
constexpr std::uint16_t PageUp = 0xF72C;
constexpr std::uint16_t PageDown = 0xF72D;
constexpr std::uint16_t Insert = 0xF746;
} // namespace KeyCharacter

/// One thing that happened to a window.
struct WindowEvent {
    enum class Type : std::uint8_t {
        Expose, ///< (x, y, width, height) must be shown again
        Geometry, ///< the content rectangle is now (x, y, width, height), in screen or parent coordinates
        CloseRequest, ///< the user asked to close the window
        FocusIn, ///< the window took the keyboard
        FocusOut,
        Enter, ///< the pointer came in, at (x, y)
        Leave,
        ButtonDown, ///< `button` went down at (x, y); `clickCount` counts quick repeated clicks from 1
        ButtonUp,
        Motion, ///< the pointer moved to (x, y); consecutive moves are merged
        Wheel, ///< `wheelDelta` of ±120 a notch; positive away from the user or to the right
        KeyDown, ///< `character`, `text`, `repeat`
        KeyUp,
        ParentDestroyed, ///< the window that an embedded window lived in is gone; so is the embedded window
        ScaleChanged, ///< the window's scale factor changed
        DragEnter, ///< a drag offering `dragTypes` with `dragOperations` came in at (x, y)
        DragMotion, ///< it moved to (x, y); answer with `NativeWindow::answerDrag`
        DragLeave,
        Drop, ///< it was dropped at (x, y); fetch the data with `NativeWindow::getDropData`
        HostFocusIn, ///< a child window's top-level (the host's window) took the keyboard
        HostFocusOut, ///< ... or the keyboard left it
    };
    enum Button : std::uint8_t { NoButton = 0, LeftButton = 1, MiddleButton = 2, RightButton = 3 };

    Type type = Type::Expose;
    int x = 0; ///< window coordinates for pointer events
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint8_t button = NoButton;
    int clickCount = 0;
    int wheelDelta = 0;
    bool horizontal = false; ///< a sideways wheel
    std::uint32_t modifiers = 0; ///< `ModifierBits` held when the event happened
    std::uint16_t character = 0; ///< the key's character ignoring modifiers (see `KeyCharacter`); 0 for a dead key
    std::string text; ///< what the key types, UTF-8; may be empty
    bool repeat = false; ///< an auto-repeated key-down (auto-repeat sends no key-ups in between)
    std::uint32_t nativeKey = 0; ///< the back end's own key code, for forwarding
    std::uint32_t nativeSymbol = 0; ///< the back end's symbol for what the key types (an X keysym)
    std::string nativeSymbolName; ///< that symbol's name ("KP_Enter", "a")
    std::uint32_t nativeModifiers = 0; ///< the back end's own modifier state
    std::uint32_t time = 0; ///< the back end's time stamp of a key, in milliseconds
    std::vector<std::string> dragTypes; ///< MIME names; files come as "text/uri-list"
    std::uint32_t dragOperations = 0; ///< `DragOperationBits` the source allows

    /// The event that reports the content rectangle `rect`.
    static WindowEvent geometry(const WindowRect& rect)
    {
        WindowEvent event;
        event.type = Type::Geometry;
        event.x = rect.x;
        event.y = rect.y;
        event.width = rect.width;
        event.height = rect.height;
        return event;
    }
    /// The event that asks for the whole of a window of `width` by `height` to be shown again.
    static WindowEvent exposeAll(int width, int height)
    {
        WindowEvent event;
        event.type = Type::Expose;
        event.width = width;
        event.height = height;
        return event;
    }
};

enum DragOperationBits : std::uint32_t { DragCopy = 1u << 0, DragMove = 1u << 1, DragLink = 1u << 2 };

/// A pointer shape.
class CursorImage {
public:
    virtual ~CursorImage() = default;
};

enum class StandardCursor : std::uint8_t {
    Arrow,
    PointingHand,
    OpenHand,
    ClosedHand,
    ResizeUpDown,
    ResizeLeftRight,
    IBeam,
    IBeamVertical,
    Crosshair,
};

/// An OpenGL child window with a compatibility context. Main thread.
class GLSurface {
public:
    virtual ~GLSurface() = default;
    /// Within the parent window. A size of 0 x 0 unmaps the surface, which X11 cannot size so. The
    /// context's viewport follows the size.
    virtual void setRect(const WindowRect& rect) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    virtual void swapBuffers() = 0;
    /// Depth and sample counts that the context got (24 depth bits and no multisampling are fine).
    virtual int depthBits() const = 0;
    virtual int samples() const = 0;
};

/// One native window. Its content shows pixels (`PixelSurface`): `showPixels` puts rectangles of a
/// 32-bit BGRA buffer with a stride on it, ignoring alpha. Main thread.
class NativeWindow : public PixelSurface {
public:
    enum class Kind : std::uint8_t {
        Titled, ///< a normal top-level window with decoration
        Panel, ///< a utility window that stays above its transient parent
        Popup, ///< undecorated, outside the window manager's control (menus, lists, tool tips)
        Child, ///< embedded in a window of another client (the host's editor window)
    };

    struct Options {
        Kind kind = Kind::Titled;
        /// Screen coordinates for top-level kinds; coordinates in the parent for `Child`.
        WindowRect rect;
        std::string title;
        /// For `Child`: the host's native window (an X11 window id). Ignored otherwise.
        std::uintptr_t parentHandle = 0;
        bool resizable = true;
        bool closable = true;
        bool minimizable = true;
        /// Whether the window may take the keyboard; popups that must not steal focus clear it.
        bool acceptsFocus = true;
    };

    using EventHandler = std::function<void(const WindowEvent&)>;

    /// Events are delivered to the handler from the run loop. A handler may replace itself, and may even
    /// destroy the window: the back end touches nothing of the window after the handler returns.
    virtual void setEventHandler(EventHandler handler) = 0;

    virtual Kind getKind() const = 0;
    /// The back end's id of the window (an X11 window id); stable for the window's life.
    virtual std::uintptr_t getHandle() const = 0;

    // Geometry ---------------------------------------------------------------------------------------
    /// Content rectangle: screen coordinates, or parent coordinates for a child.
    virtual WindowRect getRect() const = 0;
    virtual void setRect(const WindowRect& rect) = 0;
    /// Limits of the content size for the window manager; 0 is no limit.
    virtual void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
    /// The decoration around the content; zero for popups and children, and before the window is mapped
    /// the back end's estimate.
    virtual FrameExtents getFrameExtents() const = 0;
    /// Top-left corner of the content on the screen (also for a child).
    virtual WindowPoint getScreenOrigin() const = 0;
    /// Device pixels per logical unit.
    virtual float getScaleFactor() const = 0;

    // State ------------------------------------------------------------------------------------------
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string getTitle() const = 0;
    /// Keeps this window above `parent` (null: none). A handle names a window of another client.
    virtual void setTransientFor(NativeWindow* parent) = 0;
    virtual void setTransientForHandle(std::uintptr_t parentHandle) = 0;
    /// Maps or unmaps the window; `activate` also gives it the keyboard.
    virtual void setVisible(bool visible, bool activate) = 0;
    virtual bool isVisible() const = 0;
    /// Mapped and on screen: the window and all its ancestors are mapped.
    virtual bool isViewable() const = 0;
    virtual void raise() = 0;
    virtual void lower() = 0;
    virtual void takeFocus() = 0;
    virtual bool hasFocus() const = 0;
    /// 0 to 1. Ignored for a child window: fading it would fade the host's own window.
    virtual void setOpacity(float opacity) = 0;
    virtual void setMaximized(bool maximized) = 0;
    virtual bool isMaximized() const = 0;
    virtual void setMinimized(bool minimized) = 0;
    virtual bool isMinimized() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    virtual bool isFullScreen() const = 0;

    // Input ------------------------------------------------------------------------------------------
    /// The pointer in window coordinates.
    virtual WindowPoint getPointerPosition() const = 0;
    /// Null shows the arrow.
    virtual void setCursor(const std::shared_ptr<CursorImage>& cursor) = 0;
    /// Sends all pointer and key input to this window until released (popup menus and lists). A later
    /// window's grab nests inside this one: releasing it gives the input back here. False when another
    /// client holds the pointer or keyboard for now; the window still hears what reaches our own windows,
    /// and the back end asks again until it gets the rest.
    virtual bool grabInput() = 0;
    virtual void releaseInput() = 0;
    /// Hands a key that nobody handled to the window this one is embedded in (or to nothing when it is
    /// a top-level window), so the host still sees its shortcuts.
    virtual void forwardKeyToParent(const WindowEvent& key) = 0;

    // Drag and drop ----------------------------------------------------------------------------------
    /// The MIME names the window accepts as a drop target; empty accepts nothing.
    virtual void setDropTypes(const std::vector<std::string>& types) = 0;
    /// The answer to the last DragEnter or DragMotion: the one `DragOperationBits` bit chosen, 0 refuses.
    virtual void answerDrag(std::uint32_t operation) = 0;
    /// During a Drop: the dropped data as `type`; nothing when the source does not give it.
    virtual std::optional<std::vector<std::uint8_t>> getDropData(const std::string& type) = 0;
};

/// A monitor.
struct ScreenInfo {
    WindowRect bounds;
    /// What windows may cover: the bounds less panels and docks.
    WindowRect workArea;
    float refreshRateHz = 0.0f; ///< 0 when unknown
    float scaleFactor = 1.0f;
};

/// A question that a modal window asks the user: a message box, the inline editor, a file panel. A
/// window system that cannot show our own modal windows (the headless one) answers it instead.
struct ModalRequest {
    enum class Kind : std::uint8_t { Alert, InlineEdit, OpenPanel, SavePanel, KeyPress, Menu };
    Kind kind = Kind::Alert;
    std::string title;
    std::string message;
    std::vector<std::string> choices; ///< buttons or menu items, in order
    std::string text; ///< inline editor: the text at the start
};

struct ModalAnswer {
    bool cancelled = true;
    int choice = -1; ///< index into `choices`
    std::string text; ///< inline editor: the text typed
    std::vector<std::string> paths; ///< file panels
    std::uint16_t character = 0; ///< key press
    std::uint32_t modifiers = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    /// The installed window system, or null. The module installs the X11 one when a display can be
    /// opened; tests install the headless one.
    static WindowSystem* get();
    /// Installs `system` (null removes it); the caller keeps it alive until it removes it again.
    static void install(WindowSystem* system);

    /// True for the in-memory back end, whose modal questions come from `answerModal`.
    virtual bool isHeadless() const = 0;

    /// Null when the window cannot be made (for a child: the parent is gone).
    virtual std::unique_ptr<NativeWindow> createWindow(const NativeWindow::Options& options) = 0;
    /// Null when there is no OpenGL (always, headless).
    virtual std::unique_ptr<GLSurface> createGLSurface(NativeWindow& parent, const WindowRect& rect) = 0;
    /// The same with four samples a pixel asked for; a server without them gives a surface without.
    virtual std::unique_ptr<GLSurface> createMultisampleGLSurface(NativeWindow& parent, const WindowRect& rect)
    {
        return createGLSurface(parent, rect);
    }

    /// The decoration a window of `kind` will get, before it exists: what frame and content rectangles
    /// are converted with. Zero for popups and children. It should be what windows of the kind last got
    /// from the window manager: a guess that differs makes saved window positions creep on each opening.
    virtual FrameExtents getFrameExtents(NativeWindow::Kind kind) const = 0;
    /// Monitors, the primary first; never empty.
    virtual std::vector<ScreenInfo> getScreens() const = 0;
    virtual WindowPoint getPointerPosition() const = 0;
    /// The top-most of our windows under a screen point; null over another client's window or none.
    virtual NativeWindow* windowAt(WindowPoint point) const = 0;
    /// `ModifierBits` held now, Caps Lock included.
    virtual std::uint32_t getModifiers() const = 0;

    /// Made once and kept by the caller; null when the back end has no such cursor.
    virtual std::shared_ptr<CursorImage> createStandardCursor(StandardCursor shape) = 0;
    /// From `width` x `height` words 0xAARRGGBB, straight alpha, rows from the top.
    virtual std::shared_ptr<CursorImage> createCursor(
        const std::uint32_t* argb, int width, int height, int hotX, int hotY)
        = 0;

    /// Offers data on the clipboard, one entry per type ("UTF8_STRING" text, or the private decimal type
    /// names of the editor's own formats); replaces what was offered. False when the clipboard could
    /// not be taken.
    struct ClipboardEntry {
        std::string type;
        std::vector<std::uint8_t> bytes;
    };
    virtual bool setClipboard(std::vector<ClipboardEntry> entries) = 0;
    /// What the clipboard holds as `type`, from whoever owns it; nothing when it holds no such type.
    virtual std::optional<std::vector<std::uint8_t>> getClipboard(const std::string& type) = 0;

    /// What a drag shows and tells while it runs. The picture is read once, as the drag starts.
    struct DragFeedback {
        /// Device pixels, straight alpha, drawn under the pointer; none when `image.pixels` is null. Pixels
        /// less than half opaque are left out: nothing composites the picture with what lies below.
        PixelBlock image;
        /// The pointer's place in the picture, from its top-left corner, in logical units.
        WindowPoint hotSpot;
        /// Called with the pointer's screen point at each move while the button is held.
        std::function<void(WindowPoint)> moved;
        /// When the drop is refused or lands where nothing takes it, the picture moves back to where the
        /// drag began (`kDragSlideBackMs`, platform/DragTiming.h) before it goes; an accepted drop takes it
        /// away at once, whatever this says.
        bool slideBack = false;
    };
    /// Drags `entries` out of `source` until the button is released, running the loop meanwhile; the
    /// operation the target chose, 0 when nobody took the drop.
    virtual std::uint32_t runDrag(NativeWindow& source, std::vector<ClipboardEntry> entries,
        std::uint32_t allowedOperations, const DragFeedback& feedback)
        = 0;

    /// A headless window system answers a modal question at once (from its script, or by cancelling)
    /// and returns true; a real one returns false and the caller shows its own modal window.
    virtual bool answerModal(const ModalRequest& request, ModalAnswer& answer) = 0;

    /// One nested turn for modal loops: waits at most `timeoutMs` for something to be due, then runs the
    /// platform run loop once (display events, timers, posted calls).
    virtual void processEvents(int timeoutMs) = 0;
};

/// Opens the display named by the environment on its own connection and joins `loop`; null when there is
/// no display.
std::unique_ptr<WindowSystem> openX11WindowSystem(RunLoop& loop);

} // namespace Platform
