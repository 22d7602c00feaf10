/*
 * Draws rectangles, rounded rectangles and lines by changing pixel words in place. fillRectPixels
 * is the base: the rounded shapes are assembled from its strips and runs, and solid horizontal or
 * vertical lines are one-pixel-thick fills. Fractional pixels of rounded corners go through
 * edgePixel, while slanted and smooth lines walk pixel by pixel and blend for themselves. Each
 * write is preceded by a cut to the clip or a test against it. Rectangles include their right and
 * bottom edges, so a strip of n pixels ends at start + n - 1.
 */
#include "ui/draw/Shapes.h"

#include "ui/draw/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace UI {

namespace {

using namespace PixelOps;

std::uint32_t* at(std::uint32_t* pixels, int stride, int x, int y)
{
    // The stride counts pixels, not bytes. Widening y first keeps the product from overflowing
    // int.
    return pixels + static_cast<std::ptrdiff_t>(y) * stride + x;
}

// Outline blend: the destination keeps 256 - alpha, so alpha 1 over white still darkens it by one.
std::uint32_t blendOutline(std::uint32_t s, std::uint32_t d, std::uint32_t a)
{
    // The two weights add up to 256, so blending a colour onto itself returns it unchanged: (200 *
    // 256 + 128) >> 8 is 200.
    const std::uint32_t id = 256u - a;
    const std::uint32_t rb = (((d & kRedBlueMask) * id + (s & kRedBlueMask) * a + 0x00800080u) >> 8) & kRedBlueMask;
    const std::uint32_t g = (((d & kGreenMask) * id + (s & kGreenMask) * a + 0x00008000u) >> 8) & kGreenMask;
    return kAlphaMask | rb | g;
}

// Weighted pixel of an anti-aliased edge: weight 255 stores the colour carrying the given alpha.
void edgePixel(std::uint32_t* pixels, int stride, const Rect& clip, int x, int y, std::uint32_t colour,
    std::uint8_t alpha, std::uint32_t weight)
{
    if (!clip.contains({x, y}))
        return;
    std::uint32_t& d = *at(pixels, stride, x, y);
    // The callers scale the weight by alpha, so it reaches 255 only when alpha is 255 and the
    // stored pixel is then opaque. Lower weights go to composeOver, which takes the destination's
    // own alpha into account instead of forcing the result opaque.
    const std::uint32_t s = (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha) << 24);
    d = applyOver(s, d, weight);
}

std::uint32_t roundWeight(float v) { return static_cast<std::uint32_t>(std::nearbyint(v)); }

} // namespace

void fillRectPixels(
    std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, std::uint32_t colour, std::uint8_t alpha)
{
    const Rect v = Rect::intersect(rect, clip);
    if (v.isEmpty())
        return;
    // The colour word is stored whole, its top byte included, so an opaque result needs a colour
    // whose own alpha is 255.
    if (alpha == 255) {
        for (int y = v.top; y <= v.bottom; ++y)
            std::fill_n(at(pixels, stride, v.left, y), v.width(), colour);
        return;
    }
    // Darken, then add the weighted colour with saturation.
    const std::uint32_t k = alpha == 0 ? 255u : 256u - alpha;
    // With alpha 128, a channel of 200 adds 200 * 128 / 255 = 100; a destination of 100 is
    // darkened to 100 * 128 / 255 = 50, and the sum is 150.
    const std::uint32_t addB = (colour & 0xFFu) * alpha / 255u;
    const std::uint32_t addG = ((colour >> 8) & 0xFFu) * alpha / 255u;
    const std::uint32_t addR = ((colour >> 16) & 0xFFu) * alpha / 255u;
    for (int y = v.top; y <= v.bottom; ++y) {
        std::uint32_t* p = at(pixels, stride, v.left, y);
        for (int x = 0; x < v.width(); ++x) {
            const std::uint32_t d = p[x];
            // The limit is needed because the two weights can add up to more than 255: white at
            // alpha 128 over white gives 128 + 128 = 256, which would spill into the next channel.
            const std::uint32_t b = std::min(255u, (d & 0xFFu) * k / 255u + addB);
            const std::uint32_t g = std::min(255u, ((d >> 8) & 0xFFu) * k / 255u + addG);
            const std::uint32_t r = std::min(255u, ((d >> 16) & 0xFFu) * k / 255u + addR);
            p[x] = kAlphaMask | r << 16 | g << 8 | b;
        }
    }
}

