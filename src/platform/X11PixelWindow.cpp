/*
 * Opens a private connection to the X display, creates one window on it and copies pixel blocks to
 * and from that window. Creation fills a Connection step by step and gives up by returning null,
 * leaving the Connection's destructor to release whatever exists so far. A finished window
 * therefore has a live display, window and GC until it is destroyed. Showing and reading first
 * check the rectangle against the size fixed at creation, then rely on the shared X11 pixel
 * functions. A separate function reads one pixel of the root window through a short-lived
 * connection.
 */
#include "platform/X11PixelWindow.h"

#include "platform/X11ErrorTrap.h"
#include "platform/X11EventWait.h"
#include "platform/X11Pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Platform {

namespace {

// Long enough for a loaded machine's server to map a window; a display that takes longer is broken.
constexpr int kMapTimeoutMs = 5000;

// The first function picks the Expose event of this window; the second does nothing with the
// events it is given. The window must have ExposureMask selected before it is mapped, or the wait
// runs into the timeout.
bool waitForExpose(Display* display, Window window)
{
    XEvent event;
    return waitForX11Event(
        display, kMapTimeoutMs, event,
        [window](const XEvent& e) { return e.type == Expose && e.xexpose.window == window; }, [](XEvent&) {});
}

} // namespace

// Owns the X resources of one window. A null or zero member means that it was not created yet;
// visual belongs to the display and is not freed here.
struct X11PixelWindow::Connection {
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;

    // Each handle is tested because create() can stop between any two of them. The display is
    // closed last, since the other calls need it.
    ~Connection()
    {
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
    : connection_(std::move(connection))
    , width_(width)
    , height_(height)
{
}

X11PixelWindow::~X11PixelWindow() = default;

std::unique_ptr<X11PixelWindow> X11PixelWindow::create(int x, int y, int width, int height, const std::string& title)
{
    // X11 refuses windows with a zero side, and a negative one would become huge in the unsigned
    // casts below.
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
    if (!findX11PixelVisual(display, screen, info))
        return nullptr;
    connection->visual = info.visual;
    const Window root = RootWindow(display, screen);
    connection->colormap = XCreateColormap(display, root, info.visual, AllocNone);
    XSetWindowAttributes attributes{};
    // A window whose visual may differ from its parent's needs its own colormap and a border
    // pixel; the inherited defaults would make the server answer BadMatch.
    attributes.colormap = connection->colormap;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    connection->window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
        0, kX11PixelDepth, InputOutput, info.visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask,
        &attributes);
    if (!connection->window)
        return nullptr;
    XStoreName(display, connection->window, title.c_str());
    XSizeHints hints{};
    // Marks place and size as the user's choice, which window managers usually respect instead of
    // placing the window themselves.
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

unsigned long X11PixelWindow::getWindowId() const { return connection_->window; }

bool X11PixelWindow::showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    // PixelSpan takes both origins before the size, unlike this method's parameters.
    PixelSpan span{srcX, srcY, dstX, dstY, width, height};
    // Nothing left after clipping counts as success, since there is nothing to draw.
    if (!clipPixelSpan(block, width_, height_, span))
        return true;
    Display* display = connection_->display;
    X11ErrorTrap trap(display);
    return putX11Pixels(display, connection_->window, connection_->gc, block, span) && !trap.failed();
}

bool X11PixelWindow::readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const
{
    // The rectangle is refused rather than clipped, so that a successful read has exactly width *
    // height words.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_)
        return false;
    return readX11Pixels(connection_->display, connection_->window, x, y, width, height, out);
}

bool readScreenPixel(int x, int y, std::uint32_t& rgb)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    bool found = false;
    // Outside the screen there is nothing to read, and rgb keeps its old value.
    if (x >= 0 && y >= 0 && x < DisplayWidth(display, screen) && y < DisplayHeight(display, screen)) {
        std::vector<std::uint32_t> pixel;
        found = readX11Pixels(display, RootWindow(display, screen), x, y, 1, 1, pixel);
        // Drops the opaque alpha that readX11Pixels adds: 0xFF336699 becomes 0x00336699.
        if (found)
            rgb = pixel[0] & 0x00FFFFFFu;
    }
    XCloseDisplay(display);
    return found;
}

} // namespace Platform
