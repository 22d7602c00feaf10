/*
 * Copies rectangles of 32-bit pixel words into a surface held in memory and reads them back. A
 * write first goes through clipPixelSpan, which trims it to both block and surface, so the row
 * loops carry no bounds checks. Reads are not trimmed: a rectangle that does not fit is refused
 * whole. Stored words have their alpha bits set from construction on, so reads copy them
 * unchanged.
 */
#include "platform/PixelSurface.h"

#include <algorithm>

namespace Platform {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Moves the start of one axis of the span up to `limit`, keeping source and destination paired.
void cutStart(int& start, int& other, int& length, int limit)
{
    if (start < limit) {
        const int cut = limit - start;
        start += cut;
        other += cut;
        length -= cut;
    }
}

} // namespace

bool clipPixelSpan(const PixelBlock& block, int surfaceWidth, int surfaceHeight, PixelSpan& span)
{
    if (!block.pixels)
        return false;
    cutStart(span.srcX, span.dstX, span.width, 0);
    cutStart(span.srcY, span.dstY, span.height, 0);
    // These cuts only raise srcX and srcY, so the lower limit set above still holds. With srcX -2,
    // dstX -5 and width 10, the first cut gives 0, -3, 8 and this one 3, 0, 5.
    cutStart(span.dstX, span.srcX, span.width, 0);
    cutStart(span.dstY, span.srcY, span.height, 0);
    // A start past the far edge makes a difference negative, which the final test reports as
    // nothing left.
    span.width = std::min({span.width, block.width - span.srcX, surfaceWidth - span.dstX});
    span.height = std::min({span.height, block.height - span.srcY, surfaceHeight - span.dstY});
    return span.width > 0 && span.height > 0;
}

MemoryPixelSurface::MemoryPixelSurface(int width, int height)
    : width_(std::max(width, 0))
    , height_(std::max(height, 0))
    , shown_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), kOpaque)
{
}

bool MemoryPixelSurface::showPixels(
    const PixelBlock& block, int srcX, int srcY, int width, int height, int dstX, int dstY)
{
    PixelSpan span{srcX, srcY, dstX, dstY, width, height};
    if (!clipPixelSpan(block, width_, height_, span))
        return true;
    for (int y = 0; y < span.height; ++y) {
        const std::uint32_t* from
            = block.pixels + static_cast<std::ptrdiff_t>(span.srcY + y) * block.strideWords + span.srcX;
        std::uint32_t* to = shown_.data() + static_cast<std::ptrdiff_t>(span.dstY + y) * width_ + span.dstX;
        // A screen has no transparency: the alpha byte is dropped as a window would drop it.
        for (int x = 0; x < span.width; ++x)
            to[x] = from[x] | kOpaque;
    }
    return true;
}

bool MemoryPixelSurface::readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) const
{
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > width_ || y + height > height_)
        return false;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        std::copy_n(shown_.data() + static_cast<std::ptrdiff_t>(y + row) * width_ + x, width,
            out.data() + static_cast<std::ptrdiff_t>(row) * width);
    return true;
}

} // namespace Platform
