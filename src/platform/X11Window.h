#pragma once

// For the platform's X11 sources only (it includes Xlib): one window of the X11 back end.

#include "platform/X11WindowSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform {

/// One window of ours: a top-level, a popup, or a child of another client's window. Its X11 window
/// lives as long as the object, unless the server destroys it first (its parent went). Main thread.
class X11Window final : public NativeWindow {
public:
    /// Null when the window cannot be made (for a child: the parent is gone).
    static std::unique_ptr<X11Window> create(X11WindowSystem& system, const Options& options);
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // PixelSurface: the content in device pixels.
    int getWidth() const override { return system_.toDevice(rect_.width); }
    int getHeight() const override { return system_.toDevice(rect_.height); }
    bool showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY) override;
    bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const override;

    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
    Kind getKind() const override { return options_.kind; }
    std::uintptr_t getHandle() const override { return window_; }
    WindowRect getRect() const override { return rect_; }
    void setRect(const WindowRect& rect) override;
    void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    FrameExtents getFrameExtents() const override;
    WindowPoint getScreenOrigin() const override;
    float getScaleFactor() const override { return system_.scale(); }
    void setTitle(const std::string& title) override;
    std::string getTitle() const override { return title_; }
    void setTransientFor(NativeWindow* parent) override;
    void setTransientForHandle(std::uintptr_t parentHandle) override;
    void setVisible(bool visible, bool activate) override;
    bool isVisible() const override { return visible_; }
    bool isViewable() const override;
    void raise() override;
    void lower() override;
    void takeFocus() override;
    bool hasFocus() const override;
    void setOpacity(float opacity) override;
    void setMaximized(bool maximized) override;
    bool isMaximized() const override { return maximized_; }
    void setMinimized(bool minimized) override;
    bool isMinimized() const override { return minimized_; }
    void setFullScreen(bool fullScreen) override;
    bool isFullScreen() const override { return fullScreen_; }
    WindowPoint getPointerPosition() const override;
    void setCursor(const std::shared_ptr<CursorImage>& cursor) override;
    bool grabInput() override;
    void releaseInput() override;
    void forwardKeyToParent(const WindowEvent& key) override;
    void setDropTypes(const std::vector<std::string>& types) override;
    void answerDrag(std::uint32_t operation) override;
    std::optional<std::vector<std::uint8_t>> getDropData(const std::string& type) override;

    // For the window system ---------------------------------------------------------------------------
    Window id() const { return window_; }
    /// The server destroyed the window (its parent went); no request may name it any more.
    bool isGone() const { return gone_; }
    const std::vector<std::string>& dropTypes() const { return dropTypes_; }
    bool acceptsFocus() const { return options_.acceptsFocus; }

private:
    friend class X11WindowSystem;
    friend class X11DragAndDrop;
    X11Window(X11WindowSystem& system, const Options& options, Window window);

    void deliver(const WindowEvent& event);
    void applySizeHints();
    void applyDecorationHints();
    /// Adds or removes states in the window manager's list: asks the manager while the window is
    /// mapped, writes the list itself before (the manager reads it when mapping).
    void changeNetState(Atom first, Atom second, bool set);
    void readNetState();
    void readFrameExtents();
    void focusNow();

    X11WindowSystem& system_;
    Options options_;
    Window window_ = 0;
    GC gc_ = nullptr;
    EventHandler handler_;
    WindowRect rect_;
    WindowRect reportedRect_;
    Window parent_ = 0; ///< the window ours sits in now: the root, a manager's frame or the host's window
    std::string title_;
    FrameExtents extents_;
    bool visible_ = false;
    bool mapped_ = false;
    bool focusWhenMapped_ = false;
    bool focused_ = false;
    bool maximized_ = false;
    bool minimized_ = false;
    bool fullScreen_ = false;
    bool gone_ = false;
    bool grabbed_ = false; ///< has the server's grabs, as the window system's holder of all input
    int minWidth_ = 0;
    int minHeight_ = 0;
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    std::shared_ptr<CursorImage> cursor_;
    std::vector<std::string> dropTypes_;
};

} // namespace Platform
