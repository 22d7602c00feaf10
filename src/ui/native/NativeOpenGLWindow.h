#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

namespace Platform {
class GLSurface;
class NativeWindow;
} // namespace Platform

namespace UI {

/// A window whose content OpenGL draws, in a surface of its own laid over the window's rectangle in the
/// frame's native window, instead of the frame's software back buffer. The surface is made at the first
/// paint (again whenever the frame's native window changed), follows the window's size, goes off the
/// screen while the window is hidden, and is released when the host window goes away or this window is
/// destroyed. A derived class draws in `drawGL`:
///
///     const bool current = makeContextCurrent();
///     ... OpenGL calls ...
///     swapBuffers();
///     if (current) doneCurrent();
///
/// Main thread, inside the frame's paint or `redrawSurface`, and the UI code token.
class NativeOpenGLWindow : public Window {
public:
    NativeOpenGLWindow(Frame* frame, Window* parent, String name);
    ~NativeOpenGLWindow() override;

    /// Attaches the surface when needed and has it drawn; paints nothing into the back buffer, and no
    /// children.
    void draw(DrawContext& context) override;
    void resized() override;
    void shown() override;
    void hidden() override;

    /// Selects four samples a pixel for the next surface; a change replaces the surface at once.
    void setMultisample(bool multisample);
    bool isMultisample() const { return multisample_; }

    /// False without a surface, or when this window's context is current already; true once it is.
    bool makeContextCurrent();
    void doneCurrent();
    void swapBuffers();

    /// Takes the surface away (clearing it first), so that no OpenGL call reaches a window that is gone.
    void releaseView();
    /// Replaces the surface with a new one of the current settings, placed over the window.
    void createView();

    bool hasView() const { return surface_ != nullptr; }
    /// Draws the surface at once, outside the frame's paint, where it is on screen already. The surface
    /// covers the frame's own pixels here, so an animation that changes only this window has the frame
    /// repaint and show nothing. False where it cannot (no surface yet, the frame's native window changed,
    /// or nothing is on screen), and the caller invalidates instead.
    bool redrawSurface();
    Platform::GLSurface* getSurface() const { return surface_.get(); }

protected:
    /// `dirty` is in this window's coordinates.
    virtual void drawGL(const Rect& dirty) = 0;
    /// After the surface was made or resized; the viewport already matches it.
    virtual void reshapeGL() = 0;
    /// Once, with a new surface's context current.
    virtual void prepareGL() = 0;
    /// With the context current, just before the surface goes.
    virtual void clearGL() = 0;
    virtual void aboutToMakeCurrent() { }
    virtual void afterDoneCurrent() { }

private:
    /// The native window of the frame's view, or null.
    Platform::NativeWindow* frameNativeWindow() const;
    void place();
    void dropSurface(bool clear);

    bool multisample_ = false;
    std::unique_ptr<Platform::GLSurface> surface_;
    /// The native window the surface lives in; compared with the frame's at each paint.
    Platform::NativeWindow* attachedTo_ = nullptr;
    std::vector<ScopedConnection> hostConnections_;
};

} // namespace UI
