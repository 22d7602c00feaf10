/*
 * Paints shapes, lines, bitmaps and other contexts into a pixel buffer and hands rectangles of it
 * to a native view. A pass starts with resize, which makes or keeps the buffer and opens the clip
 * to the full logical size, and ends with present, which forgets that size. In between, most
 * drawing calls add origin_ to logical coordinates, convert them with the buffer's scale and pass
 * deviceClip along as the limit, while drawContextPixels and drawBitmapPixels leave out the
 * scaling. Drawing calls that find no buffer do nothing.
 */
#include "ui/draw/MemoryDrawContext.h"

#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/Blit.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Image.h"
#include "ui/draw/Shapes.h"
#include "ui/draw/Stretch.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
// The filter passed to stretchPixels wherever the caller has no choice of filter.
constexpr int kBoxFilter = 0;

// Artwork without a variant for this density is drawn from its scale-1 picture, resampled.
std::shared_ptr<DIBits> bitsForScale(Image& image, float scale)
{
    // The result is still null when the scale-1 picture is absent too, so callers must test it.
    std::shared_ptr<DIBits> bits = image.getBitsForScale(scale);
    if (!bits && scale != 1.0f)
        bits = image.getBitsForScale(1.0f);
    return bits;
}

// The smooth renderer takes its opacity from the colour's top byte, whereas the pixel routines
// take it as a separate argument. The colour's own alpha is replaced, not multiplied: 0xFF102030
// with alpha 128 becomes 0x80102030.
std::uint32_t withAlpha(std::uint32_t colour, std::uint8_t alpha)
{
    return (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha) << 24);
}

} // namespace

MemoryDrawContext::MemoryDrawContext(String name)
    : DrawContext(std::move(name))
{
}

MemoryDrawContext::~MemoryDrawContext()
{
    // The smooth renderer's helper points into the buffer, so it goes first.
    renderCache_.reset();
}

void MemoryDrawContext::createDIBSection(Size logicalSize, float scale)
{
    // Width and height are rounded separately, halves away from zero: 101 x 50 at scale 1.5 gives
    // 151.5 x 75 and so a buffer of 152 x 75. resize must use the same rounding, or it would see a
    // difference on every call and rebuild the buffer.
    const Size device(roundHalfAway(static_cast<float>(logicalSize.width) * scale),
        roundHalfAway(static_cast<float>(logicalSize.height) * scale));
    // The cached helper points into the old buffer, so it is dropped before that buffer is
    // replaced.
    renderCache_.reset();
    backBuffer_ = std::make_shared<Native::DIBSection>(device, scale);
    if (backBuffer_->getPixels())
        fillRectPixels(
            backBuffer_->getPixels(), backBuffer_->getStride(), bufferRect(), bufferRect(), kOpaqueBlack, 255);
}

std::shared_ptr<DIBits> MemoryDrawContext::copyToBitmap() const
{
    if (!backBuffer_)
        return DIBits::create({-1, -1}, {});
    // The scale factor goes onto the copy as well, so that drawBitmap on a context of the same
    // scale copies it pixel for pixel instead of resampling it.
    auto bits = DIBits::create(backBuffer_->getSize(), {});
    bits->setScaleFactor(getScale());
    copyDIBSectionToDIBits(*backBuffer_, bufferRect(), *bits, Point(0, 0), false, 255, {});
    return bits;
}

// Keeps the buffer, its pixels and the render cache when device size and scale are both unchanged,
// so earlier drawing survives from pass to pass. The clip is reset to the whole area either way.
void MemoryDrawContext::resize(Size logicalSize, float scale)
{
    const int w = roundHalfAway(static_cast<float>(logicalSize.width) * scale);
    const int h = roundHalfAway(static_cast<float>(logicalSize.height) * scale);
    if (!backBuffer_ || w != backBuffer_->getSize().width || h != backBuffer_->getSize().height
        || !(getScale() == scale))
        createDIBSection(logicalSize, scale);
    clip_ = Rect(0, logicalSize.width - 1, 0, logicalSize.height - 1);
    logicalSize_ = logicalSize;
}

