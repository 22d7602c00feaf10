/*
 * Draws one pixel rectangle into another of a different size. Equal sizes go straight to the
 * clipped blit; otherwise the source is cut to its buffer, a scale is taken per axis against the
 * whole destination, and just the visible destination pixels are visited. For each, a per-axis
 * helper picks the source columns and rows, the four byte channels are averaged or weighted
 * separately, and the rounded result is stored or composited. The bitmap form uses the same path
 * with blending off.
 */
#include "ui/draw/Stretch.h"

#include "ui/draw/Blit.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UI {

namespace {

using namespace PixelOps;

int clampIndex(int v, int size) { return std::clamp(v, 0, size - 1); }

// The clamp comes before the cast because converting a negative float to an unsigned type is
// undefined. In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
std::uint32_t roundChannel(float v)
{
    // Enlarging extrapolates at the first row and column, so sums can leave the byte range.
    return static_cast<std::uint32_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
}

std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// One axis of the box filter: the source span a destination index covers. The span starts half a
// destination pixel early, which keeps the look the artwork was made with.
void boxSpan(int index, float scale, int size, int& first, int& last)
{
    // With scale 2, index 1 covers 1.0 to 3.0 and yields pixels 1 and 2; index 0 covers -1.0 to
    // 1.0 and yields just pixel 0.
    const float a = (static_cast<float>(index) - 0.5f) * scale;
    const float b = a + scale;
    const int s0 = clampIndex(static_cast<int>(a), size);
    const int s1 = clampIndex(static_cast<int>(b), size);
    // When the ends differ, one is dropped: the first if the span reaches at least as far past the
    // start of s1 as it lies before it, otherwise the last. One pixel or more remains either way.
    // Scale 0.5, index 2 covers 0.75 to 1.25; both sides are 0.25, so pixel 1 is taken.
    if (s0 == s1) {
        first = last = s0;
    } else if (b - static_cast<float>(s1) >= static_cast<float>(s1) - a) {
        first = s0 + 1;
        last = s1;
    } else {
        first = s0;
        last = s1 - 1;
    }
}

// One axis of the bilinear filter.
struct Tap {
    int i0 = 0, i1 = 0;
    float f = 0.0f, g = 0.0f;
};

Tap bilinearTap(int index, float scale, float offset, int size)
{
    Tap t;
    const float pos = (static_cast<float>(index) + offset) * scale;
    t.i0 = clampIndex(static_cast<int>(pos), size);
    t.i1 = std::min(t.i0 + 1, size - 1);
    t.f = pos - static_cast<float>(t.i0);
    t.g = static_cast<float>(t.i0) + 1.0f - pos;
    return t;
}

std::uint32_t compose(std::uint32_t p, std::uint32_t d, bool blend, std::uint8_t alpha)
{
    if (!blend)
        return p;
    if (alpha == 255)
        return applyOver(p, d, alphaOf(p));
    return applyOpaque(p, d, mul255(alphaOf(p), alpha));
}

} // namespace

