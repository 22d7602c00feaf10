#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Adapter {

/// The adapter's own top-level window, which the module's editor is opened inside: a fixed-size X11
/// window with a title, whose close button asks to end the session. It speaks plain Xlib on a connection
/// of its own, apart from the module's. Main thread.
class EditorWindow {
public:
    /// Creates the window on $DISPLAY, off screen until `show`; null, with the reason in `whyNot`, when there is
    /// no display.
    static std::unique_ptr<EditorWindow> Open(const std::string& title, int width, int height, std::string& whyNot);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    /// The X11 window id, which the module takes as its parent view.
    std::uintptr_t handle() const { return window_; }
    /// Whether the server has a window mapped inside this one, as the module's view is once it has opened here.
    bool holdsMappedView() const;
    /// Puts the window on screen.
    void show();
    /// Readable when the display has something for this window.
    int descriptor() const;
    /// Handles what the display sent; true once the user has asked to close the window.
    bool dispatch();
    bool closeRequested() const { return closeRequested_; }

private:
    struct Connection;
    EditorWindow() = default;

    std::unique_ptr<Connection> connection_;
    std::uintptr_t window_ = 0;
    bool closeRequested_ = false;
};

} // namespace Adapter