void frameRectPixels(
    std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, std::uint32_t colour, std::uint8_t alpha)
{
    const Rect v = Rect::intersect(rect, clip);
    if (v.isEmpty() || alpha == 0)
        return;
    // Where the clip cuts the rectangle, the edge of v is the clip's border and not the outline's,
    // so painting it would draw a line that does not belong to the shape.
    const bool top = rect.top >= clip.top;
    const bool bottom = rect.bottom <= clip.bottom;
    const bool left = rect.left >= clip.left;
    const bool right = rect.right <= clip.right;
    auto paintRow = [&](int y) {
        std::uint32_t* p = at(pixels, stride, v.left, y);
        for (int x = 0; x < v.width(); ++x)
            p[x] = alpha == 255 ? colour : blendOutline(colour, p[x], alpha);
    };
    auto paintColumn = [&](int x, int fromY, int toY) {
        for (int y = fromY; y <= toY; ++y) {
            std::uint32_t& d = *at(pixels, stride, x, y);
            d = alpha == 255 ? colour : blendOutline(colour, d, alpha);
        }
    };
    if (top)
        paintRow(v.top);
    if (bottom)
        paintRow(v.bottom);
    // Opaque sides run the full height; translucent ones skip the corners already blended.
    const int fromY = alpha != 255 && top ? v.top + 1 : v.top;
    const int toY = alpha != 255 && bottom ? v.bottom - 1 : v.bottom;
    if (left)
        paintColumn(v.left, fromY, toY);
    if (right)
        paintColumn(v.right, fromY, toY);
}

namespace {

// How much of a rounded rectangle the clip cuts away, and how much of each corner band is left.
struct Bands {
    Rect v;
    int cT = 0, cB = 0, cL = 0, cR = 0;
    int bT = 0, bB = 0, bL = 0, bR = 0;

    Bands(const Rect& rect, const Rect& clip, int r)
        : v(Rect::intersect(rect, clip))
    {
        // The c values count rows or columns cut off a side, the b values what remains of a corner
        // band of size r. With r = 8, a clip that hides 3 rows at the top gives cT = 3 and bT = 5;
        // one that hides 10 gives bT = 0.
        cT = std::max(0, clip.top - rect.top);
        cB = std::max(0, rect.bottom - clip.bottom);
        cL = std::max(0, clip.left - rect.left);
        cR = std::max(0, rect.right - clip.right);
        bT = std::max(0, r - cT);
        bB = std::max(0, r - cB);
        bL = std::max(0, r - cL);
        bR = std::max(0, r - cR);
    }
};

} // namespace

