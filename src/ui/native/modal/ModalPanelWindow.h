#pragma once

#include "platform/WindowSystem.h"
#include "ui/draw/Geometry.h"

#include <functional>
#include <memory>

namespace UI {
class DrawContext;
class MemoryDrawContext;
} // namespace UI

namespace UI::Native {

/// One undecorated window of our own that a modal piece (a menu level, an alert, the inline editor, a
/// file panel) draws into with the software draw context and takes input through. The first window of a
/// modal piece grabs pointer and keyboard, so that clicks outside it still reach it (with coordinates
/// outside its rectangle) and a popup without focus still hears keys. Its keys go to a listening screen
/// reader first, as a frame view's do. Main thread.
class ModalPanelWindow {
public:
    using Painter = std::function<void(DrawContext& context, Size size)>;
    using Handler = std::function<void(const Platform::WindowEvent& event)>;

    ModalPanelWindow(Platform::WindowSystem& system, Painter painter, Handler handler);
    ~ModalPanelWindow();
    ModalPanelWindow(const ModalPanelWindow&) = delete;
    ModalPanelWindow& operator=(const ModalPanelWindow&) = delete;

    /// Shows the window at `screenRect`; with `grab`, takes all input. False when no window could be made.
    bool open(const Rect& screenRect, bool grab);
    void close();
    /// Takes the input again after a nested panel of its own had it.
    void regrab();
    bool isOpen() const { return window_ != nullptr; }

    /// Paints the whole window now and shows it.
    void redraw();
    Rect screenRect() const;
    /// An event's point in screen coordinates.
    Point toScreen(const Platform::WindowEvent& event) const;
    Platform::NativeWindow* nativeWindow() const { return window_.get(); }
    /// The back buffer as last painted, for inspection.
    MemoryDrawContext* context() const { return context_.get(); }

private:
    Platform::WindowSystem& system_;
    Painter painter_;
    Handler handler_;
    std::unique_ptr<Platform::NativeWindow> window_;
    std::unique_ptr<MemoryDrawContext> context_;
    bool holdsInput_ = false; ///< asked for all input, granted or not yet
    /// Lives while the window is open: a key a screen reader holds is handed back only while it does.
    std::shared_ptr<bool> open_;
};

/// Runs nested turns of the run loop until `done` says so; also ends, answering false, when `stillWanted`
/// turns false (the view the piece belongs to has gone) or the host asks the nested loops to end (it is
/// closing down). True when `done` ended it.
bool runModalLoop(
    Platform::WindowSystem& system, const std::function<bool()>& done, const std::function<bool()>& stillWanted);

/// Marks a modal panel (an alert, a file panel) as up for its scope; menu-bar commands wait meanwhile.
class ModalPanelScope {
public:
    ModalPanelScope();
    ~ModalPanelScope();
    ModalPanelScope(const ModalPanelScope&) = delete;
    ModalPanelScope& operator=(const ModalPanelScope&) = delete;
    static bool isAnyUp();
};

/// A rectangle of `size` placed with its top-left corner at `at`, moved onto the screen that holds `at`.
Rect placeOnScreen(Platform::WindowSystem& system, Point at, Size size);

} // namespace UI::Native
