#include "ui/draw/StretchableBits.h"

#include "ui/draw/PNGImage.h"
#include "ui/draw/Stretch.h"

namespace UI {

namespace {

constexpr int kBoxFilter = static_cast<int>(StretchFilter::Box);
// A piece whose source is empty (insets that use up the artwork) copies nothing, so the result starts
// transparent rather than showing whatever the allocation held.
constexpr unsigned kTransparent = 0x00000000u;

} // namespace

StretchableBits::StretchableBits(const String& imageName, int leftPx, int rightPx, int topPx, int bottomPx)
    : source(loadEmbeddedImage(imageName))
    , bits(source)
    , name(imageName)
    , left(leftPx)
    , right(rightPx)
    , top(topPx)
    , bottom(bottomPx)
{
    if (source && fits(source->width, source->height))
        build(source->width, source->height);
}

bool StretchableBits::fits(int width, int height) const { return width >= left + right && height >= top + bottom; }

void StretchableBits::setSize(int width, int height)
{
    if (!source || !fits(width, height))
        return;
    if (built && width == builtSize.width && height == builtSize.height)
        return;
    build(width, height);
}

Rect StretchableBits::getBounds() const { return bits ? bits->getBounds() : Rect(); }

Size StretchableBits::getSize() const { return bits ? Size(bits->width, bits->height) : Size(-1, -1); }

void StretchableBits::build(int width, int height)
{
    builtSize = Size(width, height);
    built = true;
    auto result = DIBits::create({width, height}, kTransparent);
    const int sw = source->width, sh = source->height;
    const int L = left, R = right, T = top, B = bottom;
    bool blankPiece = false;
    const auto piece = [&](bool wanted, Rect from, Rect to) {
        if (!wanted)
            return;
        stretchBitmap(source, from, result, to, kBoxFilter);
        blankPiece = blankPiece || (from.isEmpty() && !to.isEmpty());
    };
    // Inclusive rectangles (left, right, top, bottom); the pieces do not overlap.
    piece(L > 0 && T > 0, {0, L - 1, 0, T - 1}, {0, L - 1, 0, T - 1});
    piece(R > 0 && T > 0, {sw - R, sw - 1, 0, T - 1}, {width - R, width - 1, 0, T - 1});
    piece(L > 0 && B > 0, {0, L - 1, sh - B, sh - 1}, {0, L - 1, height - B, height - 1});
    piece(R > 0 && B > 0, {sw - R, sw - 1, sh - B, sh - 1}, {width - R, width - 1, height - B, height - 1});
    piece(L > 0, {0, L - 1, T, sh - 1 - B}, {0, L - 1, T, height - 1 - B});
    piece(R > 0, {sw - R, sw - 1, T, sh - 1 - B}, {width - R, width - 1, T, height - 1 - B});
    piece(T > 0, {L, sw - 1 - R, 0, T - 1}, {L, width - 1 - R, 0, T - 1});
    piece(B > 0, {L, sw - 1 - R, sh - B, sh - 1}, {L, width - 1 - R, height - B, height - 1});
    piece(!hollow, {L, sw - 1 - R, T, sh - 1 - B}, {L, width - 1 - R, T, height - 1 - B});
    // Each piece hands over the source's alpha flag. A piece left blank is transparent and must be
    // composited as such, or an opaque source would show it black.
    result->hasAlpha = source->hasAlpha || blankPiece;
    result->setScaleFactor(1.0f);
    bits = std::move(result);
}

} // namespace UI
