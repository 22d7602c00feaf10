#include "EditorWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace Adapter {

namespace {

// Xlib's own handler ends the process at the first failed request. The module drops the errors of its
// own connections and hands the rest on here; a window the module has already destroyed is no reason to
// end the session.
int ignoreError(Display*, XErrorEvent*) { return 0; }

} // namespace

struct EditorWindow::Connection {
    Display* display = nullptr;
    Atom deleteWindow = None;
    Atom protocols = None;
    ~Connection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

std::unique_ptr<EditorWindow> EditorWindow::Open(const std::string& title, int width, int height, std::string& whyNot)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        whyNot = "no display is set (DISPLAY is empty)";
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display) {
        whyNot = std::string("the display ") + name + " cannot be opened";
        return nullptr;
    }
    XSetErrorHandler(ignoreError);
    Display* display = connection->display;
    const int screen = DefaultScreen(display);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask;
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, unsigned(width), unsigned(height),
        0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

    // The editor has one size: the window manager is asked to keep it.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);

    XStoreName(display, window, title.c_str());
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.c_str()), int(title.size()));
    XClassHint classHint{};
    std::string resourceName = "tessaly", resourceClass = title;
    classHint.res_name = resourceName.data();
    classHint.res_class = resourceClass.data();
    XSetClassHint(display, window, &classHint);

    connection->protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    connection->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &connection->deleteWindow, 1);
    // The module opens its own connection and builds its view inside this window: the window must exist
    // on the server before its id is handed over. It is mapped later, once the view is in it.
    XSync(display, False);

    std::unique_ptr<EditorWindow> editorWindow(new EditorWindow);
    editorWindow->connection_ = std::move(connection);
    editorWindow->window_ = window;
    return editorWindow;
}

EditorWindow::~EditorWindow()
{
    if (connection_ && connection_->display && window_) {
        XDestroyWindow(connection_->display, Window(window_));
        XSync(connection_->display, False);
    }
}

bool EditorWindow::holdsMappedView() const
{
    Display* display = connection_->display;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, Window(window_), &root, &parent, &children, &count))
        return false;
    bool mapped = false;
    for (unsigned i = 0; i < count && !mapped; ++i) {
        // A child mapped inside a window that is not yet mapped itself is "unviewable", not "unmapped".
        XWindowAttributes attributes{};
        mapped = XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state != IsUnmapped;
    }
    if (children)
        XFree(children);
    return mapped;
}

void EditorWindow::show()
{
    Display* display = connection_->display;
    XMapWindow(display, Window(window_));
    XFlush(display);
}

int EditorWindow::descriptor() const { return ConnectionNumber(connection_->display); }

bool EditorWindow::dispatch()
{
    Display* display = connection_->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == connection_->protocols
            && Atom(event.xclient.data.l[0]) == connection_->deleteWindow)
            closeRequested_ = true;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == Window(window_))
            closeRequested_ = true;
    }
    return closeRequested_;
}

} // namespace Adapter
