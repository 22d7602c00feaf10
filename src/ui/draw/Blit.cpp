/*
 * Copies or blends a source rectangle onto an equally large destination rectangle, with a plain, a
 * maximum-alpha and a dithered pixel rule. The buffer-level calls go through clippedBlit, which
 * trims the rectangles with clipBlitRects and hands them to one kernel. The kernel turns them into
 * a Span of start pointers, strides and counts, then walks it by whole rows or pixel by pixel.
 * Nothing is kept between calls; even the dither generator is local and reseeded.
 */
#include "ui/draw/Blit.h"

#include "base/LCGRandom.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace UI {

namespace {

using namespace PixelOps;

// The rows and columns a kernel may touch, after the stride clamp it does on its own.
struct Span {
    const std::uint32_t* src = nullptr;
    std::uint32_t* dst = nullptr;
    int srcStride = 0;
    int dstStride = 0;
    int width = 0;
    int rows = 0;
};

bool makeSpan(const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst, int dstStride,
    Point dstTopLeft, Span& span)
{
    int sx = srcRect.left, dx = dstTopLeft.x;
    int sy = srcRect.top, dy = dstTopLeft.y;
    int width = srcRect.width();
    int rows = srcRect.height();
    // Columns into 0 .. stride - 1 of each buffer.
    const int leftShift = std::max({0, -sx, -dx});
    // Both sides move by the same shift, so each source pixel keeps its destination. With sx = -2,
    // dx = -5 and width 10 the shift is 5: source column 3 lands on column 0 and 5 columns remain,
    // before the strides limit them.
    sx += leftShift;
    dx += leftShift;
    width -= leftShift;
    width = std::min({width, srcStride - sx, dstStride - dx});
    // The first row no higher than row 0.
    const int topShift = std::max({0, -sy, -dy});
    sy += topShift;
    dy += topShift;
    rows -= topShift;
    // Tested before the pointer arithmetic, so a null buffer or an empty rectangle leaves the span
    // untouched.
    if (width <= 0 || rows <= 0 || !src || !dst)
        return false;
    span.src = src + static_cast<std::ptrdiff_t>(sy) * srcStride + sx;
    span.dst = dst + static_cast<std::ptrdiff_t>(dy) * dstStride + dx;
    span.srcStride = srcStride;
    span.dstStride = dstStride;
    span.width = width;
    span.rows = rows;
    return true;
}

void copyRows(const Span& s)
{
    // memmove lets a source row and its destination row overlap. The width counts 32-bit words,
    // hence the factor 4.
    for (int y = 0; y < s.rows; ++y)
        std::memmove(s.dst + static_cast<std::ptrdiff_t>(y) * s.dstStride,
            s.src + static_cast<std::ptrdiff_t>(y) * s.srcStride, static_cast<std::size_t>(s.width) * 4);
}

// Stores what f returns for each source and destination pair, left to right and top to bottom. The
// order matters to the dithered kernel, whose f draws from a generator.
template <class PixelFunction> void eachPixel(const Span& s, PixelFunction&& f)
{
    for (int y = 0; y < s.rows; ++y) {
        const std::uint32_t* sp = s.src + static_cast<std::ptrdiff_t>(y) * s.srcStride;
        std::uint32_t* dp = s.dst + static_cast<std::ptrdiff_t>(y) * s.dstStride;
        for (int x = 0; x < s.width; ++x)
            dp[x] = f(sp[x], dp[x]);
    }
}

// The part shared by the plain and the max-alpha kernel: true when it has done the work.
bool blitCommon(bool blend, const Span& span, std::uint8_t alpha)
{
    if (!blend && alpha == 255) {
        copyRows(span);
        return true;
    }
    // The blend flag has no say here: at constant alpha 128, a source pixel of alpha 128 gets a
    // weight of about 64 even when blend is false.
    if (alpha < 255) {
        const std::uint32_t constant = alpha;
        eachPixel(span,
            [constant](std::uint32_t s, std::uint32_t d) { return applyOpaque(s, d, mul255(alphaOf(s), constant)); });
        return true;
    }
    return false;
}

// Noise in -128..127 from two draws of the generator, shared by the three channels of one pixel.
int ditherNoise(Util::LCGRandom& random)
{
    constexpr float kInverse32767 = 1.0f / 32767.0f;
    const int r1 = static_cast<int>(random.Next());
    const int r2 = static_cast<int>(random.Next());
    const auto n = static_cast<int>(std::nearbyint(static_cast<float>((r1 - r2) * 128) * kInverse32767));
    // A difference of 16384 between the draws gives 64; one of 32767 gives 128, which the signed
    // byte wraps to -128.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(n & 0xFF));
}

} // namespace

