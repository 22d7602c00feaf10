#pragma once

#include "ui/native/HVFrameView.h"

#include <memory>

namespace UI::Native {

class SystemHostWindow;

/// What both delegates share: the host window (not owned) and the canvas's code token, taken when the
/// delegate is made. Main thread.
class HVDelegateBase : public HVFrameViewDelegate {
public:
    explicit HVDelegateBase(SystemHostWindow* hostWindow);

    void hvFrameViewDidResize(HVFrameView& view) override;
    Frame* getFrame() override;
    HostWindowBase* getHostWindow() override;
    std::shared_ptr<CanvasUICodeToken> getCodeToken() override { return token_; }

protected:
    /// Runs `work` with the token entered, leaving it however `work` ends.
    template <class Work> void inTokenScope(Work&& work);
    /// The window or view went away underneath: the host window closes and takes the rest of the editor's
    /// window down, under the token like every other entry.
    void destroyHostWindow();

    SystemHostWindow* hostWindow_ = nullptr;
    std::shared_ptr<CanvasUICodeToken> token_;
};

/// The delegate of a view embedded in the host's window: there is no window to listen to, only the
/// view's own life.
class HVFrameDelegate final : public HVDelegateBase {
public:
    using HVDelegateBase::HVDelegateBase;
    /// The host took our view's home away: the host window's native side goes too.
    void hvFrameViewWillDeallocate(HVFrameView& view) override;
};

/// The delegate of a host window with a window of its own: it turns the window's notices into the host
/// window's operations and signals.
class HVWindowDelegate final : public HVDelegateBase {
public:
    using HVDelegateBase::HVDelegateBase;
    /// The window, not the view, ends such a host window.
    void hvFrameViewWillDeallocate(HVFrameView&) override { }
    /// The close handshake: close-requested handlers may veto by setting `closeVetoed`.
    bool windowShouldClose() override;
    void windowWillClose() override;
    void windowDidResize() override;
    void windowDidMove() override;
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    void windowDidEnterFullScreen();
    void windowDidExitFullScreen();
    /// The size the user may resize to, for a proposed outer size.
    Size windowWillResize(Size proposedFrameSize);
    /// Re-sends a key to the window of the host window's key-forward view when that is another window.
    bool forwardKeyEvent(const Platform::WindowEvent& key) override;
};

} // namespace UI::Native
