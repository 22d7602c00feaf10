#include "platform/PixelSurface.h"
#include "platform/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstring>

namespace Platform {

namespace {

// Long enough for a loaded machine's server to map a window; a display that takes longer is broken.
constexpr int kMapTimeoutMs = 5000;
constexpr int kDepth = 24;
constexpr int kBitsPerPixel = 32;
constexpr unsigned long kRedMask = 0xFF0000ul, kGreenMask = 0x00FF00ul, kBlueMask = 0x0000FFul;

bool hostIsLittleEndian() {
    const std::uint32_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The channel that `mask` selects, brought to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;
    const unsigned long maximum = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<std::uint32_t>((value * 255ul + maximum / 2) / maximum);
}

std::uint32_t toRGB(const XImage& image, unsigned long pixel) {
    return channel(pixel, image.red_mask) << 16 | channel(pixel, image.green_mask) << 8 |
           channel(pixel, image.blue_mask);
}

/// Reads (x, y, width, height) of a drawable as 0xFFRRGGBB words; the rectangle was checked by the caller.
bool readDrawable(Display* display, Drawable drawable, int x, int y, int width, int height,
                  std::vector<std::uint32_t>& out) {
    XImage* image = nullptr;
    {
        X11ErrorTrap trap(display);
        image = XGetImage(display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
        if (trap.failed() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image)
        return false;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)] =
                0xFF000000u | toRGB(*image, XGetPixel(image, column, row));
    XDestroyImage(image);
    return true;
}

bool waitForExpose(Display* display, Window window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMapTimeoutMs);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == Expose && event.xexpose.window == window)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left.count())) < 0)
            return false;
    }
}

} // namespace

struct X11PixelWindow::Connection {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;

    ~Connection() {
        if (!display)
            return;
        if (gc)
            XFreeGC(display, gc);
        if (window)
            XDestroyWindow(display, window);
        if (colormap)
            XFreeColormap(display, colormap);
        XCloseDisplay(display);
    }
};

X11PixelWindow::X11PixelWindow(std::unique_ptr<Connection> connection, int width, int height)
    : connection_(std::move(connection)), width_(width), height_(height) {}

X11PixelWindow::~X11PixelWindow() = default;

std::unique_ptr<X11PixelWindow> X11PixelWindow::create(int x, int y, int width, int height, const std::string& title) {
    if (width <= 0 || height <= 0)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    Display* display = connection->display;
    if (!display)
        return nullptr;
    const int screen = DefaultScreen(display);
    XVisualInfo info{};
    // Our words are the visual's pixels only when red, green and blue sit where the back buffer keeps them.
    if (!XMatchVisualInfo(display, screen, kDepth, TrueColor, &info) || info.red_mask != kRedMask ||
        info.green_mask != kGreenMask || info.blue_mask != kBlueMask)
        return nullptr;
    connection->visual = info.visual;
    const Window root = RootWindow(display, screen);
    connection->colormap = XCreateColormap(display, root, info.visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = connection->colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    connection->window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                       0, kDepth, InputOutput, info.visual,
                                       CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if (!connection->window)
        return nullptr;
    XStoreName(display, connection->window, title.c_str());
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(display, connection->window, &hints);
    connection->gc = XCreateGC(display, connection->window, 0, nullptr);
    XMapWindow(display, connection->window);
    if (!waitForExpose(display, connection->window))
        return nullptr;
    return std::unique_ptr<X11PixelWindow>(new X11PixelWindow(std::move(connection), width, height));
}

unsigned long X11PixelWindow::getWindowId() const {
    return connection_->window;
}

bool X11PixelWindow::showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX,
                                int dstY) {
    PixelSpan span{srcX, srcY, dstX, dstY, width, height};
    if (!clipPixelSpan(block, width_, height_, span))
        return true;
    // The block is handed to the server as it lies in memory: no copy, no conversion.
    XImage image{};
    image.width = block.width;
    image.height = block.height;
    image.format = ZPixmap;
    image.data = const_cast<char*>(reinterpret_cast<const char*>(block.pixels));
    image.byte_order = hostIsLittleEndian() ? LSBFirst : MSBFirst;
    image.bitmap_unit = kBitsPerPixel;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = kBitsPerPixel;
    image.depth = kDepth;
    image.bytes_per_line = block.strideWords * 4;
    image.bits_per_pixel = kBitsPerPixel;
    image.red_mask = kRedMask;
    image.green_mask = kGreenMask;
    image.blue_mask = kBlueMask;
    if (!XInitImage(&image))
        return false;
    Display* display = connection_->display;
    X11ErrorTrap trap(display);
    XPutImage(display, connection_->window, connection_->gc, &image, span.srcX, span.srcY, span.dstX, span.dstY,
              static_cast<unsigned>(span.width), static_cast<unsigned>(span.height));
    return !trap.failed();
}

bool X11PixelWindow::readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_)
        return false;
    return readDrawable(connection_->display, connection_->window, x, y, width, height, out);
}

bool readScreenPixel(int x, int y, std::uint32_t& rgb) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    bool found = false;
    if (x >= 0 && y >= 0 && x < DisplayWidth(display, screen) && y < DisplayHeight(display, screen)) {
        std::vector<std::uint32_t> pixel;
        found = readDrawable(display, RootWindow(display, screen), x, y, 1, 1, pixel);
        if (found)
            rgb = pixel[0] & 0x00FFFFFFu;
    }
    XCloseDisplay(display);
    return found;
}

} // namespace Platform
