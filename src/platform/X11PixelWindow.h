#pragma once

// Pixels on the X display through a connection of their own, for tools and tests that need a plain window
// or the screen's colours without the window system.

#include "platform/PixelSurface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

/// A plain top-level X11 window that shows pixels, on its own connection to the display named by the
/// environment. It appears on creation; the back buffer is put on it as it is, without conversion, so it
/// needs the display's usual 24-bit true-colour visual.
class X11PixelWindow : public PixelSurface {
public:
    /// Null when there is no display or it lacks that visual. Waits until the window is on screen.
    static std::unique_ptr<X11PixelWindow> create(int x, int y, int width, int height, const std::string& title);
    ~X11PixelWindow() override;
    X11PixelWindow(const X11PixelWindow&) = delete;
    X11PixelWindow& operator=(const X11PixelWindow&) = delete;

    int getWidth() const override { return width_; }
    int getHeight() const override { return height_; }
    bool showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY) override;
    bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const override;

    /// The window's id on the display, for tools that address windows.
    unsigned long getWindowId() const;

private:
    struct Connection;
    X11PixelWindow(std::unique_ptr<Connection> connection, int width, int height);

    std::unique_ptr<Connection> connection_;
    int width_ = 0;
    int height_ = 0;
};

/// The colour the screen shows at (x, y) of the whole screen, as 0x00RRGGBB; false without a display or
/// outside the screen. The colour picker's one read, so it opens and closes a connection of its own.
bool readScreenPixel(int x, int y, std::uint32_t& rgb);

} // namespace Platform
