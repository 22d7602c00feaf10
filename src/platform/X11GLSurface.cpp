#include "platform/X11WindowSystem.h"

#include "platform/X11Window.h"

#include "platform/X11ErrorTrap.h"

#include <GL/glx.h>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

// Depth below this and the waveform's layers fight; more is welcome, and multisampling is a bonus.
constexpr int kWantedDepthBits = 24;
constexpr int kWantedSamples = 4;

using SwapIntervalFunction = void (*)(Display*, GLXDrawable, int);

/// An OpenGL child window of one of ours, with a context of the old (compatibility) kind. It takes no
/// input, so clicks on it reach the window it sits in. Main thread.
class X11GLSurface final : public GLSurface {
public:
    X11GLSurface(
        X11WindowSystem& system, Window window, Colormap colormap, GLXContext context, int depthBits, int samples)
        : display_(system.display())
        , connection_(system.connectionToken())
        , window_(window)
        , colormap_(colormap)
        , context_(context)
        , depthBits_(depthBits)
        , samples_(samples)
        , system_(system)
    {
    }

    ~X11GLSurface() override
    {
        // The window we sit in may have taken ours with it; the errors of that are dropped.
        if (!connection_.lock())
            return;
        if (glXGetCurrentContext() == context_)
            glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, context_);
        XDestroyWindow(display_, window_);
        XFreeColormap(display_, colormap_);
        XFlush(display_);
    }

    void setRect(const WindowRect& rect) override
    {
        rect_ = rect;
        apply();
    }

    void setVisible(bool visible) override
    {
        visible_ = visible;
        apply();
    }

    bool makeCurrent() override
    {
        if (!connection_.lock())
            return false;
        return glXMakeCurrent(display_, window_, context_) == True;
    }

    void doneCurrent() override
    {
        if (connection_.lock() && glXGetCurrentContext() == context_)
            glXMakeCurrent(display_, None, nullptr);
    }

    void swapBuffers() override
    {
        if (connection_.lock())
            glXSwapBuffers(display_, window_);
    }

    int depthBits() const override { return depthBits_; }
    int samples() const override { return samples_; }

private:
    void apply()
    {
        if (!connection_.lock())
            return;
        const bool resized = rect_.width != viewportWidth_ || rect_.height != viewportHeight_;
        // An empty rectangle is how callers hide the surface; X11 has no window of that size.
        const int width = system_.toDevice(rect_.width), height = system_.toDevice(rect_.height);
        const bool shown = visible_ && width > 0 && height > 0;
        if (shown) {
            XMoveResizeWindow(display_, window_, system_.toDevice(rect_.x), system_.toDevice(rect_.y),
                static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (!mapped_)
                XMapWindow(display_, window_);
        } else if (mapped_) {
            XUnmapWindow(display_, window_);
        }
        mapped_ = shown;
        if (shown && resized)
            setViewport(width, height);
        XFlush(display_);
    }

    // The viewport belongs to the context; set it here so that callers never need to after a resize.
    void setViewport(int width, int height)
    {
        viewportWidth_ = rect_.width;
        viewportHeight_ = rect_.height;
        GLXContext previous = glXGetCurrentContext();
        GLXDrawable previousDrawable = glXGetCurrentDrawable();
        if (glXMakeCurrent(display_, window_, context_) != True)
            return;
        glViewport(0, 0, width, height);
        if (previous)
            glXMakeCurrent(display_, previousDrawable, previous);
        else
            glXMakeCurrent(display_, None, nullptr);
    }

    Display* display_;
    std::weak_ptr<Display*> connection_;
    Window window_;
    Colormap colormap_;
    GLXContext context_;
    int depthBits_;
    int samples_;
    X11WindowSystem& system_;
    WindowRect rect_;
    bool visible_ = true;
    bool mapped_ = false;
    int viewportWidth_ = -1;
    int viewportHeight_ = -1;
};

} // namespace

std::unique_ptr<GLSurface> X11WindowSystem::createGLSurface(NativeWindow& parent, const WindowRect& rect)
{
    return makeGLSurface(parent, rect, false);
}

std::unique_ptr<GLSurface> X11WindowSystem::createMultisampleGLSurface(NativeWindow& parent, const WindowRect& rect)
{
    return makeGLSurface(parent, rect, true);
}

std::unique_ptr<GLSurface> X11WindowSystem::makeGLSurface(
    NativeWindow& parent, const WindowRect& rect, bool multisample)
{
    if (connectionLost_)
        return nullptr;
    const X11Window* host = findWindow(static_cast<Window>(parent.getHandle()));
    if (!host || host->isGone())
        return nullptr;
    int errorBase = 0, eventBase = 0;
    if (!glXQueryExtension(display_, &errorBase, &eventBase))
        return nullptr;

    const int attributes[]
        = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER,
            True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, kWantedDepthBits, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display_, screen_, attributes, &count);
    if (!configs || count == 0) {
        if (configs)
            XFree(configs);
        return nullptr;
    }
    // The server lists the best first. Without multisampling asked for, take a configuration without
    // it, which software renderers pay dearly for; with it, the first that has enough samples, else the
    // plain one.
    GLXFBConfig chosen = configs[0];
    GLXFBConfig plain = nullptr, sampled = nullptr;
    for (int i = 0; i < count; ++i) {
        int samples = 0;
        glXGetFBConfigAttrib(display_, configs[i], GLX_SAMPLES, &samples);
        if (samples == 0 && !plain)
            plain = configs[i];
        if (samples >= kWantedSamples && !sampled)
            sampled = configs[i];
    }
    if (multisample && sampled)
        chosen = sampled;
    else if (plain)
        chosen = plain;
    XFree(configs);
    int depthBits = 0, samples = 0;
    glXGetFBConfigAttrib(display_, chosen, GLX_DEPTH_SIZE, &depthBits);
    glXGetFBConfigAttrib(display_, chosen, GLX_SAMPLES, &samples);
    XVisualInfo* info = glXGetVisualFromFBConfig(display_, chosen);
    if (!info)
        return nullptr;

    X11ErrorTrap trap(display_);
    const Colormap colormap = XCreateColormap(display_, root_, info->visual, AllocNone);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = colormap;
    windowAttributes.border_pixel = 0;
    windowAttributes.background_pixmap = None;
    // No input of its own: presses fall through to the window underneath, which places context menus.
    windowAttributes.event_mask = 0;
    const Window window = XCreateWindow(display_, host->id(), toDevice(rect.x), toDevice(rect.y),
        static_cast<unsigned>(std::max(toDevice(rect.width), 1)),
        static_cast<unsigned>(std::max(toDevice(rect.height), 1)), 0, info->depth, InputOutput, info->visual,
        CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &windowAttributes);
    XFree(info);
    GLXContext context = window ? glXCreateNewContext(display_, chosen, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    if (trap.failed() || !window || !context) {
        if (context)
            glXDestroyContext(display_, context);
        if (window)
            XDestroyWindow(display_, window);
        XFreeColormap(display_, colormap);
        return nullptr;
    }
    // One frame a refresh, where the driver lets us say so.
    const char* extensions = glXQueryExtensionsString(display_, screen_);
    if (extensions && std::strstr(extensions, "GLX_EXT_swap_control")) {
        const auto setInterval = reinterpret_cast<SwapIntervalFunction>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (setInterval)
            setInterval(display_, window, 1);
    }
    auto surface = std::make_unique<X11GLSurface>(*this, window, colormap, context, depthBits, samples);
    surface->setRect(rect);
    return surface;
}

} // namespace Platform
