#pragma once

// For the platform's X11 sources only: never include it from a header that others see.

#include <X11/Xlib.h>

namespace Platform {

/// Xlib's own error handler ends the process, which a guest in someone else's process must never allow.
/// Requests that may fail (a window that vanished, a screen that changed size, a requestor that went
/// away) run inside a trap, which only notes that something failed. The handler is process-wide, so
/// traps are for the main thread.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;
    /// Waits for the server to answer everything sent so far; true when any of it failed.
    bool failed();

    /// Outside any trap, errors of a connection that we opened and keep open (the window system's) are
    /// dropped, while errors of every other connection, the host's own, still reach the handler that was
    /// installed before ours. A host that destroys the window we live in before telling us is the usual
    /// cause: our next request about it fails, and must not end the host. Adopt after opening, release
    /// before closing. A broken connection of ours does not end the process either: the connection's
    /// exit handler (`XSetIOErrorExitHandler`) hears of it.
    static void adopt(Display* display);
    static void release(Display* display);

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

} // namespace Platform