void blitPixels(bool blend, const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, Point dstTopLeft, std::uint8_t alpha)
{
    Span span;
    if (!makeSpan(src, srcStride, srcRect, dst, dstStride, dstTopLeft, span))
        return;
    if (blitCommon(blend, span, alpha))
        return;
    eachPixel(span, [](std::uint32_t s, std::uint32_t d) { return applyOpaque(s, d, alphaOf(s)); });
}

void blitPixelsMaxAlpha(bool blend, const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, Point dstTopLeft, std::uint8_t alpha)
{
    Span span;
    if (!makeSpan(src, srcStride, srcRect, dst, dstStride, dstTopLeft, span))
        return;
    if (blitCommon(blend, span, alpha))
        return;
    eachPixel(span, [](std::uint32_t s, std::uint32_t d) {
        const std::uint32_t a = alphaOf(s);
        if (a == 0)
            return d;
        const std::uint32_t keptAlpha = std::max(a, alphaOf(d)) << 24;
        if (a >= 128)
            return (s & 0x00FFFFFFu) | keptAlpha;
        // Here a is at most 127, so the doubled weight stays within 254; from 128 up the source
        // colour is taken whole. With a = 64 over a destination alpha of 200, the colour is mixed
        // at weight 128 and the alpha stays 200.
        return (blendOpaque(s, d, 2 * a) & 0x00FFFFFFu) | keptAlpha;
    });
}

void blitPixelsDithered(bool blend, const std::uint32_t* src, int srcStride, const Rect& srcRect, std::uint32_t* dst,
    int dstStride, Point dstTopLeft, std::uint8_t alpha)
{
    Span span;
    if (!makeSpan(src, srcStride, srcRect, dst, dstStride, dstTopLeft, span))
        return;
    // Unlike in the other kernels, alpha 255 is no plain copy here: every non-zero value takes the
    // weighted path, whatever blend says, so blitCommon does not fit.
    if (alpha != 0) {
        const std::uint32_t constant = alpha;
        eachPixel(span,
            [constant](std::uint32_t s, std::uint32_t d) { return applyOpaque(s, d, mul255(alphaOf(s), constant)); });
        return;
    }
    if (!blend) {
        copyRows(span);
        return;
    }
    Util::LCGRandom random;
    random.Seed(1u);
    eachPixel(span, [&random](std::uint32_t s, std::uint32_t d) {
        const std::uint32_t a = alphaOf(s);
        if (a == 255)
            return s;
        if (a == 0)
            return d;
        // Drawn only for translucent pixels, so the noise a pixel gets depends on how many of them
        // came before it.
        const int n = ditherNoise(random);
        std::uint32_t out = kAlphaMask;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int sc = static_cast<int>((s >> shift) & 0xFFu);
            const int dc = static_cast<int>((d >> shift) & 0xFFu);
            const int a255 = static_cast<int>(a);
            // Source 200 over 100 at alpha 128 sums to 38300; with the 128 for rounding, noise 0
            // yields 150 and noise -128 yields 149. Noise in -128..127 keeps the sum within
            // 0..65280, so v is in 0..255 even before the clamp.
            const int v = (sc * a255 + dc * (255 - a255) + 128 + n) >> 8;
            out |= static_cast<std::uint32_t>(std::clamp(v, 0, 255)) << shift;
        }
        return out;
    });
}

void clipBlitRects(
    Rect& srcRect, Rect& dstRect, int srcWidth, int srcHeight, Size dstSize, const checked_value<Rect>& clip)
{
    // Both origins are saved before the rectangles are overwritten, as their difference maps
    // source to destination and back. Only the top left of dstRect is read; its size comes from
    // the source.
    const Point srcOrigin = srcRect.topLeft();
    const Point dstOrigin = dstRect.topLeft();
    const Rect clippedSource = Rect::intersect(srcRect, Rect(0, srcWidth - 1, 0, srcHeight - 1));
    Rect result = clippedSource.translated({dstOrigin.x - srcOrigin.x, dstOrigin.y - srcOrigin.y});
    result = Rect::intersect(result, Rect(0, dstSize.width - 1, 0, dstSize.height - 1));
    if (clip.IsValid())
        result = Rect::intersect(result, clip.Value());
    // A source spanning columns 10 to 29 drawn at -5 is cut to 0..14 in the destination and comes
    // back here as 15..29, so both keep the same 15 columns.
    srcRect = result.translated({srcOrigin.x - dstOrigin.x, srcOrigin.y - dstOrigin.y});
    dstRect = result;
}

