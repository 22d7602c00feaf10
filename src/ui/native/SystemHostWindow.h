#pragma once

#include "ui/native/HostWindowBase.h"

#include <memory>
#include <set>
#include <vector>

namespace Platform {
class NativeWindow;
class WindowSystem;
} // namespace Platform

namespace UI::Native {

class HVDelegateBase;
class HVFrameView;

/// A host window on the installed window system. With a parent view it embeds a child window in it (the
/// editor inside the host's window); without one it makes a window of its own: titled, a panel, or a
/// popup outside the window manager's control when borderless. Geometry is in screen coordinates with y
/// downwards; the stored rectangle is the outer one, decoration included. Main thread.
class SystemHostWindow final : public HostWindowBase {
public:
    static constexpr float kMaximumSize = 3.4028234663852886e38f;

    SystemHostWindow(Canvas* canvas, const String& name, Frame* frame, Util::ConfigFile* settings);
    ~SystemHostWindow() override;

    // HostWindow
    void update() override;
    void invalidateRect(const Rect& rect) override;
    bool isMouseInside() const override;

    // HostWindowBase
    void close() override;
    double backingScaleFactor() const override;
    void closeLater() override;
    String getTitle() const override;
    void setTitle(const String& title, bool documentEdited) override;
    void setRepresentedFile(const String& path) override;
    void setParentWindow(void* parentView) override;
    void setResizable(bool resizable, bool force) override;
    void orderFront() override;
    bool isCovered() const override;
    checked_value<float> refreshRate() const override;
    void setFrameRect(int left, int top, int width, int height) override;
    Rect getFrameRect() const override;
    Point getTopLeft() const override;
    Point getPosition() const override;
    bool isZoomed() const override;
    void setZoomed(bool zoomed) override;
    void miniaturize() override;
    void deminiaturize() override;
    void toggleFullScreen() override;
    bool isFullScreen() const override;
    void show(bool activate) override;
    void hide() override;
    void bringToFront(bool showFirst, bool makeKey) override;
    using HostWindowBase::bringToFront;
    void sendToBack(bool showFirst, bool makeKey) override;
    bool isMain() const override;
    void acceptFileDrops() override;
    void setDragTypes(const std::set<String>& typeNames) override;
    void startDrag(::DragSource& source) override;
    void dragFile(const String& path, Point dragStart, const DIBSection* image, Point offset) override;
    void create(void* ownerView, void* parentView, const String& title) override;
    void destroy(bool closeWindow) override;
    void updateGeometry() override;
    void applyContentSize() override;

    HVFrameView* getView() const { return view_ ? frameView_.get() : nullptr; }
    Platform::NativeWindow* getNativeWindow() const;

    /// Live host windows, in the order their views were made.
    static const std::vector<SystemHostWindow*>& registry();
    static SystemHostWindow* findByHandle(std::uintptr_t handle);

private:
    /// The window to raise or lower, shown first when asked; null while there is none.
    Platform::NativeWindow* windowToRestack(bool showFirst, bool makeKey);
    void applyLevelRule();
    /// Tells the native window which drags to offer the view: files when accepted, and the drag types.
    void applyDropTypes();
    void leaveRegistry();

    std::shared_ptr<HVFrameView> frameView_;
    std::unique_ptr<HVDelegateBase> delegateObject_;
    std::unique_ptr<HVDelegateBase> retiredDelegate_;
    void* parentView_ = nullptr;
    std::set<String> dragTypes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace UI::Native
