#pragma once

#include "base/CheckedValue.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>

// Copies and blends between rectangles of different sizes, resampled by a box average or bilinearly.
// Reentrant, no allocation; the caller's thread.
namespace UI {

class DIBits;

enum class StretchFilter : int { Box = 0, Bilinear = 1 };

/// Resamples `srcRect` (source pixels) into `dstRect` (destination pixels). The source is bounded by its
/// stride and `srcHeight`; the scale always comes from the whole destination rectangle, of which only
/// the part inside the clip (when valid), the stride and row 0 downwards is written. Without a valid clip
/// the caller keeps the destination's bottom inside its buffer. Equal sizes blit directly. Blend false
/// stores the resampled pixels; blend true composites them (by their alpha, times `alpha` below 255).
/// A filter other than box or bilinear draws nothing unless the sizes are equal.
void stretchPixels(const std::uint32_t* src, int srcStride, int srcHeight, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, const Rect& dstRect, const checked_value<Rect>& clip, bool blend, std::uint8_t alpha, int filter);
/// The compositing form the draw context uses.
void stretchPixels(const std::uint32_t* src, int srcStride, int srcHeight, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, const Rect& dstRect, const checked_value<Rect>& clip, std::uint8_t alpha, int filter);

/// Bitmap to bitmap, replacing pixels (alpha included) and taking over the source's alpha flag. The
/// source rectangle is cut to its bitmap first; the destination is scaled whole and cropped to its
/// bitmap.
void stretchBitmap(const std::shared_ptr<DIBits>& src, const Rect& srcRect, const std::shared_ptr<DIBits>& dst,
    const Rect& dstRect, int filter);

} // namespace UI