void fillRoundRectPixels(std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, int radius,
    bool fillCentre, std::uint32_t colour, std::uint8_t alpha)
{
    const int r = radius;
    const Bands b(rect, clip, r);
    const Rect& v = b.v;
    if (!v.isEmpty()) {
        // Side strips, top and bottom strips, corners and centre meet without overlapping, so a
        // translucent colour is not blended twice. For a rectangle from 0 to 19 both ways with
        // radius 5, the left strip is columns 0 to 4 of rows 5 to 14, and the top strip is columns
        // 5 to 14 of rows 0 to 4.
        if (b.bT + b.bB < v.height()) {
            if (b.cL < r)
                fillRectPixels(pixels, stride, clip, Rect(v.left, v.left + b.bL - 1, v.top + b.bT, v.bottom - b.bB),
                    colour, alpha);
            if (b.cR < r)
                fillRectPixels(pixels, stride, clip, Rect(v.right + 1 - b.bR, v.right, v.top + b.bT, v.bottom - b.bB),
                    colour, alpha);
        }
        if (b.bL + b.bR < v.width()) {
            if (b.cT < r)
                fillRectPixels(
                    pixels, stride, clip, Rect(v.left + b.bL, v.right - b.bR, v.top, v.top + b.bT - 1), colour, alpha);
            if (b.cB < r)
                fillRectPixels(pixels, stride, clip, Rect(v.left + b.bL, v.right - b.bR, v.bottom + 1 - b.bB, v.bottom),
                    colour, alpha);
        }

        // Quarter discs centred on pixel corners. (ox, oy) is the first pixel outward of the centre lines
        // and (sx, sy) the outward direction of each corner.
        struct Corner {
            int ox, oy, sx, sy;
        };
        const Corner corners[] = {
            {rect.right - r + 1, rect.top + r - 1, 1, -1},
            {rect.left + r - 1, rect.top + r - 1, -1, -1},
            {rect.right - r + 1, rect.bottom - r + 1, 1, 1},
            {rect.left + r - 1, rect.bottom - r + 1, -1, 1},
        };
        // Rows 0 to g - 1 are drawn as runs, and mirrored columns fill in what lies beyond them.
        // Three quarters of the radius is enough because a pixel at least g away in both
        // directions is outside the disc: 2 * 0.75² is 1.125, more than 1.
        const int g = static_cast<int>(std::ceil(0.75f * static_cast<float>(r)));
        const int r2 = r * r;
        for (int i = 0; i < g; ++i) {
            const float half = static_cast<float>(i) + 0.5f;
            // The disc's half-width is measured through the middle of row i; its whole part is the
            // solid run and its fraction weights the pixel after it. For r = 8 and i = 0, h is
            // about 7.98, giving 7 full pixels and an end weight of 251 at alpha 255.
            const float h = std::sqrt(static_cast<float>(r2) - half * half);
            const int n = static_cast<int>(std::floor(h));
            const std::uint32_t weight = roundWeight((h - static_cast<float>(n)) * static_cast<float>(alpha));
            for (const Corner& c : corners) {
                // Row i as a horizontal run with its weighted end.
                const int y = c.oy + c.sy * i;
                // With n = 0, xb would lie one pixel inward of xa, and the min and max below would
                // turn the empty run into two pixels. The test n > g protects the column run in
                // the same way.
                if (n > 0) {
                    const int xa = c.ox, xb = c.ox + c.sx * (n - 1);
                    fillRectPixels(pixels, stride, clip, Rect(std::min(xa, xb), std::max(xa, xb), y, y), colour, alpha);
                }
                edgePixel(pixels, stride, clip, c.ox + c.sx * n, y, colour, alpha, weight);
                // When n is below g, the mirrored end pixel lies in a row that the horizontal runs
                // already handle.
                if (n >= g) {
                    // Column i, beyond the rows already drawn, as a vertical run.
                    const int x = c.ox + c.sx * i;
                    if (n > g) {
                        const int ya = c.oy + c.sy * g, yb = c.oy + c.sy * (n - 1);
                        fillRectPixels(
                            pixels, stride, clip, Rect(x, x, std::min(ya, yb), std::max(ya, yb)), colour, alpha);
                    }
                    edgePixel(pixels, stride, clip, x, c.oy + c.sy * n, colour, alpha, weight);
                }
            }
        }
    }
    // fillRectPixels does its own clipping, so this may stand outside the visibility test. With
    // radius 0 the strips and corners draw nothing and this fill covers the whole rectangle.
    if (fillCentre)
        fillRectPixels(
            pixels, stride, clip, Rect(rect.left + r, rect.right - r, rect.top + r, rect.bottom - r), colour, alpha);
}

