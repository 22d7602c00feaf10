/*
 * Gives the UI one process-wide platform object, plus free functions that forward to it. The first
 * call to `getPlatformSupport` creates the object, opens a window system if none is installed, and
 * registers the hooks for host windows, screen queries, cursors, accessibility and the clipboard.
 * Operations on a view start from an opaque handle, look up its frame view and then its native
 * window, and return an empty result when a step finds nothing. Modifier queries read the state
 * left by the last noted input event, and custom events travel through the shared run loop.
 */
#include "ui/native/PlatformSupport.h"

#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/native/DrawnPopupMenu.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/Keyboard.h"
#include "ui/native/Menu.h"
#include "ui/native/NativeCursors.h"
#include "ui/native/SystemClipboard.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/native/WindowKinds.h"
#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"
#include "ui/native/modal/InlineEditorSession.h"
#include "ui/native/modal/KeyWaitSession.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace UI::Native {

Canvas* applicationCanvas = nullptr;

namespace {

// `Rect` takes left, right, top, bottom and includes its last pixel: x 10 with width 100 becomes
// 10 to 109.
Rect toRect(const Platform::WindowRect& r) { return Rect(r.x, r.x + r.width - 1, r.y, r.y + r.height - 1); }

Platform::NativeWindow* nativeWindowOf(void* view)
{
    HVFrameView* frameView = HVFrameView::fromNativeView(view);
    return frameView ? frameView->getNativeWindow() : nullptr;
}

Platform::NativeWindow* nativeWindowOf(Frame* frame)
{
    return frame ? nativeWindowOf(frame->getNativeView()) : nullptr;
}

// Without a window system, or for a borderless style, the extents are zero and the two conversions
// between frame and content return their input unchanged.
Platform::FrameExtents extentsFor(const HostWindowStyle& style)
{
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system || style.borderless)
        return {};
    return system->getFrameExtents(windowKindFor(style));
}

// The modifiers of the last input event that a view handled; none before the first.
std::atomic<std::uint32_t> currentModifiers{0};
// A flag of its own is needed because a mask of 0 is a real state: an event with no modifier held.
std::atomic<bool> haveCurrentEvent{false};

// `known` tells a key that is up from a state nobody has reported yet; the result is false in both
// cases.
bool currentEventHas(std::uint32_t bit, bool& known)
{
    known = haveCurrentEvent.load();
    return known && (currentModifiers.load() & bit) != 0;
}

/// The screen-wide answers of the window tree, from this layer.
class SystemScreenQueries final : public ScreenQueries {
public:
    Point mouseScreenLocation() const override { return getMouseScreenLocationFromSystem(); }
    bool isCapsLockOn() const override { return getPlatformSupport().isCapsLockOn(); }
    bool isOptionKeyDown() const override { return getPlatformSupport().isAltDown(); }
    bool isControlKeyDown() const override { return getPlatformSupport().isControlDown(); }
    bool isShiftKeyDown() const override { return getPlatformSupport().isShiftDown(); }
    bool isCommandKeyDown() const override { return getPlatformSupport().isCommandDown(); }
    void* viewAtScreenPoint(Point point) const override { return getPlatformSupport().viewAtScreenPoint(point); }
    Rect fitRectToScreen(const Rect& rect) const override { return constrainRectToScreen(rect); }
};

// The installed pointer refers to this object, so it has static storage. It keeps no state and
// asks the platform object anew at each call.
const SystemScreenQueries screenQueries;

// The display connection the module opened for itself, when nobody installed a window system first.
std::unique_ptr<Platform::WindowSystem>& ownWindowSystem()
{
    static std::unique_ptr<Platform::WindowSystem> system;
    return system;
}

