#include "platform/X11DragImage.h"

#include "platform/X11ErrorTrap.h"
#include "platform/X11Pixels.h"
#include "platform/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace Platform {

namespace {

constexpr std::uint32_t kShownAlpha = 0x80;

/// A one-bit mask of the pixels that are shown, as `XCreateBitmapFromData` reads it: rows padded to
/// whole bytes, the first pixel in the lowest bit.
std::vector<char> opaqueMask(const PixelBlock& image)
{
    const int rowBytes = (image.width + 7) / 8;
    std::vector<char> mask(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = image.pixels + static_cast<std::ptrdiff_t>(y) * image.strideWords;
        char* bits = mask.data() + static_cast<std::ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < image.width; ++x)
            if ((row[x] >> 24) >= kShownAlpha)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (1 << (x % 8)));
    }
    return mask;
}

} // namespace

X11DragImage::X11DragImage(X11WindowSystem& system, const PixelBlock& image, WindowPoint hotSpot)
    : system_(system)
    , hotX_(system.toDevice(hotSpot.x))
    , hotY_(system.toDevice(hotSpot.y))
{
    Display* display = system.display();
    int shapeEvent = 0, shapeError = 0;
    if (!image.pixels || image.width <= 0 || image.height <= 0 || image.strideWords < image.width
        || !XShapeQueryExtension(display, &shapeEvent, &shapeError))
        return;
    X11ErrorTrap trap(display);
    const auto width = static_cast<unsigned>(image.width), height = static_cast<unsigned>(image.height);
    // The picture is the window's background, so the server redraws it without asking us.
    const Pixmap picture = XCreatePixmap(display, system.root(), width, height, system.visual().depth);
    GC gc = XCreateGC(display, picture, 0, nullptr);
    putX11Pixels(display, picture, gc, image, {0, 0, 0, 0, image.width, image.height});
    XFreeGC(display, gc);

    XSetWindowAttributes attributes{};
    attributes.colormap = system.colormap();
    attributes.background_pixmap = picture;
    attributes.border_pixel = 0;
    attributes.override_redirect = True;
    window_ = XCreateWindow(display, system.root(), 0, 0, width, height, 0, system.visual().depth, InputOutput,
        system.visual().visual, CWColormap | CWBackPixmap | CWBorderPixel | CWOverrideRedirect, &attributes);
    XFreePixmap(display, picture);

    std::vector<char> bits = opaqueMask(image);
    const Pixmap mask = XCreateBitmapFromData(display, window_, bits.data(), width, height);
    XShapeCombineMask(display, window_, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(display, mask);
    XShapeCombineRectangles(display, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    // Compositing managers draw drag pictures above everything else.
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DND", False);
    XChangeProperty(display, window_, system.atoms().netWmWindowType, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&type), 1);
    if (trap.failed()) {
        XDestroyWindow(display, window_);
        window_ = 0;
    }
}

X11DragImage::~X11DragImage() { remove(); }

void X11DragImage::remove()
{
    if (window_ && !system_.isConnectionLost()) {
        X11ErrorTrap trap(system_.display());
        XDestroyWindow(system_.display(), window_);
        // Gone from the screen now, not when the queue is next written.
        XFlush(system_.display());
        trap.failed();
        system_.requestService();
    }
    window_ = 0;
    mapped_ = false;
}

void X11DragImage::follow(int rootX, int rootY)
{
    if (!window_ || system_.isConnectionLost())
        return;
    Display* display = system_.display();
    XMoveWindow(display, window_, rootX - hotX_, rootY - hotY_);
    if (!mapped_) {
        XMapRaised(display, window_);
        mapped_ = true;
    }
    XClearWindow(display, window_);
    // The picture keeps up with the pointer, not with the next turn of the loop.
    XFlush(display);
}

} // namespace Platform
