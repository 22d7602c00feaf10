#pragma once

// Where a back buffer's pixels are shown. The window tree is drawn in software into 32-bit words
// 0xAARRGGBB, rows from the top (bytes in memory blue, green, red, alpha); a surface puts rectangles of
// such a block on the screen, or, without a display, keeps them in memory where tests and the headless
// window system read them back. The alpha byte is not shown: what appears is always opaque.

#include <cstdint>
#include <vector>

namespace Platform {

/// A block of pixel words owned by the caller.
struct PixelBlock {
    const std::uint32_t* pixels = nullptr;
    int strideWords = 0;
    int width = 0;
    int height = 0;
};

/// A copy of (srcX, srcY, width, height) of a block to (dstX, dstY) of a surface, cut to both.
struct PixelSpan {
    int srcX = 0;
    int srcY = 0;
    int dstX = 0;
    int dstY = 0;
    int width = 0;
    int height = 0;
};

/// Cuts a copy to the block and to a surface of `surfaceWidth` x `surfaceHeight`, moving both corners
/// together; false when nothing is left.
bool clipPixelSpan(const PixelBlock& block, int surfaceWidth, int surfaceHeight, PixelSpan& span);

/// One place that shows pixels. Called on the thread that owns the window system (the main thread).
class PixelSurface {
public:
    virtual ~PixelSurface() = default;

    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    /// Shows the block's rectangle (srcX, srcY, width, height) with its top-left corner at (dstX, dstY)
    /// of the surface. Whatever lies outside the block or the surface is left out. False when nothing could be
    /// shown because the surface is gone.
    virtual bool showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY) = 0;
    /// What the surface shows in (x, y, width, height), as opaque 0xFFRRGGBB words row by row; false when
    /// the rectangle does not lie inside the surface or cannot be read.
    virtual bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const = 0;
};

/// A surface in memory, for running without a display. Starts opaque black.
class MemoryPixelSurface : public PixelSurface {
public:
    MemoryPixelSurface(int width, int height);

    int getWidth() const override { return width_; }
    int getHeight() const override { return height_; }
    bool showPixels(const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY) override;
    bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const override;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> shown_;
};

} // namespace Platform
