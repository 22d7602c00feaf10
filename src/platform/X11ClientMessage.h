#pragma once

// For the platform's X11 sources only: never include it from a header that others see.

#include <X11/Xlib.h>

#include <array>

namespace Platform {

/// The five data words of a format-32 client message.
using X11MessageWords = std::array<long, 5>;

/// Sends a format-32 client message of `type` about `window` to `destination`: the window itself, or the
/// root for a request to the window manager, with `eventMask` naming who hears it there. Main thread.
inline void sendX11ClientMessage(Display* display, Window destination, Window window, Atom type,
                                 const X11MessageWords& words, long eventMask = NoEventMask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < words.size(); ++i)
        event.xclient.data.l[i] = words[i];
    XSendEvent(display, destination, False, eventMask, &event);
}

} // namespace Platform
