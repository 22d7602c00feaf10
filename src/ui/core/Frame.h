#pragma once

#include "base/CheckedValue.h"
#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/KeyValueCoding.h"
#include "ui/draw/Geometry.h"
#include "ui/draw/HotDraw.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Command {
class CommandInvocation;
}

namespace UI {

class AnimationHandler;
class Canvas;
class DIBits;
class Design;
class DrawContext;
class FocusIndicator;
class Window;

namespace Dialog {
class Base;
}

namespace Native {
class AccessibilityServerRoot;
class HostWindow;
class Menu;
struct DragInfo;
} // namespace Native

/// The root of the window tree shown in one native host window. It routes mouse, keyboard and drag input
/// to its windows, keeps keyboard focus, the tab order, mouse capture, timers and animations, collects the
/// areas that need repainting and paints them through the host window's draw context. Every frame belongs
/// to one canvas. Main thread only, inside the UI code token.
class Frame : public Object, public Controller::KeyValueCoding {
public:
    /// Mouse event kinds.
    enum MouseKind : int {
        LeftDown = 0,
        LeftUp = 1,
        LeftDoubleClick = 2,
        RightDown = 3,
        RightUp = 4,
        RightDoubleClick = 5,
        MouseMove = 6,
        MouseWheel = 7,
        CursorUpdate = 8
    };
    /// Key event types.
    enum KeyType : int { KeyDown = 0, KeyUp = 1, KeyChar = 2 };
    /// Mouse and key flags.
    enum Flags : std::uint32_t {
        LeftButtonFlag = 0x1,
        MiddleButtonFlag = 0x2,
        RightButtonFlag = 0x4,
        ControlFlag = 0x8,
        ShiftFlag = 0x10,
        CommandFlag = 0x20
    };
    static constexpr std::uint32_t kTabKey = 9;
    static constexpr std::uint32_t kEscapeKey = 27;
    static constexpr std::uint32_t kDefaultFocusIndicatorTimeoutMs = 3000;
    static constexpr std::size_t kDefaultColourCount = 8;

    /// The name is not kept: every frame's object name is "Frame". Callers pass no view and no draw
    /// context; the host window attaches them later.
    Frame(Canvas* canvas, void* nativeView, DrawContext* drawContext, Point viewOffset, const String& name,
        const Rect& frameRect);
    ~Frame() override;

    Canvas* getCanvas() const { return canvas_; }

    // ---- host wiring ---------------------------------------------------------------------------
    void setHostWindow(Native::HostWindow* hostWindow) { hostWindow_ = hostWindow; }
    Native::HostWindow* getHostWindow() const { return hostWindow_; }
    void* getNativeView() const { return nativeView_; }
    DrawContext* getDrawContext() const { return drawContext_; }
    void setDrawContext(void* nativeView, DrawContext* drawContext);
    /// An inverted rectangle becomes (0, 0, 0, 0).
    void setFrameRect(const Rect& rect);
    const Rect& getFrameRect() const { return frameRect_; }
    Size getSize() const { return size_; }
    void setPaintEnabled(bool enabled) { paintEnabled_ = enabled; }
    bool isPaintEnabled() const { return paintEnabled_; }
    void setViewOffset(Point offset);
    Point getViewOffset() const { return viewOffset_; }
    void setBackgroundColor(checked_value<std::uint32_t> colour) { backgroundColour_ = colour; }
    checked_value<std::uint32_t> getBackgroundColor() const { return backgroundColour_; }
    /// The host's backing scale, 1 without a host window.
    float getScaleFactor() const;
    /// The view's top-left corner on the screen; (0, 0) without a view.
    Point getScreenOrigin() const;
    /// Made on first request, through the platform (which may make none).
    Native::AccessibilityServerRoot* getAccessibilityRoot();
    bool hasAccessibilityRoot() const { return accessibilityRoot_ != nullptr; }
    Native::Menu* getMenu() const { return menu_; }
    void setMenu(Native::Menu* menu) { menu_ = menu; }
    /// A menu built from windows, for owners that keep their menu in the tree.
    Window* getMenuWindow() const { return menuWindow_; }
    void setMenuWindow(Window* menu) { menuWindow_ = menu; }
    bool isRuntimeDesignDisabled() const;
    void setRuntimeDesignDisabled(bool disabled);
    Design* getDesign() const { return design_.get(); }
    AnimationHandler* getAnimationHandler() const { return animationHandler_.get(); }
    /// Entry 2 is every new window's initial colour.
    std::uint32_t getDefaultColor(std::size_t index) const
    {
        return index < defaultColours_.size() ? defaultColours_[index] : 0u;
    }
    void setDefaultColors(const std::array<std::uint32_t, kDefaultColourCount>& colours) { defaultColours_ = colours; }
    bool isDestroying() const { return destroying_; }

