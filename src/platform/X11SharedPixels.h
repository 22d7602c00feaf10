#pragma once

// For the platform's X11 sources only: presenting back buffers that live in shared memory. The server
// attaches a back buffer's segment once and then reads the pixels where they were drawn, so a repaint
// sends a rectangle, not its pixels. Main thread, on the window system's connection.

#include "platform/PixelSurface.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <map>
#include <memory>

namespace Platform {

class X11SharedPixels {
public:
    /// Null when the server lacks the shared-memory extension; otherwise new back buffers come from shared
    /// segments until this object goes.
    static std::unique_ptr<X11SharedPixels> open(Display* display);
    ~X11SharedPixels();
    X11SharedPixels(const X11SharedPixels&) = delete;
    X11SharedPixels& operator=(const X11SharedPixels&) = delete;

    /// Puts the span of a block that lies in a shared segment and waits until the server has read it, so the
    /// caller may draw again at once. False when the block is not shared or the server refused the segment
    /// (a display on another machine): then the caller sends the pixels the ordinary way, and new back
    /// buffers come from the heap from then on.
    bool put(Drawable drawable, GC gc, const PixelBlock& block, const PixelSpan& span);

    /// The connection has died: the server let go of every segment with it.
    void connectionLost() { connected_ = false; }

private:
    explicit X11SharedPixels(Display* display);
    void detach(int segmentId);

    Display* display_ = nullptr;
    bool connected_ = true;
    bool refused_ = false; // the server cannot reach our memory; this connection no longer asks for segments
    int listenerToken_ = 0;
    std::map<int, std::unique_ptr<XShmSegmentInfo>> attached_;
};

} // namespace Platform