// Runs inside the initialisation of the static in `getPlatformSupport`, so nothing here may call
// that function directly: entering the initialisation again on the same thread is undefined. The
// host window maker does call it, but only later, when a window is made.
PlatformSupportFactoryImpl* makeInstance()
{
    if (!initializePlatform())
        return nullptr;
    // A window system installed beforehand is kept. If opening one fails, the platform object is
    // still made, and its methods cope with having no window system.
    if (!Platform::WindowSystem::get()) {
        ownWindowSystem() = Platform::openX11WindowSystem(Platform::RunLoop::shared());
        if (ownWindowSystem())
            Platform::WindowSystem::install(ownWindowSystem().get());
    }
    auto* instance = new WindowSystemPlatformSupport();
    setHostWindowMaker([](Canvas* canvas, const String& name, HostWindow*, Util::ConfigFile* settings) {
        return std::unique_ptr<HostWindow>(getPlatformSupport().createHostWindow(canvas, name, nullptr, settings));
    });
    ScreenQueries::install(&screenQueries);
    installCursorApplier();
    AccessibilityServer::install();
    SystemClipboard::install();
    return instance;
}

} // namespace

PlatformSupportFactoryImpl& getPlatformSupport()
{
    // Made once, also when several threads reach the facade first; it lives as long as the module.
    static PlatformSupportFactoryImpl* const instance = makeInstance();
    return *instance;
}

// For callers that want the hooks in place before they need any answer.
void initializePlatformSupport() { (void)getPlatformSupport(); }

bool initializePlatform() { return true; }
int platformKind() { return kPlatformKind; }
checked_value<int>& platformKindChecked(checked_value<int>& out)
{
    out = checked_value<int>(kPlatformKind);
    return out;
}

// The mask is stored before the flag, so a thread that sees the flag set also sees a noted mask,
// never the initial 0.
void noteCurrentEventModifiers(std::uint32_t modifiers)
{
    currentModifiers.store(modifiers);
    haveCurrentEvent.store(true);
}

// ---- WindowSystemPlatformSupport -------------------------------------------------------------------

HostWindow* WindowSystemPlatformSupport::createHostWindow(
    Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings)
{
    return new SystemHostWindow(canvas, name, frame, settings);
}

void WindowSystemPlatformSupport::makePopupWindow(HostWindow* window)
{
    if (!window)
        return;
    if (HVFrameView* view = HVFrameView::fromNativeView(window->getNativeView()))
        view->setPopup(true);
}

// With extents of 1 left, 1 right, 24 above and 1 below, content 0 to 99 by 0 to 49 gives a frame
// of -1 to 100 by -24 to 50. The menu flag and the title play no part.
Rect WindowSystemPlatformSupport::frameRectForContentRect(
    const Rect& content, bool, const HostWindowStyle& style, const String&)
{
    const Platform::FrameExtents e = extentsFor(style);
    return Rect(content.left - e.left, content.right + e.right, content.top - e.top, content.bottom + e.bottom);
}

// The exact inverse of `frameRectForContentRect` for the same style, as long as the extents have
// not changed in between.
Rect WindowSystemPlatformSupport::contentRectForFrameRect(
    const Rect& frame, bool, const HostWindowStyle& style, const String&)
{
    const Platform::FrameExtents e = extentsFor(style);
    return Rect(frame.left + e.left, frame.right - e.right, frame.top + e.top, frame.bottom - e.bottom);
}

bool WindowSystemPlatformSupport::isKeyWindow(void* view)
{
    const Platform::NativeWindow* window = nativeWindowOf(view);
    return window && window->hasFocus();
}

void WindowSystemPlatformSupport::bringToFront(void* view)
{
    if (Platform::NativeWindow* window = nativeWindowOf(view)) {
        window->raise();
        window->takeFocus();
    }
}

// Without a native window the answer is (0, 0), which a caller cannot tell from a real position.
Point WindowSystemPlatformSupport::mousePositionInView(Frame* frame)
{
    const Platform::NativeWindow* window = nativeWindowOf(frame);
    if (!window)
        return Point();
    const Platform::WindowPoint p = window->getPointerPosition();
    return Point(p.x, p.y);
}

