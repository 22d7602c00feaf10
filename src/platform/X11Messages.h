#pragma once

// For the platform's X11 sources only: never include it from a header that others see.

#include <X11/Xlib.h>

#include <array>

namespace Platform {

// What our X11 back end sends other clients directly: client messages, and answers to their requests for
// a selection that we own (the clipboard, a drag's data).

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

/// Where a selection request wants its data: old clients name no property and expect the target's own name.
inline Atom x11RequestedProperty(const XSelectionRequestEvent& request)
{
    return request.property != None ? request.property : request.target;
}

/// Tells the requestor that the data is in `stored` of its window, or with None that it is refused. A
/// requestor that has gone makes the request fail: the caller's error trap notes it.
inline void answerX11SelectionRequest(Display* display, const XSelectionRequestEvent& request, Atom stored)
{
    XEvent event{};
    XSelectionEvent& reply = event.xselection;
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = stored;
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
}

} // namespace Platform