void MemoryDrawContext::present(const std::vector<Rect>& rects, void* nativeView, void* nativeHandle)
{
    for (const Rect& r : rects)
        presentRect(r, nativeView, nativeHandle);
    // With this size setClip intersects with a rectangle that ends at -2, before it starts, so a
    // clip set between passes leaves nothing to paint until resize gives a size again.
    logicalSize_ = Size(-1, -1);
}

void MemoryDrawContext::presentRect(const Rect& rect, void* nativeView, void*)
{
    // The view takes the pixels of each presented rectangle; the present area is the host's own business.
    if (backBuffer_)
        Native::fillNativeRect(*backBuffer_, nativeView, viewOffset_, rect);
}

// Sets every pixel to 0, which is fully transparent, unlike the opaque black of a new buffer. It
// ignores the clip and the origin.
void MemoryDrawContext::clear()
{
    if (!backBuffer_ || !backBuffer_->getPixels())
        return;
    const Size s = backBuffer_->getSize();
    if (s.width <= 0 || s.height <= 0)
        return;
    // Goes row by row because the stride, not the width, separates the starts of two rows.
    for (int y = 0; y < s.height; ++y)
        std::fill_n(backBuffer_->getPixels() + static_cast<std::ptrdiff_t>(y) * backBuffer_->getStride(), s.width, 0u);
}

void MemoryDrawContext::setClip(const Rect& clip)
{
    // Callers cannot widen the clip past the logical area. Clip edges are inclusive, hence the -
    // 1.
    clip_ = Rect::intersect(clip, Rect(0, logicalSize_.width - 1, 0, logicalSize_.height - 1));
}

float MemoryDrawContext::getScale() const { return backBuffer_ ? backBuffer_->getScaleFactor() : 1.0f; }

Rect MemoryDrawContext::bufferRect() const
{
    if (!backBuffer_)
        return {};
    return Rect(Point(0, 0), backBuffer_->getSize());
}

Rect MemoryDrawContext::deviceClip() const
{
    // At fractional scales the scaled clip can end one pixel past the buffer; the pixel routines trust it.
    return Rect::intersect(Rect::scaled(clip_, getScale()), bufferRect());
}

// The origin is added before scaling, so there is a single rounding: x 3 with origin 2 at scale
// 1.5 is 7.5 and lands on 8, while rounding the two parts separately would give 5 + 3 only by
// chance of the values.
Point MemoryDrawContext::devicePoint(Point logical) const
{
    const float scale = getScale();
    return {roundHalfAway(static_cast<float>(logical.x + origin_.x) * scale),
        roundHalfAway(static_cast<float>(logical.y + origin_.y) * scale)};
}

// Mixes the colour into one pixel and leaves that pixel opaque. The caller must have clipped
// already, as the pointer is not checked.
void MemoryDrawContext::blendPixel(std::uint32_t* pixel, std::uint32_t colour, std::uint8_t alpha) const
{
    if (alpha == 255) {
        *pixel = colour | kOpaque;
        return;
    }
    if (alpha == 0)
        return;
    const std::uint32_t a = alpha, d = *pixel;
    std::uint32_t out = kOpaque;
    // Shifts 0, 8 and 16 visit blue, green and red. Adding 128 before the division by 256 rounds
    // to nearest: 255 over 0 at alpha 128 gives (32640 + 128) >> 8 = 128.
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t dc = (d >> shift) & 0xFFu, sc = (colour >> shift) & 0xFFu;
        out |= (((dc * (255 - a) + sc * a + 128) >> 8) & 0xFFu) << shift;
    }
    *pixel = out;
}

// Style 0 draws the outline and style 1 fills; other values draw nothing. The colour's own top
// byte is overridden, so only the alpha argument sets the strength.
void MemoryDrawContext::drawRect(const Rect& rect, int style, std::uint32_t colour, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels() || (style != 0 && style != 1))
        return;
    const Rect r = Rect::scaled(rect.translated(origin_), getScale());
    if (style == 0)
        frameRectPixels(backBuffer_->getPixels(), backBuffer_->getStride(), deviceClip(), r, colour | kOpaque, alpha);
    else
        fillRectPixels(backBuffer_->getPixels(), backBuffer_->getStride(), deviceClip(), r, colour | kOpaque, alpha);
}