void frameRoundRectPixels(std::uint32_t* pixels, int stride, const Rect& clip, const Rect& rect, int radius,
    int thickness, std::uint32_t colour, std::uint8_t alpha)
{
    const int r = radius;
    const int t = thickness;
    const Bands b(rect, clip, r);
    const Rect& v = b.v;
    if (v.isEmpty() || r == 0)
        return;
    if (b.bT + b.bB < v.height()) {
        // Only the part of the thickness that the clip leaves is drawn: with t = 3 and one column
        // cut off, two columns remain. The strip stops at the corner bands, where the arcs take
        // over.
        if (b.cL < t)
            fillRectPixels(pixels, stride, clip, Rect(v.left, v.left + (t - b.cL) - 1, v.top + b.bT, v.bottom - b.bB),
                colour, alpha);
        if (b.cR < t)
            fillRectPixels(pixels, stride, clip, Rect(v.right + 1 - (t - b.cR), v.right, v.top + b.bT, v.bottom - b.bB),
                colour, alpha);
    }
    if (b.bL + b.bR < v.width()) {
        if (b.cT < t)
            fillRectPixels(pixels, stride, clip, Rect(v.left + b.bL, v.right - b.bR, v.top, v.top + (t - b.cT) - 1),
                colour, alpha);
        if (b.cB < t)
            fillRectPixels(pixels, stride, clip,
                Rect(v.left + b.bL, v.right - b.bR, v.bottom + 1 - (t - b.cB), v.bottom), colour, alpha);
    }

    // One-pixel arcs, two pixels per step shared between the inner and outer candidate.
    struct Centre {
        int x, y, sx, sy;
    };
    const Centre centres[] = {
        {rect.left + r, rect.top + r, -1, -1},
        {rect.right - r, rect.top + r, 1, -1},
        {rect.left + r, rect.bottom - r, -1, 1},
        {rect.right - r, rect.bottom - r, 1, 1},
    };
    // Four centres and the callers' swapped offsets give eight mirrored pixels for one computed
    // point. Testing against v also drops arc pixels that would leave a rectangle narrower than
    // the radius.
    auto paint = [&](int ox, int oy, std::uint32_t weight) {
        for (const Centre& c : centres) {
            const int px = c.x + c.sx * ox, py = c.y + c.sy * oy;
            if (v.contains({px, py}))
                edgePixel(pixels, stride, clip, px, py, colour, alpha, weight);
        }
    };
    int x = r;
    int previous = 0;
    const float a = static_cast<float>(alpha);
    for (int y = 0;; ++y) {
        const float e = std::sqrt(static_cast<float>(r * r - y * y));
        // d is how far the circle falls short of the next whole pixel, in 255ths. The inner pixel
        // gets d and the outer one 255 - d, so together they carry one full pixel's weight.
        const int d = static_cast<int>(std::floor(static_cast<double>((std::ceil(e) - e) * 255.0f) + 0.5));
        // d grows while the arc stays within one pixel column and drops when it crosses into the
        // next, so a drop means x must move inward. For r = 5, d runs 0, 26, 106 and then 0 at y =
        // 3, where x goes from 5 to 4.
        if (d < previous)
            --x;
        previous = d;
        if (d > 0) {
            const std::uint32_t w = roundWeight(static_cast<float>(d) / 255.0f * a);
            paint(x - 1, y, w);
            paint(y, x - 1, w);
        }
        if (d < 255) {
            const std::uint32_t w = roundWeight(static_cast<float>(255 - d) / 255.0f * a);
            paint(x, y, w);
            paint(y, x, w);
        }
        // The walk ends near the diagonal; the swapped paint calls have already drawn the other
        // half of each quarter.
        if (!(y + 1 < x))
            break;
    }
}

