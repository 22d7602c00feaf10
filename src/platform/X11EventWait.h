#pragma once

// For the platform's X11 sources only: never include it from a header that others see.

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace Platform {

/// Reads the events of a private connection (one that no run loop serves) until `match` accepts one, or
/// `timeoutMs` passes; false on time-out or when the connection fails. Events that do not match are
/// given to `other`. Blocks the calling thread, which owns the connection.
template <class Match, class Other>
bool waitForX11Event(Display* display, int timeoutMs, XEvent& event, Match match, Other other)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (match(event))
                return true;
            other(event);
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left.count())) < 0)
            return false;
    }
}

} // namespace Platform