Point WindowSystemPlatformSupport::viewOriginOnScreen(Frame* frame)
{
    const Platform::NativeWindow* window = nativeWindowOf(frame);
    if (!window)
        return Point();
    const Platform::WindowPoint p = window->getScreenOrigin();
    return Point(p.x, p.y);
}

Menu* WindowSystemPlatformSupport::createMenu() { return new MenuBarModel(); }

PopupMenu* WindowSystemPlatformSupport::createPopupMenu() { return new DrawnPopupMenu(); }

// Deletes through the base class, which works because `Menu` has a virtual destructor.
void WindowSystemPlatformSupport::deleteMenu(Menu* menu) { delete menu; }

// `text` is both the initial content and the result, and it changes only when the edit is
// committed. The unnamed flag, `multiLine` in the free function, has no effect here.
bool WindowSystemPlatformSupport::runInlineEditor(Frame* frame, Point centre, String& text, checked_value<int> width,
    const std::vector<char>& rejectedCharacters, bool, int alignment)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system || !frame)
        return false;
    Platform::ModalRequest request;
    request.kind = Platform::ModalRequest::Kind::InlineEdit;
    request.text = text.ToStdString();
    Platform::ModalAnswer answer;
    // The window system may answer the request itself, in which case no editor opens. The same
    // offer is made in `waitForKeyPress`.
    if (system->answerModal(request, answer)) {
        if (answer.cancelled)
            return false;
        text = String(answer.text);
        return true;
    }
    Canvas* canvas = frame->getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>()) : nullptr;
    InlineEditorSession editor(*system, frame->getNativeView(), centre, text.ToStdString(),
        width.IsValid() ? width.Value() : InlineEditorSession::kDefaultWidthPx, rejectedCharacters, alignment, font);
    // The editor is named after the innermost `InlineEditorPurpose` on this thread, or failing
    // that after the accessible title of the focused window.
    String purpose = InlineEditorPurpose::current();
    if (purpose.IsEmpty() && frame->getFocusWindow())
        purpose = getAccessibleTitle(frame->getFocusWindow());
    editor.setName(purpose.ToStdString());
    if (editor.run() != InlineEditorSession::Outcome::Committed)
        return false;
    text = String(editor.text());
    return true;
}

// Each output pointer may be null. Cancelling leaves the outputs untouched, but a key without a
// virtual code still fills them in although the result is false.
bool WindowSystemPlatformSupport::waitForKeyPress(
    Frame* frame, void*, bool* control, bool* shift, bool* alt, bool* command, int* virtualKey)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return false;
    Platform::ModalRequest request;
    request.kind = Platform::ModalRequest::Kind::KeyPress;
    Platform::ModalAnswer answer;
    KeyWaitSession::Key key;
    if (system->answerModal(request, answer)) {
        if (answer.cancelled)
            return false;
        // A direct answer carries a character, so it is translated to match the virtual key that a
        // `KeyWaitSession` delivers.
        key.virtualKey = Keyboard::characterToVirtualKey(answer.character);
        key.control = (answer.modifiers & Platform::ModifierControl) != 0;
        key.shift = (answer.modifiers & Platform::ModifierShift) != 0;
        key.alt = (answer.modifiers & Platform::ModifierOption) != 0;
        key.command = (answer.modifiers & Platform::ModifierCommand) != 0;
    } else {
        KeyWaitSession wait(*system, frame ? frame->getNativeView() : nullptr);
        if (!wait.run(key))
            return false;
    }
    if (control)
        *control = key.control;
    if (shift)
        *shift = key.shift;
    if (alt)
        *alt = key.alt;
    if (command)
        *command = key.command;
    if (virtualKey)
        *virtualKey = static_cast<int>(key.virtualKey);
    return key.virtualKey != 0;
}