void drawSolidLinePixels(std::uint32_t* pixels, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
    std::uint32_t colour, std::uint8_t alpha)
{
    if (y0 == y1) {
        fillRectPixels(pixels, stride, clip, Rect(std::min(x0, x1), std::max(x0, x1), y0, y0), colour, alpha);
        return;
    }
    if (x0 == x1) {
        fillRectPixels(pixels, stride, clip, Rect(x0, x0, std::min(y0, y1), std::max(y0, y1)), colour, alpha);
        return;
    }
    // A fully transparent slanted line is invisible; only straight ones go through the fill, whose
    // alpha 0 makes pixels opaque.
    if (alpha == 0)
        return;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int m = std::max(dx, dy);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    // Both axes collect their distance in an accumulator that starts half full, which centres the
    // steps. The longer axis adds m each time and so moves on each pass. From (0,0) to (4,2) the
    // pixels are (0,0), (1,1), (2,1), (3,2) and (4,2).
    int ex = m >> 1, ey = m >> 1;
    int x = x0, y = y0;
    for (int i = 0; i <= m; ++i) {
        // The walk covers the whole line and skips hidden pixels, so the steps are the same
        // whatever the clip is.
        if (clip.contains({x, y})) {
            std::uint32_t& d = *at(pixels, stride, x, y);
            d = alpha == 255 ? colour : blendOpaque(colour, d, alpha);
        }
        ey += dy;
        if (ey >= m) {
            ey -= m;
            y += sy;
        }
        ex += dx;
        if (ex >= m) {
            ex -= m;
            x += sx;
        }
    }
}

void drawSmoothLinePixels(std::uint32_t* pixels, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
    std::uint32_t colour, std::uint8_t alpha)
{
    const int dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::abs(dy) < std::abs(dx);
    const int major = xMajor ? std::abs(dx) : std::abs(dy);
    const int minor = xMajor ? std::abs(dy) : std::abs(dx);
    const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int majorX = xMajor ? majorSign : 0, majorY = xMajor ? 0 : majorSign;
    const int minorX = xMajor ? 0 : minorSign, minorY = xMajor ? minorSign : 0;

    constexpr float kTinyLineT = 499.99997f;
    constexpr float kTwoThirds = 0.6666667f;
    const auto length = static_cast<float>(std::sqrt(static_cast<double>(major * major + minor * minor)));
    // Equal end points have length 0, and the fixed value avoids dividing by it.
    const float t = length < 0.001f ? kTinyLineT : 1.0f / (length + length);
    // k is the distance from the line that one step along the minor axis adds: 1 for a horizontal
    // or vertical line, about 0.71 for a diagonal.
    const float k = (static_cast<float>(major) * t) * 2.0f;
    const float a = static_cast<float>(alpha);

    auto paint = [&](int x, int y, float distance) {
        if (!clip.contains({x, y}))
            return;
        const float b = distance * kTwoThirds;
        // The weight falls with the square of the distance and reaches zero at 1.5 pixels;
        // squaring also makes the distance's sign irrelevant. At alpha 255, distance 0 gives 255
        // and distance 1 gives 255 - 113 = 142. Alpha 0 draws nothing here, even on straight
        // lines.
        const int w = static_cast<int>(alpha) - static_cast<int>(a * b * b);
        if (w <= 0)
            return;
        std::uint32_t& d = *at(pixels, stride, x, y);
        d = w >= 255 ? colour : blendOpaque(colour, d, static_cast<std::uint32_t>(w));
    };

    int decision = 2 * minor - major;
    int v = 0;
    int x = x0, y = y0;
    for (int i = 0; i <= major; ++i) {
        const float vt = static_cast<float>(v) * t;
        paint(x, y, vt);
        paint(x + minorX, y + minorY, k - vt);
        paint(x - minorX, y - minorY, k + vt);
        if (decision < 0) {
            // v must be taken from the decision before it is updated, because it describes the
            // pixel about to be visited. Multiplied by t, it is that pixel's signed distance from
            // the line: from (0,0) to (4,2), pixel (1,1) has v = -4 and a distance of about -0.45.
            v = decision + major;
            decision += 2 * minor;
        } else {
            v = decision - major;
            decision += 2 * minor - 2 * major;
            x += minorX;
            y += minorY;
        }
        x += majorX;
        y += majorY;
    }
}

void drawLinePixels(std::uint32_t* pixels, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
    std::uint32_t colour, std::uint8_t alpha, LineMode mode)
{
    if (mode == LineMode::Antialiased)
        drawSmoothLinePixels(pixels, stride, clip, x0, y0, x1, y1, colour, alpha);
    else
        drawSolidLinePixels(pixels, stride, clip, x0, y0, x1, y1, colour, alpha);
}

} // namespace UI
