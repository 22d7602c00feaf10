#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/core/HostWindow.h"
#include "ui/draw/Geometry.h"
#include "ui/native/HostWindowStyle.h"

#include <cstdint>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace UI {
class Canvas;
class Frame;
} // namespace UI

namespace UI::Native {

class Menu;
class PopupMenu;

/// Everything the window tree asks of the window system that is not a single host window's business:
/// making host windows, popups, frame and content rectangles, key windows, pointer and view positions,
/// the modal helpers, custom events and the modifier keys. One instance per process, made on first use
/// by the facade functions below; nobody else holds it. A view here is the native view of a host window
/// (`HostWindow::getNativeView`). Main thread, except `postCustomEvent` and `sendCustomEventAndWait`.
class PlatformSupportFactoryImpl {
public:
    virtual ~PlatformSupportFactoryImpl() = default;

    /// The caller owns the result; no native window exists until it is opened.
    virtual HostWindow* createHostWindow(Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings)
        = 0;
    virtual void makePopupWindow(HostWindow* window) = 0;
    /// A window's outer rectangle for a content rectangle, and back; screen coordinates, y downwards.
    virtual Rect frameRectForContentRect(
        const Rect& content, bool hasMenu, const HostWindowStyle& style, const String& title)
        = 0;
    virtual Rect contentRectForFrameRect(
        const Rect& frame, bool hasMenu, const HostWindowStyle& style, const String& title)
        = 0;
    virtual bool isKeyWindow(void* view) = 0;
    virtual void bringToFront(void* view) = 0;
    /// The pointer in the frame's view, y from the top.
    virtual Point mousePositionInView(Frame* frame) = 0;
    /// The top-left corner of the frame's view on the screen.
    virtual Point viewOriginOnScreen(Frame* frame) = 0;
    /// The caller owns the results; null where no menus are made.
    virtual Menu* createMenu() = 0;
    virtual PopupMenu* createPopupMenu() = 0;
    /// Deletes a menu that `createMenu` made.
    virtual void deleteMenu(Menu* menu) = 0;
    /// Lets the user type a value over a widget; true when the text was accepted (and written back).
    virtual bool runInlineEditor(Frame* frame, Point centre, String& text, checked_value<int> width,
        const std::vector<char>& rejectedCharacters, bool multiLine, int alignment)
        = 0;
    /// Waits for one key; false when a click came first.
    virtual bool waitForKeyPress(
        Frame* frame, void* unused, bool* control, bool* shift, bool* alt, bool* command, int* virtualKey)
        = 0;
    /// Delivers (id, data) to the view's host window on a later turn of the main run loop; any thread.
    /// Dropped when the view has gone by then. The class is not used.
    virtual void postCustomEvent(void* view, HostWindow* window, unsigned eventClass, unsigned eventId, void* data) = 0;
    /// The same, waiting for the handler's answer; on the main thread the handler runs at once.
    virtual void* sendCustomEventAndWait(void* view, void* unused, unsigned eventId, void* data) = 0;
    /// The view's rectangle on the screen.
    virtual Rect viewRectToScreen(void* view) = 0;
    /// One of our views under a screen point, or null.
    virtual void* viewAtScreenPoint(Point point) = 0;
    /// The view of the application's own active window, or null inside a host.
    virtual void* mainWindowContentView() = 0;
    virtual bool isControlDown() = 0;
    virtual bool isShiftDown() = 0;
    virtual bool queryShiftState() = 0;
    virtual bool isAltDown() = 0;
    virtual bool isCommandDown() = 0;
    virtual bool isCapsLockOn() = 0;
    virtual bool reservedQuery() = 0;
};

/// The implementation on `Platform::WindowSystem`: the installed window system at the time of each call.
class WindowSystemPlatformSupport final : public PlatformSupportFactoryImpl {
public:
    HostWindow* createHostWindow(Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings) override;
    void makePopupWindow(HostWindow* window) override;
    Rect frameRectForContentRect(
        const Rect& content, bool hasMenu, const HostWindowStyle& style, const String& title) override;
    Rect contentRectForFrameRect(
        const Rect& frame, bool hasMenu, const HostWindowStyle& style, const String& title) override;
    bool isKeyWindow(void* view) override;
    void bringToFront(void* view) override;
    Point mousePositionInView(Frame* frame) override;
    Point viewOriginOnScreen(Frame* frame) override;
    Menu* createMenu() override;
    PopupMenu* createPopupMenu() override;
    void deleteMenu(Menu* menu) override;
    bool runInlineEditor(Frame* frame, Point centre, String& text, checked_value<int> width,
        const std::vector<char>& rejectedCharacters, bool multiLine, int alignment) override;
    bool waitForKeyPress(
        Frame* frame, void* unused, bool* control, bool* shift, bool* alt, bool* command, int* virtualKey) override;
    void postCustomEvent(void* view, HostWindow* window, unsigned eventClass, unsigned eventId, void* data) override;
    void* sendCustomEventAndWait(void* view, void* unused, unsigned eventId, void* data) override;
    Rect viewRectToScreen(void* view) override;
    void* viewAtScreenPoint(Point point) override;
    void* mainWindowContentView() override;
    bool isControlDown() override;
    bool isShiftDown() override;
    bool queryShiftState() override;
    bool isAltDown() override;
    bool isCommandDown() override;
    bool isCapsLockOn() override;
    bool reservedQuery() override { return false; }
};

/// The once-made instance; never null.
PlatformSupportFactoryImpl& getPlatformSupport();

// The facade. `createHostWindow`, `viewAtScreenPoint`, `getMouseScreenLocation` and `fitRectToScreen` of
// HostWindow.h reach the same instance: it installs itself as their maker and answerer on first use.
void makePopupWindow(HostWindow* window);
Rect frameRectForContentRect(const Rect& content, bool hasMenu, const HostWindowStyle& style, const String& title);
Rect contentRectForFrameRect(const Rect& frame, bool hasMenu, const HostWindowStyle& style, const String& title);
bool isKeyWindow(void* view);
void bringToFront(void* view);
Point mousePositionInView(Frame* frame);
Point viewOriginOnScreen(Frame* frame);
Menu* createMenu();
PopupMenu* createPopupMenu();
bool runInlineEditor(Frame* frame, Point centre, String& text, checked_value<int> width,
    const std::vector<char>& rejectedCharacters, bool multiLine, int alignment);

/// Says, while it lives, what the in-place editors opened on this thread are for ("Rename Talkbox"), so
/// that a screen reader can say so. Without one, an editor is called after the window that has the keyboard.
class InlineEditorPurpose {
public:
    explicit InlineEditorPurpose(String purpose);
    ~InlineEditorPurpose();
    InlineEditorPurpose(const InlineEditorPurpose&) = delete;
    InlineEditorPurpose& operator=(const InlineEditorPurpose&) = delete;
    /// The innermost purpose given; empty when none is.
    static String current();

private:
    String previous_;
};

bool waitForKeyPress(Frame* frame, void* unused, bool* control, bool* shift, bool* alt, bool* command, int* virtualKey);
void postCustomEvent(void* view, HostWindow* window, unsigned eventClass, unsigned eventId, void* data);
void* sendCustomEventAndWait(void* view, void* unused, unsigned eventId, void* data);
void* mainWindowContentView();
bool isControlDown();
bool isShiftDown();
bool isAltDown();
bool isCommandDown();
bool isCapsLockOn();

/// Makes sure the instance exists, so that the window tree's own entry points reach it.
void initializePlatformSupport();

/// The windowing platform's code; 2 on every back end here, which keeps GL and window fading on.
constexpr int kPlatformKind = 2;
bool initializePlatform();
int platformKind();
checked_value<int>& platformKindChecked(checked_value<int>& out);

/// The modifiers of the input event being handled, as the frame views record them; none before the
/// first input event. `ModifierBits` of the window system.
void noteCurrentEventModifiers(std::uint32_t modifiers);

/// Set only by a standalone application: its canvas lends its settings to host windows made without.
extern Canvas* applicationCanvas;

} // namespace UI::Native