    // ---- repainting ----------------------------------------------------------------------------
    /// Adds a frame-coordinate rectangle to the dirty list, merging it into neighbours that it touches
    /// when the merged area stays small, and tells the host window.
    void invalidate(const Rect& rect, bool updateNow);
    /// Paints the dirty rectangles; on screen the list is consumed, otherwise kept.
    void paint(bool onScreen);
    /// Paints one rectangle now, without consuming the dirty list.
    void paintRectNow(const Rect& rect);
    void scaleFactorDidChange();
    const std::vector<Rect>& getDirtyRects() const { return dirtyRects_; }
    bool isPainting() const { return painting_; }

    // ---- mouse ---------------------------------------------------------------------------------
    /// The view's entry for every mouse event; the point is in view coordinates.
    bool dispatchMouseEvent(int kind, Point point, std::uint32_t flags, int wheel);
    bool routeMouseEvent(int kind, Point point, std::uint32_t flags, int wheel);
    /// Calls the one handler of `window` for the kind; the point is relative to the window.
    bool sendMouseEventToWindow(int kind, Window* window, Point point, std::uint32_t flags, int wheel);
    /// The hit test: the deepest visible, enabled window under the point gets the event first. With
    /// `probe` nothing is delivered; only the window owning the cursor there is found.
    bool deliverMouseToTopWindows(
        int kind, Point point, std::uint32_t flags, int wheel, Window*& cursorWindow, bool probe);
    bool deliverMouseToSubtree(
        Window* window, int kind, Point point, std::uint32_t flags, int wheel, Window*& cursorWindow, bool probe);
    void mouseEntered();
    void mouseExited();
    bool isMouseInside() const { return mouseInside_; }
    Point getMousePosition() const;
    void makeHostKeyWindow();
    /// Sends leave and enter calls to windows that track the mouse; no point means the mouse left.
    void updateHover(checked_value<Point> point);
    const std::set<Window*>& getHoveredWindows() const { return hoveredWindows_; }

    /// The previous capture window first gets a left-button-up at (0, 0).
    void setCaptureWindow(Window* window);
    void clearCaptureWindow() { captureWindow_ = nullptr; }
    Window* getCaptureWindow() const { return captureWindow_; }

    /// Input is accepted unless blocked; blocks nest.
    bool isInputEnabled() const { return inputBlockCount_ == 0; }
    void blockInput() { ++inputBlockCount_; }
    void unblockInput()
    {
        if (inputBlockCount_ > 0)
            --inputBlockCount_;
    }
    int getInputBlockCount() const { return inputBlockCount_; }

    // ---- keyboard ------------------------------------------------------------------------------
    bool dispatchKeyEvent(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat);
    bool routeKeyEvent(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat);
    bool deliverKeyEvent(
        int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat, bool& designConsumed);

    // ---- dialogs -------------------------------------------------------------------------------
    /// The current dialog, if another, starts hiding.
    void setDialog(Dialog::Base* dialog);
    void dialogClosed(Dialog::Base* dialog);
    Dialog::Base* getDialog() const { return dialog_; }
    /// The current dialog when it is visible with all its ancestors.
    Dialog::Base* getVisibleDialog() const;
    Signal<>& dialogClosedSignal() { return dialogClosedSignal_; }
    /// Emitted on every Tab press; true for Shift+Tab.
    Signal<bool>& tabSignal() { return tabSignal_; }

