#include "platform/X11SharedPixels.h"

#include "platform/PixelMemory.h"
#include "platform/X11ErrorTrap.h"
#include "platform/X11Pixels.h"

#include <X11/Xutil.h>

namespace Platform {

std::unique_ptr<X11SharedPixels> X11SharedPixels::open(Display* display)
{
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display, &major, &minor, &pixmaps))
        return nullptr;
    return std::unique_ptr<X11SharedPixels>(new X11SharedPixels(display));
}

X11SharedPixels::X11SharedPixels(Display* display)
    : display_(display)
{
    listenerToken_ = addSharedSegmentListener([this](int segmentId) { detach(segmentId); });
    enableSharedPixelMemory(true);
}

X11SharedPixels::~X11SharedPixels()
{
    if (!refused_)
        enableSharedPixelMemory(false);
    removeSharedSegmentListener(listenerToken_);
    // Back buffers may outlive the connection; the server must not hold their segments past it.
    while (!attached_.empty())
        detach(attached_.begin()->first);
}

void X11SharedPixels::detach(int segmentId)
{
    const auto found = attached_.find(segmentId);
    if (found == attached_.end())
        return;
    if (connected_) {
        X11ErrorTrap trap(display_);
        XShmDetach(display_, found->second.get());
        XSync(display_, False);
    }
    attached_.erase(found);
}

bool X11SharedPixels::put(Drawable drawable, GC gc, const PixelBlock& block, const PixelSpan& span)
{
    int segmentId = -1;
    const void* segmentStart = nullptr;
    if (refused_ || !connected_ || !findSharedPixelSegment(block.pixels, segmentId, segmentStart))
        return false;
    auto found = attached_.find(segmentId);
    if (found == attached_.end()) {
        auto info = std::make_unique<XShmSegmentInfo>();
        info->shmid = segmentId;
        info->shmaddr = static_cast<char*>(const_cast<void*>(segmentStart));
        info->readOnly = True;
        X11ErrorTrap trap(display_);
        const bool attached = XShmAttach(display_, info.get()) && (XSync(display_, False), !trap.failed());
        if (!attached) {
            // A server that cannot reach our memory (another machine) refuses every segment alike.
            refused_ = true;
            enableSharedPixelMemory(false);
            return false;
        }
        found = attached_.emplace(segmentId, std::move(info)).first;
    }
    // The server takes a shared image's row length from its width, not from its bytes per row, so the
    // image spans the whole stride; the span was cut to the block's real width already.
    PixelBlock rows = block;
    rows.width = block.strideWords;
    XImage image{};
    if (!describeX11Pixels(rows, image))
        return false;
    image.obdata = reinterpret_cast<char*>(found->second.get());
    X11ErrorTrap trap(display_);
    XShmPutImage(display_, drawable, gc, &image, span.srcX, span.srcY, span.dstX, span.dstY,
        static_cast<unsigned>(span.width), static_cast<unsigned>(span.height), False);
    // The server reads the segment after the request arrives; waiting here keeps the next frame's drawing
    // from tearing the one on its way. One round trip per repaint, none per event.
    XSync(display_, False);
    return !trap.failed();
}

} // namespace Platform