void MemoryDrawContext::drawRoundedRect(
    const Rect& rect, int cornerRadius, int style, std::uint32_t colour, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels() || (style != 0 && style != 1))
        return;
    // The integer routine works in buffer pixels and takes the radius as given, which fits only at
    // scale 1. Elsewhere the smooth renderer gets the logical rectangle and the context itself,
    // without the origin added here.
    if (getScale() == 1.0f) {
        fillRoundRectPixels(backBuffer_->getPixels(), backBuffer_->getStride(), deviceClip(), rect.translated(origin_),
            cornerRadius, style == 1, colour | kOpaque, alpha);
        return;
    }
    AGGInlineRenderer renderer(String(), this);
    if (style == 0)
        renderer.strokeRoundedRect(rect, withAlpha(colour, alpha), static_cast<float>(cornerRadius), 1.0f);
    else
        renderer.fillRoundedRect(rect, withAlpha(colour, alpha), static_cast<float>(cornerRadius));
}

// Only the rectangle is scaled. Radius and thickness are already device pixels and stay the same
// at every scale.
void MemoryDrawContext::drawRoundedFrame(
    const Rect& rect, int cornerRadiusPx, int thicknessPx, std::uint32_t colour, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels())
        return;
    frameRoundRectPixels(backBuffer_->getPixels(), backBuffer_->getStride(), deviceClip(),
        Rect::scaled(rect.translated(origin_), getScale()), cornerRadiusPx, thicknessPx, colour | kOpaque, alpha);
}

void MemoryDrawContext::drawLine(Point from, Point to, std::uint32_t colour, bool antialiased, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels())
        return;
    // The antialiased flag chooses the line mode here only; the smooth path below does not consult
    // it.
    if (getScale() == 1.0f) {
        drawLinePixels(backBuffer_->getPixels(), backBuffer_->getStride(), deviceClip(), from.x + origin_.x,
            from.y + origin_.y, to.x + origin_.x, to.y + origin_.y, colour | kOpaque, alpha,
            antialiased ? LineMode::Antialiased : LineMode::Solid);
        return;
    }
    AGGInlineRenderer renderer(String(), this);
    // Adding 0.5 moves the ends from pixel corners to pixel centres, so a line of width 1 at y 3
    // covers 3 to 4 instead of straddling two rows.
    renderer.drawLine(withAlpha(colour, alpha), static_cast<float>(from.x) + 0.5f, static_cast<float>(from.y) + 0.5f,
        static_cast<float>(to.x) + 0.5f, static_cast<float>(to.y) + 0.5f, 1.0f);
}

void MemoryDrawContext::drawDottedLine(
    bool vertical, int at, int from, int to, std::uint32_t colour, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels())
        return;
    if (getScale() != 1.0f) {
        const float xs[2] = {static_cast<float>(vertical ? at : from), static_cast<float>(vertical ? at : to)};
        const float ys[2] = {static_cast<float>(vertical ? from : at), static_cast<float>(vertical ? to : at)};
        AGGInlineRenderer renderer(String(), this);
        renderer.drawDashedPolyline(xs, ys, 2, withAlpha(colour, alpha), false, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f);
        return;
    }
    const Rect clip = deviceClip();
    // Along the line: the run's start keeps its parity however the clip cuts it.
    const int fixed = vertical ? at + origin_.x : at + origin_.y;
    // lo and hi bound the fixed coordinate across the line, runLo and runHi the coordinate that
    // moves along it.
    const int lo = vertical ? clip.left : clip.top, hi = vertical ? clip.right : clip.bottom;
    const int runLo = vertical ? clip.top : clip.left, runHi = vertical ? clip.bottom : clip.right;
    if (fixed < lo || fixed > hi)
        return;
    const int start = from + (vertical ? origin_.y : origin_.x);
    int first = std::max(runLo, start);
    // An odd sum means first lies on a gap. With start 3 and a clip from 6, first is 6, the sum 9
    // is odd, and dots follow at 7, 9, 11, as they would without the clip.
    if (((start + first) & 1) != 0)
        ++first;
    const int last = std::min(runHi, to + (vertical ? origin_.y : origin_.x));
    // Needed after the step above, which can push first past the end of the run or the clip.
    if (first > runHi || last < runLo || first > last)
        return;
    std::uint32_t* pixels = backBuffer_->getPixels();
    const int stride = backBuffer_->getStride();
    for (int i = first; i <= last; i += 2) {
        std::uint32_t* p = vertical ? pixels + static_cast<std::ptrdiff_t>(i) * stride + fixed
                                    : pixels + static_cast<std::ptrdiff_t>(fixed) * stride + i;
        blendPixel(p, colour, alpha);
    }
}