    // ---- drag and drop -------------------------------------------------------------------------
    void updateDropTypes(Window* window);
    void registerHostDropTypes();
    Window* findDropTarget(Window* window, const std::set<String>& offeredTypes, Point point) const;
    bool dragEnter(Point point, const Native::DragInfo& drag, std::uint32_t& operation);
    bool dragOver(Point point, const Native::DragInfo& drag, std::uint32_t& operation);
    bool dragLeave();
    bool drop(Point point, const Native::DragInfo& drag);
    Window* getDropTarget() const { return dropTarget_; }

    // ---- timers and tick -----------------------------------------------------------------------
    /// The smallest free id from 1 up.
    unsigned setTimer(Window* window, int intervalMs, bool oneShot);
    void killTimer(unsigned id);
    bool hasTimer(unsigned id) const;
    /// Advances animations, fires due timers and hides the focus indicator after a pause in key use.
    void tick();

    // ---- top-level windows ---------------------------------------------------------------------
    void addTopWindow(Window* window);
    void moveTopWindowAbove(Window* window, Window* other);
    void moveTopWindowBelow(Window* window, Window* other);
    Window* getTopWindow(unsigned index) const;
    /// Bottom first; entries may be null only while the frame is being destroyed.
    const std::vector<Window*>& getTopWindows() const { return topWindows_; }
    Window* findTopWindow(const String& name) const;
    /// A different root is refused while one is set; null clears it.
    void setRootWindow(Window* window);
    Window* getRootWindow() const { return rootWindow_; }
    void windowAdded(Window* window);
    /// Drops every reference the frame holds to the window; `leavesFrame` also drops its timers.
    void windowRemoved(Window* window, bool leavesFrame);
    bool loadLayout();
    bool saveLayout();

    // ---- keyboard focus ------------------------------------------------------------------------
    void setFocusWindow(Window* window);
    Window* getFocusWindow() const { return focusWindow_; }
    Window* getPendingFocusWindow() const { return pendingFocusWindow_; }
    void setTabOrder(const std::vector<Window*>& order);
    const std::vector<Window*>& getTabOrder() const { return tabOrder_; }
    void focusFirstWindow();
    void focusNextWindow(bool forwards);
    void updateFocusIndicator(bool immediate);
    FocusIndicator* getFocusIndicator() const { return focusIndicator_; }
    /// Puts another indicator in place of the one made at construction (which stays a window of the
    /// frame); it is kept topmost from now on.
    void setFocusIndicator(FocusIndicator* indicator);
    bool isKeyboardNavigation() const { return keyboardNavigation_; }
    void setFocusIndicatorTimeout(std::uint32_t milliseconds) { focusIndicatorTimeoutMs_ = milliseconds; }
    void setFocusIndicatorTimeoutEnabled(bool enabled) { focusIndicatorTimeoutEnabled_ = enabled; }

    // ---- virtual interface ---------------------------------------------------------------------
    /// Hands the invocation to the canvas's command manager.
    virtual bool invokeCommand(Command::CommandInvocation& invocation);
    virtual bool invoke(const String& commandID, void* argument);
    /// The canvas's key-value look-up.
    std::any ValueForKey(const String& key) override;
    /// First look at every mouse event; true consumes it.
    virtual bool filterMouseEvent(int kind, Point point, std::uint32_t flags, int wheel) { return false; }

    /// The name of the frame's layout file without extension.
    String layoutKey;
    /// Drawn under the windows when set.
    std::shared_ptr<DIBits> backgroundImage;

private:
    struct Timer {
        unsigned id = 0;
        int intervalMs = 0;
        std::uint32_t startTick = 0;
        Window* window = nullptr;
        bool ready = true;
        bool oneShot = false;
    };

