#pragma once

#include "base/CheckedValue.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>

// Same-size copies and blends of pixel rectangles between 32-bit buffers. The kernels take raw rows and
// trust the rectangles to lie inside both buffers (clipBlitRects makes them so); they clamp only the
// columns to each stride and the first row to row 0. Reentrant, no allocation; the caller's thread.
namespace UI {

class DIBits;
namespace Native {
class DIBSection;
}

/// Blend false with alpha 255 copies rows as they are. Otherwise each pixel is weighted by its own alpha
/// (times `alpha` when below 255) and blended pixels become opaque.
void blitPixels(bool blend, const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, Point dstTopLeft, std::uint8_t alpha);

/// As blitPixels, but the per-pixel blend at alpha 255 counts the source alpha twice and keeps the larger
/// of source and destination alpha, so translucent layers can be stacked without going opaque.
void blitPixelsMaxAlpha(bool blend, const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, Point dstTopLeft, std::uint8_t alpha);

/// Alpha 0 here means "no constant alpha": blend false copies, blend true blends by the source's own
/// alpha with a little noise against banding. The noise restarts at every call, so repeated draws agree.
void blitPixelsDithered(bool blend, const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, Point dstTopLeft, std::uint8_t alpha);

/// Trims both rectangles to the buffers and the optional clip, keeping them the same size and mapping the
/// same pixels. The destination comes back empty when nothing is left.
void clipBlitRects(
    Rect& srcRect, Rect& dstRect, int srcWidth, int srcHeight, Size dstSize, const checked_value<Rect>& clip);

// Buffer-level forms: each clips with clipBlitRects against both buffers and the optional clip (in
// destination pixels), then runs its kernel.
void blitDIBSection(const Native::DIBSection& src, Point srcOrigin, Size size, Native::DIBSection& dst, Point dstPoint,
    bool blend, std::uint8_t alpha, const checked_value<Rect>& clip);
void blitDIBSectionMaxAlpha(const Native::DIBSection& src, Point srcOrigin, Size size, Native::DIBSection& dst,
    Point dstPoint, bool blend, std::uint8_t alpha, const checked_value<Rect>& clip);
void copyDIBSectionToDIBits(const Native::DIBSection& src, const Rect& srcRect, DIBits& dst, Point dstPoint, bool blend,
    std::uint8_t alpha, const checked_value<Rect>& clip);
/// Composites by per-pixel alpha when the bitmap says it has any.
void blitDIBits(const DIBits& src, const Rect& srcRect, Native::DIBSection& dst, Point dstPoint, std::uint8_t alpha,
    const checked_value<Rect>& clip);
void blitDIBits(const std::shared_ptr<DIBits>& src, const Rect& srcRect, Native::DIBSection& dst, Point dstPoint,
    std::uint8_t alpha, const checked_value<Rect>& clip);
void blitDIBitsDithered(const DIBits& src, const Rect& srcRect, Native::DIBSection& dst, Point dstPoint,
    std::uint8_t alpha, const checked_value<Rect>& clip);

} // namespace UI
