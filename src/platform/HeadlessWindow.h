/*
 * Declares a window without a screen, whose state can be read back by the code that drives it. The
 * NativeWindow overrides either store a value or pass the request to the window system, and the
 * plain getters expose what was stored. The two classes are friends in practice: the window system
 * writes the rectangle and scale directly and delivers events, while the window uses the system's
 * focus, pointer and list of windows. The system is held by reference and has to outlive its
 * windows.
 */
#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// Only a reference is needed here; the source file includes the full class.
class HeadlessWindowSystem;

/// A headless window: a rectangle in the stack with a memory surface of its size. Main thread.
class HeadlessWindow final : public NativeWindow {
public:
    HeadlessWindow(HeadlessWindowSystem& system, const Options& options, std::uintptr_t handle);
    // Gives up the input grab and takes the window out of the system's lists.
    ~HeadlessWindow() override;

    // PixelSurface: the content in device pixels.
    int getWidth() const override { return surface_.getWidth(); }
    int getHeight() const override { return surface_.getHeight(); }
    bool showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY) override;
    bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const override;

    // Replaces the earlier handler; while it is empty, delivered events are dropped.
    void setEventHandler(EventHandler handler) override { handler_ = std::move(handler); }
    Kind getKind() const override { return options_.kind; }
    std::uintptr_t getHandle() const override { return handle_; }
    WindowRect getRect() const override { return rect_; }
    void setRect(const WindowRect& rect) override;
    void setSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
    FrameExtents getFrameExtents() const override;
    WindowPoint getScreenOrigin() const override;
    float getScaleFactor() const override { return scale_; }
    void setTitle(const std::string& title) override { title_ = title; }
    std::string getTitle() const override { return title_; }
    // Keeps the handle and not the pointer, so the parent may be destroyed first; null clears the
    // relation to 0.
    void setTransientFor(NativeWindow* parent) override { transientFor_ = parent ? parent->getHandle() : 0; }
    void setTransientForHandle(std::uintptr_t parentHandle) override { transientFor_ = parentHandle; }
    void setVisible(bool visible, bool activate) override;
    bool isVisible() const override { return visible_; }
    bool isViewable() const override;
    void raise() override;
    void lower() override;
    void takeFocus() override;
    bool hasFocus() const override;
    void setOpacity(float opacity) override;
    // Maximizing and minimizing are only recorded: the rectangle stays the same and no event is
    // queued.
    void setMaximized(bool maximized) override { maximized_ = maximized; }
    bool isMaximized() const override { return maximized_; }
    void setMinimized(bool minimized) override { minimized_ = minimized; }
    bool isMinimized() const override { return minimized_; }
    // Recorded like the two states above, but `getFrameExtents` also reads it and reports no frame
    // while it is set.
    void setFullScreen(bool fullScreen) override { fullScreen_ = fullScreen; }
    bool isFullScreen() const override { return fullScreen_; }
    WindowPoint getPointerPosition() const override;
    void setCursor(const std::shared_ptr<CursorImage>& cursor) override { cursor_ = cursor; }
    bool grabInput() override;
    void releaseInput() override;
    void forwardKeyToParent(const WindowEvent& key) override;
    void setDropTypes(const std::vector<std::string>& types) override { dropTypes_ = types; }
    // Called from a handler during a drag; `HeadlessWindowSystem::runDrag` reads the value back
    // once the handler has returned.
    void answerDrag(std::uint32_t operation) override { dragAnswer_ = operation; }
    std::optional<std::vector<std::uint8_t>> getDropData(const std::string& type) override;

    // What the driver reads -----------------------------------------------------------------------------
    std::uintptr_t getParentHandle() const { return options_.parentHandle; }
    std::uintptr_t getTransientFor() const { return transientFor_; }
    float getOpacity() const { return opacity_; }
    const std::shared_ptr<CursorImage>& getCursor() const { return cursor_; }
    bool hasInputGrab() const { return grabbed_; }
    int getMinWidth() const { return minWidth_; }
    int getMinHeight() const { return minHeight_; }
    int getMaxWidth() const { return maxWidth_; }
    int getMaxHeight() const { return maxHeight_; }
    const std::vector<std::string>& getDropTypes() const { return dropTypes_; }
    std::uint32_t getDragAnswer() const { return dragAnswer_; }
    /// Keys handed on to the host, in order.
    const std::vector<WindowEvent>& getForwardedKeys() const { return forwardedKeys_; }
    /// Data a test drop offers; `getDropData` reads it.
    void setDropData(std::vector<WindowSystem::ClipboardEntry> data) { dropData_ = std::move(data); }
    /// How many rectangles were shown since the window was made.
    int getShowCount() const { return showCount_; }
    const Options& getOptions() const { return options_; }

private:
    // The system calls the two private methods and sets `rect_` and `scale_` when it plays the
    // part of the user or the screen. Code that does so has to call `resizeSurface` afterwards.
    friend class HeadlessWindowSystem;
    void deliver(const WindowEvent& event);
    void resizeSurface();

    HeadlessWindowSystem& system_;
    Options options_;
    // Fixed for the life of the window. Queued events carry it in place of a pointer.
    std::uintptr_t handle_ = 0;
    EventHandler handler_;
    // In units before scaling; a child's position is relative to its parent, that of other kinds
    // is on the screen.
    WindowRect rect_;
    std::string title_;
    std::uintptr_t transientFor_ = 0;
    // Device pixels per unit of `rect_`: at 2.0 a window 300 wide has a surface 600 wide.
    float scale_ = 1.0f;
    // Its size follows from `rect_` and `scale_`; `resizeSurface` replaces the whole object when
    // that size changes.
    MemoryPixelSurface surface_{0, 0};
    bool visible_ = false;
    bool maximized_ = false;
    bool minimized_ = false;
    bool fullScreen_ = false;
    // True for at most one window of a system, which `grabInput` ensures by looking at the others
    // first.
    bool grabbed_ = false;
    float opacity_ = 1.0f;
    // The four limits are stored for reading back, with negative values raised to 0.
    int minWidth_ = 0;
    int minHeight_ = 0;
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    std::shared_ptr<CursorImage> cursor_;
    std::vector<std::string> dropTypes_;
    // Reset to 0 when a drag enters the window, so an answer to an earlier drag does not count.
    std::uint32_t dragAnswer_ = 0;
    std::vector<WindowSystem::ClipboardEntry> dropData_;
    std::vector<WindowEvent> forwardedKeys_;
    int showCount_ = 0;
};

} // namespace Platform