    // The links to the canvas and the animation handler, kept in one place.
    void registerWithCanvas();
    void unregisterFromCanvas();
    void createAnimationHandler();
    void destroyAnimationHandler();
    void tickAnimations();
    void removeAnimationsOf(Window* window);
    FocusIndicator* createFocusIndicator();
    void noteWindowRemovedInCanvas(Window* window);
    void noteMouseEventInCanvas(int kind, Point point, std::uint32_t flags, int wheel);
    bool activateOnClick() const;
    Frame* keyFallbackFrame() const;
    bool designAidTakesKey(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat);
    void showDesignAidFor();

    void keepFocusIndicatorOnTop();
    bool isDialogInTransition() const;
    void logMouseEventForAutomation(int kind, Point point, std::uint32_t flags, bool handled) const;
    /// Whether the window can still be reached from the top-level list; never reads through the pointer.
    bool stillInFrame(const Window* window) const;
    void startKeyboardNavigation(bool notifyWhenTurningOn);
    void collectHoverWindows(Window* window, Point point, std::set<Window*>& into) const;
    void removeTimerAt(std::size_t position);
    void scaleChangedInSubtree(Window* window);

    Signal<> dialogClosedSignal_;
    Signal<bool> tabSignal_;
    Canvas* canvas_ = nullptr;
    Native::HostWindow* hostWindow_ = nullptr;
    void* nativeView_ = nullptr;
    std::unique_ptr<Native::AccessibilityServerRoot> accessibilityRoot_;
    DrawContext* drawContext_ = nullptr;
    Size size_;
    bool paintEnabled_ = false;
    Point viewOffset_;
    Rect frameRect_;
    bool painting_ = false;
    struct AnimationHandlerDeleter {
        void operator()(AnimationHandler* handler) const;
    };
    std::unique_ptr<AnimationHandler, AnimationHandlerDeleter> animationHandler_;
    Window* rootWindow_ = nullptr;
    std::vector<Window*> topWindows_;
    bool destroying_ = false;
    Window* focusWindow_ = nullptr;
    Window* pendingFocusWindow_ = nullptr;
    std::uint32_t focusIndicatorTimeoutMs_ = kDefaultFocusIndicatorTimeoutMs;
    bool focusIndicatorTimeoutEnabled_ = true;
    std::uint32_t keyboardNavigationStart_ = 0;
    bool keyboardNavigation_ = false;
    std::vector<Window*> tabOrder_;
    FocusIndicator* focusIndicator_ = nullptr;
    Window* captureWindow_ = nullptr;
    Dialog::Base* dialog_ = nullptr;
    Native::Menu* menu_ = nullptr;
    Window* menuWindow_ = nullptr;
    checked_value<std::uint32_t> backgroundColour_{0xFF000000u, true};
    std::vector<Rect> dirtyRects_;
    bool lastFlash_ = false;
    bool lastTextOnly_ = false;
    int lastHotDrawMode_ = 0;
    std::array<std::uint32_t, kDefaultColourCount> defaultColours_{
        0xFF000000u, 0xFFFFFFFFu, 0u, 0u, 0u, 0u, 0xFFFFFFFFu, 0u};
    std::vector<Timer> timers_;
    // Where a timer pass stands, so that callbacks may add and remove timers while it runs.
    std::size_t currentTimerPosition_ = 0;
    bool inTimerCallback_ = false;
    std::size_t nextTimerPosition_ = 0;
    bool iteratingTimers_ = false;
    std::unique_ptr<Design> design_;
    std::set<Window*> hoveredWindows_;
    bool mouseInside_ = false;
    bool hoverCheckPending_ = false;
    std::multimap<Window*, String> dropTypes_;
    Window* dropTarget_ = nullptr;
    int inputBlockCount_ = 0;
    // Counts windows leaving the frame, so that walks over windows notice when a handler deleted some.
    std::uint64_t removalCount_ = 0;
};

} // namespace UI