namespace {

using Kernel = void (*)(bool, const std::uint32_t*, int, const Rect&, std::uint32_t*, int, Point, std::uint8_t);

// Clipping uses the widths and row stepping the strides, so padding words at the end of a row are
// not drawn.
void clippedBlit(Kernel kernel, bool blend, const std::uint32_t* src, int srcStride, int srcWidth, int srcHeight,
    Rect srcRect, std::uint32_t* dst, int dstStride, Size dstSize, Point dstPoint, std::uint8_t alpha,
    const checked_value<Rect>& clip)
{
    Rect dstRect(dstPoint, srcRect.size());
    clipBlitRects(srcRect, dstRect, srcWidth, srcHeight, dstSize, clip);
    if (dstRect.isEmpty())
        return;
    kernel(blend, src, srcStride, srcRect, dst, dstStride, dstRect.topLeft(), alpha);
}

} // namespace

void blitDIBSection(const Native::DIBSection& src, Point srcOrigin, Size size, Native::DIBSection& dst, Point dstPoint,
    bool blend, std::uint8_t alpha, const checked_value<Rect>& clip)
{
    clippedBlit(&blitPixels, blend, src.getPixels(), src.getStride(), src.getSize().width, src.getSize().height,
        Rect(srcOrigin, size), dst.getPixels(), dst.getStride(), dst.getSize(), dstPoint, alpha, clip);
}

void blitDIBSectionMaxAlpha(const Native::DIBSection& src, Point srcOrigin, Size size, Native::DIBSection& dst,
    Point dstPoint, bool blend, std::uint8_t alpha, const checked_value<Rect>& clip)
{
    clippedBlit(&blitPixelsMaxAlpha, blend, src.getPixels(), src.getStride(), src.getSize().width, src.getSize().height,
        Rect(srcOrigin, size), dst.getPixels(), dst.getStride(), dst.getSize(), dstPoint, alpha, clip);
}

void copyDIBSectionToDIBits(const Native::DIBSection& src, const Rect& srcRect, DIBits& dst, Point dstPoint, bool blend,
    std::uint8_t alpha, const checked_value<Rect>& clip)
{
    clippedBlit(&blitPixels, blend, src.getPixels(), src.getStride(), src.getSize().width, src.getSize().height,
        srcRect, dst.pixels, dst.stride, Size(dst.width, dst.height), dstPoint, alpha, clip);
}

void blitDIBits(const DIBits& src, const Rect& srcRect, Native::DIBSection& dst, Point dstPoint, std::uint8_t alpha,
    const checked_value<Rect>& clip)
{
    // hasAlpha serves as the blend flag: an opaque bitmap at alpha 255 becomes a row copy,
    // anything else is weighted per pixel.
    clippedBlit(&blitPixels, src.hasAlpha, src.pixels, src.stride, src.width, src.height, srcRect, dst.getPixels(),
        dst.getStride(), dst.getSize(), dstPoint, alpha, clip);
}

void blitDIBits(const std::shared_ptr<DIBits>& src, const Rect& srcRect, Native::DIBSection& dst, Point dstPoint,
    std::uint8_t alpha, const checked_value<Rect>& clip)
{
    if (src)
        blitDIBits(*src, srcRect, dst, dstPoint, alpha, clip);
}

void blitDIBitsDithered(const DIBits& src, const Rect& srcRect, Native::DIBSection& dst, Point dstPoint,
    std::uint8_t alpha, const checked_value<Rect>& clip)
{
    // With alpha 0, an opaque bitmap is copied by rows and one with hasAlpha set gets the noisy
    // blend.
    clippedBlit(&blitPixelsDithered, src.hasAlpha, src.pixels, src.stride, src.width, src.height, srcRect,
        dst.getPixels(), dst.getStride(), dst.getSize(), dstPoint, alpha, clip);
}

} // namespace UI
