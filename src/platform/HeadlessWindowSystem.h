#pragma once

#include "platform/HeadlessWindow.h"
#include "platform/WindowSystem.h"

#include <deque>
#include <map>
#include <optional>

namespace Platform {

/// A window system without a display: windows are rectangles with pixels in memory, input is injected
/// by whoever drives it (tests, automation), modal questions are answered from a script, and time is the
/// run loop's, which a manual clock may drive. Events reach windows through the run loop like a real
/// display's, so they arrive on a later pump and never inside the call that caused them; an event for a
/// window that has gone meanwhile is dropped. Main thread only.
class HeadlessWindowSystem final : public WindowSystem {
public:
    /// Two presses of a button count as one double click when they are this close in time and space.
    static constexpr int kDoubleClickMs = 400;
    static constexpr int kDoubleClickDistance = 4;
    static constexpr int kDefaultScreenWidth = 1600;
    static constexpr int kDefaultScreenHeight = 1200;
    static constexpr float kDefaultRefreshRateHz = 60.0f;

    explicit HeadlessWindowSystem(RunLoop& loop);
    ~HeadlessWindowSystem() override;
    HeadlessWindowSystem(const HeadlessWindowSystem&) = delete;
    HeadlessWindowSystem& operator=(const HeadlessWindowSystem&) = delete;

    // WindowSystem ------------------------------------------------------------------------------------
    bool isHeadless() const override { return true; }
    std::unique_ptr<NativeWindow> createWindow(const NativeWindow::Options& options) override;
    std::unique_ptr<GLSurface> createGLSurface(NativeWindow&, const WindowRect&) override { return nullptr; }
    std::vector<ScreenInfo> getScreens() const override { return screens_; }
    WindowPoint getPointerPosition() const override { return pointer_; }
    NativeWindow* windowAt(WindowPoint point) const override;
    std::uint32_t getModifiers() const override { return modifiers_; }
    std::shared_ptr<CursorImage> createStandardCursor(StandardCursor shape) override;
    std::shared_ptr<CursorImage> createCursor(
        const std::uint32_t* argb, int width, int height, int hotX, int hotY) override;
    bool setClipboard(std::vector<ClipboardEntry> entries) override;
    std::optional<std::vector<std::uint8_t>> getClipboard(const std::string& type) override;
    /// Moves the pointer along the drag path, telling the caller of each point, and lets it rest at the
    /// path's end for the rest time. A window of ours under the pointer that takes one of the drag's types
    /// hears the drag as a display's would (enter, motion, the steady updates of a resting pointer, leave)
    /// and, when it answered the last of them, gets the drop. Keeps what was dragged, and answers the
    /// operation the window chose, or else the drag result standing in for another program's window.
    std::uint32_t runDrag(NativeWindow& source, std::vector<ClipboardEntry> entries, std::uint32_t allowedOperations,
        const DragFeedback& feedback) override;
    bool answerModal(const ModalRequest& request, ModalAnswer& answer) override;
    /// Moves the loop's time ahead to the next timer, by at most `timeoutMs`, and runs what is due.
    void processEvents(int timeoutMs) override;

    // What the driver does ---------------------------------------------------------------------------
    /// Replaces the monitors (the primary first; an empty list is ignored).
    void setScreens(std::vector<ScreenInfo> screens);
    /// The decoration that top-level windows of a kind get; titled windows start with a 22-unit title bar.
    void setFrameExtents(NativeWindow::Kind kind, FrameExtents extents);
    FrameExtents getFrameExtents(NativeWindow::Kind kind) const override;
    void setModifiers(std::uint32_t modifiers) { modifiers_ = modifiers; }
    /// Moves the pointer (screen coordinates) without telling any window.
    void setPointerPosition(WindowPoint point) { pointer_ = point; }