void stretchPixels(const std::uint32_t* src, int srcStride, int srcHeight, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, const Rect& dstRect, const checked_value<Rect>& clip, bool blend, std::uint8_t alpha, int filter)
{
    if (!src || !dst)
        return;
    if (srcRect.width() == dstRect.width() && srcRect.height() == dstRect.height()) {
        Rect s = srcRect, d = dstRect;
        // Bounds the source by its real height as well as its stride; the destination by the clip.
        clipBlitRects(s, d, srcStride, srcHeight, Size(dstStride, std::numeric_limits<int>::max()), clip);
        if (d.isEmpty())
            return;
        blitPixels(blend, src, srcStride, s, dst, dstStride, d.topLeft(), alpha);
        return;
    }
    if (filter != static_cast<int>(StretchFilter::Box) && filter != static_cast<int>(StretchFilter::Bilinear))
        return;

    // Rows are cut, so a rectangle wholly above or below the source becomes empty, while both
    // column ends are clamped: with stride 10, columns 12 to 15 become column 9. The cut precedes
    // the scale, so what remains is spread over the whole destination.
    Rect s = srcRect;
    s.top = std::max(s.top, 0);
    s.bottom = std::min(s.bottom, srcHeight - 1);
    s.left = clampIndex(s.left, srcStride);
    s.right = clampIndex(s.right, srcStride);
    if (s.isEmpty() || dstRect.isEmpty())
        return;

    // The picture keeps the proportions of the whole destination; only what is visible is written.
    Rect part = Rect::intersect(dstRect, Rect(0, dstStride - 1, 0, std::numeric_limits<int>::max() - 1));
    if (clip.IsValid())
        part = Rect::intersect(part, clip.Value());
    if (part.isEmpty())
        return;

    const int sw = s.width(), sh = s.height();
    // Source pixels per destination pixel: 8 onto 4 gives 2. Dividing by the full destination, and
    // indexing from its corner below, makes a pixel come out the same whichever clip is set.
    const float sx = static_cast<float>(sw) / static_cast<float>(dstRect.width());
    const float sy = static_cast<float>(sh) / static_cast<float>(dstRect.height());
    const std::uint32_t* base = src + static_cast<std::ptrdiff_t>(s.top) * srcStride + s.left;
    auto pixel = [base, srcStride](int c, int r) { return base[static_cast<std::ptrdiff_t>(r) * srcStride + c]; };

    if (filter == static_cast<int>(StretchFilter::Box)) {
        int lastCount = 0;
        float q = 1.0f;
        for (int y = part.top; y <= part.bottom; ++y) {
            int r0 = 0, r1 = 0;
            boxSpan(y - dstRect.top, sy, sh, r0, r1);
            std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
            for (int x = part.left; x <= part.right; ++x) {
                int c0 = 0, c1 = 0;
                boxSpan(x - dstRect.left, sx, sw, c0, c1);
                // A 2 by 2 box with the values 10, 20, 30 and 41 sums to 101; times 0.25 that is
                // 25.25, stored as 25. A 32-bit sum has room for over 16 million pixels of 255.
                std::uint32_t sums[4] = {0, 0, 0, 0};
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c) {
                        const std::uint32_t p = pixel(c, r);
                        for (int k = 0; k < 4; ++k)
                            sums[k] += channel(p, 8 * k);
                    }
                const int count = (r1 - r0 + 1) * (c1 - c0 + 1);
                if (count != lastCount) {
                    // Boxes mostly repeat their size, so the reciprocal is formed only when it changes.
                    q = count < 2 ? 1.0f : 1.0f / static_cast<float>(count);
                    lastCount = count;
                }
                std::uint32_t p = 0;
                for (int k = 0; k < 4; ++k)
                    p |= roundChannel(static_cast<float>(sums[k]) * q) << (8 * k);
                out[x] = compose(p, out[x], blend, alpha);
            }
        }
        return;
    }

    // Lines up pixel centres: (i + offset) * scale equals (i + 0.5) * scale - 0.5. Enlarging 2
    // pixels to 4 gives offset -0.5 and positions -0.25, 0.25, 0.75 and 1.25; the first has
    // weights 1.25 and -0.25, which is why rounding clamps.
    const float offsetX = 0.5f - 0.5f / sx;
    const float offsetY = 0.5f - 0.5f / sy;
    for (int y = part.top; y <= part.bottom; ++y) {
        const Tap ty = bilinearTap(y - dstRect.top, sy, offsetY, sh);
        std::uint32_t* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = part.left; x <= part.right; ++x) {
            const Tap tx = bilinearTap(x - dstRect.left, sx, offsetX, sw);
            const std::uint32_t p00 = pixel(tx.i0, ty.i0), p10 = pixel(tx.i1, ty.i0);
            const std::uint32_t p01 = pixel(tx.i0, ty.i1), p11 = pixel(tx.i1, ty.i1);
            const float w11 = tx.f * ty.f, w01 = tx.g * ty.f, w10 = ty.g * tx.f, w00 = ty.g * tx.g;
            std::uint32_t p = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const float v = static_cast<float>(channel(p11, shift)) * w11
                    + (static_cast<float>(channel(p01, shift)) * w01
                        + (static_cast<float>(channel(p10, shift)) * w10
                            + static_cast<float>(channel(p00, shift)) * w00));
                p |= roundChannel(v) << shift;
            }
            out[x] = compose(p, out[x], blend, alpha);
        }
    }
}

void stretchPixels(const std::uint32_t* src, int srcStride, int srcHeight, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, const Rect& dstRect, const checked_value<Rect>& clip, std::uint8_t alpha, int filter)
{
    stretchPixels(src, srcStride, srcHeight, srcRect, dst, dstStride, dstRect, clip, true, alpha, filter);
}

void stretchBitmap(const std::shared_ptr<DIBits>& src, const Rect& srcRect, const std::shared_ptr<DIBits>& dst,
    const Rect& dstRect, int filter)
{
    if (!src || !dst)
        return;
    // Set before the empty tests, so a call that copies no pixel changes the flag too;
    // StretchableBits::build assigns its own value after the last piece.
    dst->hasAlpha = src->hasAlpha;
    const Rect s = Rect::intersect(srcRect, src->getBounds());
    const Rect visible = Rect::intersect(dstRect, dst->getBounds());
    if (s.isEmpty() || s.width() * s.height() == 0 || visible.isEmpty() || visible.width() * visible.height() == 0)
        return;
    stretchPixels(src->pixels, src->stride, src->height, s, dst->pixels, dst->stride, dstRect, dst->getBounds(), false,
        255, filter);
}

} // namespace UI
