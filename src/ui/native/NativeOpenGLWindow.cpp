#include "ui/native/NativeOpenGLWindow.h"

#include "platform/WindowSystem.h"
#include "ui/core/Frame.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/PlatformSupport.h"

namespace UI {

namespace {

// The only windowing platform whose windows take an OpenGL surface.
constexpr int kOpenGLPlatformKind = 2;

// The context that is current on the main thread, as far as these windows are concerned.
NativeOpenGLWindow* currentWindow = nullptr;

} // namespace

NativeOpenGLWindow::NativeOpenGLWindow(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
}

NativeOpenGLWindow::~NativeOpenGLWindow()
{
    // Owners usually release first; a window destroyed without that must not leave its surface on
    // screen. The derived part is gone already, so there is nobody left to clear the context.
    dropSurface(false);
}

Platform::NativeWindow* NativeOpenGLWindow::frameNativeWindow() const
{
    Frame* frame = getFrame();
    if (!frame)
        return nullptr;
    Native::HVFrameView* view = Native::HVFrameView::fromNativeView(frame->getNativeView());
    return view ? view->getNativeWindow() : nullptr;
}

void NativeOpenGLWindow::place()
{
    if (!surface_)
        return;
    // Frame coordinates and the native window's share their origin and direction.
    const Rect rect = getAbsoluteRect();
    surface_->setRect({rect.left, rect.top, rect.width(), rect.height()});
}

void NativeOpenGLWindow::releaseView() { dropSurface(true); }

void NativeOpenGLWindow::dropSurface(bool clear)
{
    if (currentWindow == this)
        currentWindow = nullptr;
    if (!surface_)
        return;
    if (clear && surface_->makeCurrent()) {
        clearGL();
        surface_->doneCurrent();
    }
    surface_->setVisible(false);
    surface_.reset();
    attachedTo_ = nullptr;
}

void NativeOpenGLWindow::createView()
{
    releaseView();
    if (Native::platformKind() != kOpenGLPlatformKind)
        return;
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    Platform::NativeWindow* native = frameNativeWindow();
    if (!system || !native)
        return;
    const Rect rect = getAbsoluteRect();
    const Platform::WindowRect placed{rect.left, rect.top, rect.width(), rect.height()};
    surface_
        = multisample_ ? system->createMultisampleGLSurface(*native, placed) : system->createGLSurface(*native, placed);
    if (!surface_)
        return;
    attachedTo_ = native;
    surface_->setVisible(isVisibleWithin(nullptr));
    if (surface_->makeCurrent()) {
        prepareGL();
        surface_->doneCurrent();
    }
    invalidate();
    reshapeGL();
    // A host window that goes away takes its native window, and the surface inside it, along.
    Frame* frame = getFrame();
    if (auto* host = dynamic_cast<Native::HostWindowBase*>(frame ? frame->getHostWindow() : nullptr))
        hostConnections_.emplace_back(host->goingAway.connect(this, [this](Native::HostWindow*) { releaseView(); }));
}

void NativeOpenGLWindow::draw(DrawContext&)
{
    Platform::NativeWindow* native = frameNativeWindow();
    if (!surface_ || attachedTo_ != native)
        createView();
    if (!surface_)
        return;
    surface_->setVisible(true);
    const Rect local(0, getAbsoluteRect().width() - 1, 0, getAbsoluteRect().height() - 1);
    drawGL(local);
}

bool NativeOpenGLWindow::redrawSurface()
{
    Frame* frame = getFrame();
    if (!surface_ || !frame || !frame->isPaintEnabled() || !isVisibleWithin(nullptr) || getDrawAlpha() == 0)
        return false;
    // Where the frame would paint nothing (its view hidden, its window unmapped), nothing is drawn here either.
    const Native::HVFrameView* view = Native::HVFrameView::fromNativeView(frame->getNativeView());
    Platform::NativeWindow* native = view ? view->getNativeWindow() : nullptr;
    if (!native || native != attachedTo_ || view->isHidden() || !native->isVisible())
        return false;
    const Rect local(0, getAbsoluteRect().width() - 1, 0, getAbsoluteRect().height() - 1);
    drawGL(local);
    return true;
}

void NativeOpenGLWindow::resized()
{
    if (!surface_)
        return;
    place();
    invalidate();
    reshapeGL();
}

void NativeOpenGLWindow::shown()
{
    if (surface_)
        surface_->setVisible(isVisibleWithin(nullptr));
}

void NativeOpenGLWindow::hidden()
{
    // A surface is a window of the system's: left alone it would stay on screen over whatever the
    // frame now shows there.
    if (surface_)
        surface_->setVisible(false);
}

void NativeOpenGLWindow::setMultisample(bool multisample)
{
    if (multisample == multisample_)
        return;
    multisample_ = multisample;
    if (surface_)
        createView();
    invalidate();
}

bool NativeOpenGLWindow::makeContextCurrent()
{
    if (!surface_ || currentWindow == this)
        return false;
    aboutToMakeCurrent();
    if (!surface_->makeCurrent())
        return false;
    currentWindow = this;
    return true;
}

void NativeOpenGLWindow::doneCurrent()
{
    if (surface_)
        surface_->doneCurrent();
    if (currentWindow == this)
        currentWindow = nullptr;
    afterDoneCurrent();
}

void NativeOpenGLWindow::swapBuffers()
{
    if (surface_)
        surface_->swapBuffers();
}

} // namespace UI