// Only the pointers are captured, so whatever `data` points to has to stay valid until the event
// is delivered.
void WindowSystemPlatformSupport::postCustomEvent(void* view, HostWindow*, unsigned, unsigned eventId, void* data)
{
    // Any thread: the view is looked up only on the main thread, when the event is delivered, so an
    // event for a view that went meanwhile is dropped there. Even the main thread's own events wait for
    // a later turn, never running inside the caller.
    Platform::RunLoop::shared().post([view, eventId, data] {
        if (HVFrameView* target = HVFrameView::fromNativeView(view))
            target->customEvent(eventId, data, nullptr);
    });
}

// Returns the handler's result as a pointer, null when the view no longer exists.
void* WindowSystemPlatformSupport::sendCustomEventAndWait(void* view, void*, unsigned eventId, void* data)
{
    Platform::RunLoop& loop = Platform::RunLoop::shared();
    unsigned long result = 0;
    // On the loop's own thread the event is delivered directly. Posting it and waiting would block
    // the very thread that has to run it.
    if (loop.isOwnerThread()) {
        if (HVFrameView* target = HVFrameView::fromNativeView(view))
            target->customEvent(eventId, data, &result);
        return reinterpret_cast<void*>(result);
    }
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        unsigned long result = 0;
    };
    // Shared with the posted task, which still has to release the mutex after waking the caller.
    // With a `Waiter` on the caller's stack, the caller could return and destroy that mutex first.
    auto waiter = std::make_shared<Waiter>();
    loop.post([view, eventId, data, waiter] {
        unsigned long answer = 0;
        if (HVFrameView* target = HVFrameView::fromNativeView(view))
            target->customEvent(eventId, data, &answer);
        // The lock is taken after the handler has run, so it covers just the handover of the
        // result.
        std::lock_guard lock(waiter->mutex);
        waiter->result = answer;
        waiter->finished = true;
        waiter->done.notify_all();
    });
    std::unique_lock lock(waiter->mutex);
    // The predicate covers an event that finished before the wait began, as well as spurious
    // wakeups.
    waiter->done.wait(lock, [&] { return waiter->finished; });
    return reinterpret_cast<void*>(waiter->result);
}

// The position comes from the screen origin and only the size from `getRect`. Origin (100, 50)
// with size 800 by 600 gives 100 to 899 by 50 to 649.
Rect WindowSystemPlatformSupport::viewRectToScreen(void* view)
{
    const Platform::NativeWindow* window = nativeWindowOf(view);
    if (!window)
        return Rect();
    const Platform::WindowPoint origin = window->getScreenOrigin();
    const Platform::WindowRect rect = window->getRect();
    return toRect({origin.x, origin.y, rect.width, rect.height});
}

// Null also when the window at that point belongs to no frame view.
void* WindowSystemPlatformSupport::viewAtScreenPoint(Point point)
{
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return nullptr;
    HVFrameView* view = HVFrameView::fromNativeWindow(system->windowAt({point.x, point.y}));
    return view ? view->getNativeView() : nullptr;
}

void* WindowSystemPlatformSupport::mainWindowContentView()
{
    for (SystemHostWindow* window : SystemHostWindow::registry())
        if (window->isMain())
            return window->getNativeView();
    return nullptr;
}

// Control, Alt and Command have no fallback: until the first event is noted they count as up.
bool WindowSystemPlatformSupport::isControlDown()
{
    bool known = false;
    return currentEventHas(Platform::ModifierControl, known);
}

// Before the first noted event the window system is asked for the live state, as `isCapsLockOn`
// does too.
bool WindowSystemPlatformSupport::isShiftDown()
{
    bool known = false;
    const bool down = currentEventHas(Platform::ModifierShift, known);
    return known ? down : queryShiftState();
}

// Skips the noted event and reads the modifiers as they are now; false without a window system.
bool WindowSystemPlatformSupport::queryShiftState()
{
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    return system && (system->getModifiers() & Platform::ModifierShift) != 0;
}

bool WindowSystemPlatformSupport::isAltDown()
{
    bool known = false;
    return currentEventHas(Platform::ModifierOption, known);
}