void MemoryDrawContext::plot(Point point, std::uint32_t colour, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels())
        return;
    // One logical point becomes a square of n x n device pixels: 2 x 2 at scale 1.5 or 2. Scales
    // below 0.5 round to 0 and draw nothing.
    const int n = roundHalfAway(getScale());
    if (n == 0)
        return;
    const Point corner = devicePoint(point);
    const Rect square = Rect::intersect(Rect(corner, Size(n, n)), deviceClip());
    std::uint32_t* pixels = backBuffer_->getPixels();
    const int stride = backBuffer_->getStride();
    for (int y = square.top; y <= square.bottom; ++y)
        for (int x = square.left; x <= square.right; ++x)
            blendPixel(pixels + static_cast<std::ptrdiff_t>(y) * stride + x, colour, alpha);
}

void MemoryDrawContext::drawBitmap(const DIBits& bits, const Rect& source, Point destination, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels() || !bits.pixels)
        return;
    const float scale = getScale();
    // At equal density the source rectangle is logical and is scaled to reach the bitmap's pixels,
    // which are then copied one to one.
    if (bits.scaleFactor == scale) {
        blitDIBits(bits, Rect::scaled(source, scale), *backBuffer_, devicePoint(destination), alpha, deviceClip());
        return;
    }
    // Another density: resample the bitmap's own pixels into the logical rectangle scaled to device pixels.
    const int x = destination.x + origin_.x, y = destination.y + origin_.y;
    // Edges are inclusive, so the right edge is x plus right minus left: source 0 to 9 drawn at 5
    // covers 5 to 14.
    const Rect target = Rect::scaled(Rect(x, x + source.right - source.left, y, y + source.bottom - source.top), scale);
    stretchPixels(bits.pixels, bits.stride, bits.height, source, backBuffer_->getPixels(), backBuffer_->getStride(),
        target, deviceClip(), alpha, kBoxFilter);
}

void MemoryDrawContext::drawDIBSection(const std::shared_ptr<Native::DIBSection>& buffer, const Rect& source,
    Point destination, bool blend, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels() || !buffer || !buffer->getPixels())
        return;
    const float scale = getScale();
    // Start and extent are rounded independently. Source columns 1 to 3 at scale 1.5 start at 1.5,
    // rounded to 2, and span 4.5, rounded to 5. The buffer is read at this context's scale.
    const Point from(
        roundHalfAway(static_cast<float>(source.left) * scale), roundHalfAway(static_cast<float>(source.top) * scale));
    const Size size(roundHalfAway(static_cast<float>(source.right - source.left + 1) * scale),
        roundHalfAway(static_cast<float>(source.bottom - source.top + 1) * scale));
    blitDIBSection(*buffer, from, size, *backBuffer_, devicePoint(destination), blend, alpha, deviceClip());
}