    /// Queues an event for a window, as the display would. A pointer event moves the pointer to the
    /// event's point. A button-down without a click count gets one: it continues the count of the last
    /// press when it is of the same button, within the double-click time of loop time and distance.
    /// Modifiers are the held ones unless the event gives some.
    void post(NativeWindow& window, WindowEvent event);
    /// The same, delivered now.
    void send(NativeWindow& window, WindowEvent event);
    /// A press and a release of `button` at (x, y) in the window.
    void click(
        NativeWindow& window, int x, int y, std::uint8_t button = WindowEvent::LeftButton, std::uint32_t modifiers = 0);
    /// A key-down (with its text when printable) and a key-up.
    void typeKey(NativeWindow& window, std::uint16_t character, std::uint32_t modifiers = 0);
    /// What a user's drag of the border or the window manager does: the rectangle changes and the
    /// window hears of it.
    void moveByUser(NativeWindow& window, const WindowRect& rect);
    void requestClose(NativeWindow& window);
    void setScaleFactor(NativeWindow& window, float scale);

    /// Answers for the next modal questions, used in order; a question without one is cancelled.
    void scriptAnswer(ModalAnswer answer) { script_.push_back(std::move(answer)); }
    /// Every question asked so far, in order.
    const std::vector<ModalRequest>& getAskedQuestions() const { return asked_; }
    /// What `runDrag` reports.
    void setDragResult(std::uint32_t operation) { dragResult_ = operation; }
    /// The screen points the pointer passes through during each drag, in order.
    void setDragPath(std::vector<WindowPoint> points) { dragPath_ = std::move(points); }
    /// How long the pointer stays at the path's last point, in loop time, before the button comes up.
    void setDragRest(int milliseconds) { dragRestMs_ = milliseconds; }
    /// The last drag that ran: its data, allowed operations, picture (a copy, stride = width) and hot spot.
    struct Drag {
        std::vector<ClipboardEntry> entries;
        std::uint32_t allowedOperations = 0;
        std::vector<std::uint32_t> image;
        int imageWidth = 0;
        int imageHeight = 0;
        WindowPoint hotSpot;
        /// Where the picture's hot spot stood after the button came up, one point a step, the last where
        /// it went; empty when the picture went at once.
        std::vector<WindowPoint> slideBack;
        /// Loop time from the button coming up to the picture going.
        int pictureShownAfterReleaseMs = 0;
    };
    const std::optional<Drag>& getLastDrag() const { return lastDrag_; }

    /// The window with a handle, if it is still there.
    HeadlessWindow* findWindow(std::uintptr_t handle) const;
    /// Windows from the bottom of the stack to the top.
    std::vector<HeadlessWindow*> getStack() const { return stack_; }
    HeadlessWindow* getFocusWindow() const { return focus_; }
    /// How many cursors were made, of either kind.
    int getCursorsMade() const { return cursorsMade_; }

    RunLoop& getRunLoop() const { return loop_; }

private:
    friend class HeadlessWindow;
    void windowCreated(HeadlessWindow* window);
    void windowDestroyed(HeadlessWindow* window);
    void raiseWindow(HeadlessWindow* window);
    void lowerWindow(HeadlessWindow* window);
    void focusWindow(HeadlessWindow* window);
    void queue(std::uintptr_t handle, WindowEvent event);
    void deliver(std::uintptr_t handle, const WindowEvent& event);
    void prepare(NativeWindow& window, WindowEvent& event);
    /// Runs the loop until `milliseconds` of its time have passed, timers on the way included.
    void letTimePass(int milliseconds);

    RunLoop& loop_;
    std::vector<ScreenInfo> screens_;
    std::map<NativeWindow::Kind, FrameExtents> extents_;
    std::map<std::uintptr_t, HeadlessWindow*> windows_;
    std::vector<HeadlessWindow*> stack_;
    HeadlessWindow* focus_ = nullptr;
    std::uintptr_t nextHandle_ = 0x1000;
    WindowPoint pointer_;
    std::uint32_t modifiers_ = 0;
    std::vector<ClipboardEntry> clipboard_;
    std::deque<ModalAnswer> script_;
    std::vector<ModalRequest> asked_;
    std::uint32_t dragResult_ = 0;
    std::vector<WindowPoint> dragPath_;
    int dragRestMs_ = 0;
    std::optional<Drag> lastDrag_;
    int cursorsMade_ = 0;
    struct LastPress {
        std::uintptr_t window = 0;
        std::uint8_t button = 0;
        int clickCount = 0;
        WindowPoint at;
        long long timeMs = 0;
    } lastPress_;
};

} // namespace Platform
