#pragma once

#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

namespace UI {
class Canvas;
class Frame;
} // namespace UI

namespace Util {
class ConfigFile;
}

namespace UI::Native {

/// The native window that shows one frame. The window system layer implements it (with a real window or
/// headless); the frame only calls the operations below. The host window owns its frame's draw context
/// and sets itself into the frame when it adopts it. Main thread only.
class HostWindow {
public:
    HostWindow() = default;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    virtual ~HostWindow() = default;

    virtual Frame* getFrame() const = 0;
    /// The platform view, or null once the native window is gone.
    virtual void* getNativeView() const = 0;
    virtual bool isShowing() const = 0;

    /// Device pixels per logical unit of the screen the window is on.
    virtual float getBackingScaleFactor() const = 0;
    virtual bool isMouseInside() const = 0;
    /// Asks for the marked areas to be drawn soon.
    virtual void update() = 0;
    /// Marks an area, in frame coordinates, for redisplay.
    virtual void invalidateRect(const Rect& rect) = 0;
    /// The data types the view accepts as a drop target.
    virtual void registerDragTypes(const std::set<String>& typeNames) = 0;
    /// What the draw context's present step needs besides the view; null where the view draws itself.
    virtual void* getNativeDrawingHandle() const { return nullptr; }

    /// Whether the window takes keyboard input now. A headless window says yes, or focus could never move.
    virtual bool isKeyWindow() const = 0;
    /// Brings the window to the front and gives it the keyboard.
    virtual void bringToFront() = 0;
    /// The mouse in view coordinates, y from the top.
    virtual Point mousePositionInView() const = 0;
    /// The top-left corner of the view in screen coordinates (y downwards).
    virtual Point viewOriginOnScreen() const = 0;

    // Windows the editor places itself (the tooltip's). A window system that has none ignores these.

    /// The eleven option bytes of a popup, in the window system's order.
    using PopupOptions = std::array<std::uint8_t, 11>;
    /// Makes the native window a borderless popup, not shown; `setFrameRect` and `show` place it later.
    virtual void createPopup(HostWindow* owner, const String& name, const Rect& rect, const PopupOptions& options) { }
    /// Places the window on the screen (y downwards).
    virtual void setFrameRect(int left, int top, int width, int height) { }
    virtual void show(bool makeKey) { }
    virtual void hide() { }
    /// False keeps accessibility clients away from the window.
    virtual void setAccessible(bool accessible) { }
};

/// Makes a host window, which makes and owns its frame for the canvas. The window system layer installs
/// the maker; without one no host window can be made and `createHostWindow` gives null.
using HostWindowMaker = std::function<std::unique_ptr<HostWindow>(
    Canvas* canvas, const String& name, HostWindow* parent, Util::ConfigFile* configuration)>;
/// An empty maker removes the installed one. Main thread.
void setHostWindowMaker(HostWindowMaker maker);
std::unique_ptr<HostWindow> createHostWindow(
    Canvas* canvas, const String& name, HostWindow* parent, Util::ConfigFile* configuration);

/// The native menu a frame may carry; the frame only stores it.
class Menu;

/// Screen-wide questions that are not tied to one window. The window system layer installs its answers;
/// without a display the pointer is at (0, 0) and Caps Lock is off. Main thread.
class ScreenQueries {
public:
    virtual ~ScreenQueries() = default;
    virtual Point mouseScreenLocation() const = 0;
    virtual bool isCapsLockOn() const = 0;
    /// Whether the Option key (Alt on a PC keyboard) is held now; widgets read it during a click.
    virtual bool isOptionKeyDown() const { return false; }
    /// The other modifiers of the input event being handled: Control, Shift and Command (the key for
    /// shortcuts and fine adjustment).
    virtual bool isControlKeyDown() const { return false; }
    virtual bool isShiftKeyDown() const { return false; }
    virtual bool isCommandKeyDown() const { return false; }
    /// The view of this editor's host window that is top-most at the screen point; null over another
    /// program's window or none.
    virtual void* viewAtScreenPoint(Point point) const { return nullptr; }
    /// The rectangle moved, and shrunk when larger, onto the screen that holds most of it.
    virtual Rect fitRectToScreen(const Rect& rect) const { return rect; }

    /// The installed queries; never null.
    static const ScreenQueries& get();
    /// Installs queries (null restores the display-less answers); the caller keeps them alive.
    static void install(const ScreenQueries* queries);
};

inline Point getMouseScreenLocation() { return ScreenQueries::get().mouseScreenLocation(); }
inline void* viewAtScreenPoint(Point point) { return ScreenQueries::get().viewAtScreenPoint(point); }
inline Rect fitRectToScreen(const Rect& rect) { return ScreenQueries::get().fitRectToScreen(rect); }

} // namespace UI::Native

namespace UI::Keyboard {
inline bool isCapsLockOn() { return Native::ScreenQueries::get().isCapsLockOn(); }
inline bool isAltDown() { return Native::ScreenQueries::get().isOptionKeyDown(); }
inline bool isControlDown() { return Native::ScreenQueries::get().isControlKeyDown(); }
inline bool isShiftDown() { return Native::ScreenQueries::get().isShiftKeyDown(); }
inline bool isCommandDown() { return Native::ScreenQueries::get().isCommandKeyDown(); }
/// The shortcut modifier: Command.
inline bool isPrimaryModifierDown() { return isCommandDown(); }
} // namespace UI::Keyboard