bool WindowSystemPlatformSupport::isCommandDown()
{
    bool known = false;
    return currentEventHas(Platform::ModifierCommand, known);
}

bool WindowSystemPlatformSupport::isCapsLockOn()
{
    bool known = false;
    const bool on = currentEventHas(Platform::ModifierCapsLock, known);
    if (known)
        return on;
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    return system && (system->getModifiers() & Platform::ModifierCapsLock) != 0;
}

// ---- facade ------------------------------------------------------------------------------------------

void makePopupWindow(HostWindow* window) { getPlatformSupport().makePopupWindow(window); }
// Like the other forwarding functions, this may be the first call of all, since
// `getPlatformSupport` creates the object on demand.
Rect frameRectForContentRect(const Rect& content, bool hasMenu, const HostWindowStyle& style, const String& title)
{
    return getPlatformSupport().frameRectForContentRect(content, hasMenu, style, title);
}
Rect contentRectForFrameRect(const Rect& frame, bool hasMenu, const HostWindowStyle& style, const String& title)
{
    return getPlatformSupport().contentRectForFrameRect(frame, hasMenu, style, title);
}
bool isKeyWindow(void* view) { return getPlatformSupport().isKeyWindow(view); }
void bringToFront(void* view) { getPlatformSupport().bringToFront(view); }
Point mousePositionInView(Frame* frame) { return getPlatformSupport().mousePositionInView(frame); }
Point viewOriginOnScreen(Frame* frame) { return getPlatformSupport().viewOriginOnScreen(frame); }
Menu* createMenu() { return getPlatformSupport().createMenu(); }
PopupMenu* createPopupMenu() { return getPlatformSupport().createPopupMenu(); }
namespace {
// One value per thread, so a purpose set on one thread never names an editor opened on another.
String& inlineEditorPurpose()
{
    thread_local String purpose;
    return purpose;
}
} // namespace

// The old purpose is saved in the initialiser list, before the body replaces it, which lets scopes
// nest.
InlineEditorPurpose::InlineEditorPurpose(String purpose)
    : previous_(inlineEditorPurpose())
{
    inlineEditorPurpose() = std::move(purpose);
}

// Puts the outer purpose back. Scopes therefore have to end in reverse order, on the thread that
// opened them.
InlineEditorPurpose::~InlineEditorPurpose() { inlineEditorPurpose() = previous_; }

String InlineEditorPurpose::current() { return inlineEditorPurpose(); }

bool runInlineEditor(Frame* frame, Point centre, String& text, checked_value<int> width,
    const std::vector<char>& rejectedCharacters, bool multiLine, int alignment)
{
    return getPlatformSupport().runInlineEditor(frame, centre, text, width, rejectedCharacters, multiLine, alignment);
}
void postCustomEvent(void* view, HostWindow* window, unsigned eventClass, unsigned eventId, void* data)
{
    getPlatformSupport().postCustomEvent(view, window, eventClass, eventId, data);
}
bool waitForKeyPress(Frame* frame, void* unused, bool* control, bool* shift, bool* alt, bool* command, int* virtualKey)
{
    return getPlatformSupport().waitForKeyPress(frame, unused, control, shift, alt, command, virtualKey);
}
void* sendCustomEventAndWait(void* view, void* unused, unsigned eventId, void* data)
{
    return getPlatformSupport().sendCustomEventAndWait(view, unused, eventId, data);
}
void* mainWindowContentView() { return getPlatformSupport().mainWindowContentView(); }
// This and the next three report the modifiers of the last noted event, which may lag behind the
// keys held at this moment.
bool isControlDown() { return getPlatformSupport().isControlDown(); }
bool isShiftDown() { return getPlatformSupport().isShiftDown(); }
bool isAltDown() { return getPlatformSupport().isAltDown(); }
bool isCommandDown() { return getPlatformSupport().isCommandDown(); }
bool isCapsLockOn() { return getPlatformSupport().isCapsLockOn(); }

} // namespace UI::Native
