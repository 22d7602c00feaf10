#pragma once

// For the platform's X11 sources only: the picture that follows the pointer while one of our drags runs.

#include "platform/X11WindowSystem.h"

namespace Platform {

/// An override-redirect window that shows a drag's picture with its hot spot under the pointer. The
/// window takes no input, so whatever lies below it still gets the drag's messages, and it is shaped to
/// the picture's pixels that are at least half opaque: without a compositor a window is all or nothing
/// at each pixel. Main thread; the window goes with the object.
class X11DragImage {
public:
    /// Shows nothing when the picture is empty or the server cannot shape windows.
    X11DragImage(X11WindowSystem& system, const PixelBlock& image, WindowPoint hotSpot);
    ~X11DragImage();
    X11DragImage(const X11DragImage&) = delete;
    X11DragImage& operator=(const X11DragImage&) = delete;

    /// Puts the hot spot at the root point (device pixels) and shows the window if it was not yet.
    void follow(int rootX, int rootY);
    /// Takes the picture off the screen for good: later calls to `follow` show nothing.
    void remove();
    /// True while the picture is on the screen.
    bool isShown() const { return window_ && mapped_; }

private:
    X11WindowSystem& system_;
    Window window_ = 0;
    int hotX_ = 0;
    int hotY_ = 0;
    bool mapped_ = false;
};

} // namespace Platform