void MemoryDrawContext::drawContext(
    DrawContext& source, const Rect& sourceRect, Point destination, bool blend, std::uint8_t alpha)
{
    // A source that is not a memory context has no buffer to read, so the call does nothing.
    auto* other = dynamic_cast<MemoryDrawContext*>(&source);
    if (!other || !other->backBuffer_ || !other->backBuffer_->getPixels() || !backBuffer_ || !backBuffer_->getPixels())
        return;
    const float scale = getScale();
    // With different scales the source rectangle is taken in the other buffer's own pixels and
    // stretched onto the scaled destination.
    if (other->getScale() != scale) {
        const Native::DIBSection& from = *other->backBuffer_;
        const int x = destination.x + origin_.x, y = destination.y + origin_.y;
        const Rect target = Rect::scaled(
            Rect(x, x + sourceRect.right - sourceRect.left, y, y + sourceRect.bottom - sourceRect.top), scale);
        stretchPixels(from.getPixels(), from.getStride(), from.getSize().height, sourceRect, backBuffer_->getPixels(),
            backBuffer_->getStride(), target, deviceClip(), alpha, kBoxFilter);
        return;
    }
    const Rect s = Rect::scaled(sourceRect, scale);
    blitDIBSection(
        *other->backBuffer_, s.topLeft(), s.size(), *backBuffer_, devicePoint(destination), blend, alpha, deviceClip());
}

// Nothing is multiplied by the scale: source rectangle, destination, origin and clip all count as
// buffer pixels. That is why the clip is bounded by the buffer directly instead of through
// deviceClip.
void MemoryDrawContext::drawContextPixels(
    DrawContext& source, const Rect& sourceRect, Point destination, bool blend, std::uint8_t alpha)
{
    auto* other = dynamic_cast<MemoryDrawContext*>(&source);
    if (!other || !other->backBuffer_ || !backBuffer_)
        return;
    blitDIBSectionMaxAlpha(*other->backBuffer_, sourceRect.topLeft(), sourceRect.size(), *backBuffer_,
        Point(destination.x + origin_.x, destination.y + origin_.y), blend, alpha,
        Rect::intersect(clip_, bufferRect()));
}

void MemoryDrawContext::drawBitmapPixels(const DIBits& bits, const Rect& source, Point destination, std::uint8_t alpha)
{
    if (!backBuffer_ || !backBuffer_->getPixels() || !bits.pixels)
        return;
    // Uses the same unscaled coordinates as drawContextPixels, whatever scale factor the bitmap
    // carries.
    blitDIBitsDithered(bits, source, *backBuffer_, Point(destination.x + origin_.x, destination.y + origin_.y), alpha,
        Rect::intersect(clip_, bufferRect()));
}

void MemoryDrawContext::drawStretchedBitmap(
    const DIBits& bits, const Rect& source, const Rect& destination, std::uint8_t alpha)
{
    drawStretchedBitmapFiltered(bits, source, destination, alpha, kBoxFilter);
}

void MemoryDrawContext::drawStretchedBitmapFiltered(
    const DIBits& bits, const Rect& source, const Rect& destination, std::uint8_t alpha, int filter)
{
    if (!backBuffer_ || !backBuffer_->getPixels() || !bits.pixels)
        return;
    // The source rectangle stays in the bitmap's own pixels and only the destination is moved by
    // the origin and scaled, so the bitmap's scale factor plays no part.
    stretchPixels(bits.pixels, bits.stride, bits.height, source, backBuffer_->getPixels(), backBuffer_->getStride(),
        Rect::scaled(destination.translated(origin_), getScale()), deviceClip(), alpha, filter);
}

void MemoryDrawContext::drawImage(Image& image, Point point, std::uint8_t alpha)
{
    // An image with neither this density nor a scale-1 picture is skipped silently.
    if (const auto bits = bitsForScale(image, getScale()))
        drawBitmap(*bits, bits->getScaledBounds(), point, alpha);
}

void MemoryDrawContext::drawImagePart(Image& image, const Rect& source, Point point, std::uint8_t alpha)
{
    // When the scale-1 picture stands in, drawBitmap sees a different scale factor and stretches
    // the part to the size it would have had.
    if (const auto bits = bitsForScale(image, getScale()))
        drawBitmap(*bits, source, point, alpha);
}

} // namespace UI
