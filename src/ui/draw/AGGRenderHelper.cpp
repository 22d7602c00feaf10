/*
 * Draws antialiased lines, polylines, polygons, circles, arcs and rounded rectangles into a 32-bit
 * pixel buffer with AGG. Each smooth shape takes the same steps on the shared Impl: begin clears
 * the path and reads the clip, the gamma is set where the shape takes one, startKey names the
 * coverage, and replayStored composes a stored match and ends the call. On a miss the path is
 * built, stroked or dashed if needed, and passed to render, which rasterizes, composes and stores
 * it. fillRect bypasses this and blends whole pixel rows. A helper without an Impl draws nothing.
 */
#include "ui/draw/AGGRenderHelper.h"

#include "ui/draw/AGGCompose.h"
#include "ui/draw/CoverageCache.h"

#include <agg_arc.h>
#include <agg_basics.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr unsigned kSourceOver = AGGCompose::kSourceOver;

// The knobs, frames and meters of the editor keep about 350 kB of coverage.
constexpr std::size_t kShapeCoverageBudgetBytes = 1u << 20;

// What a stored coverage was drawn by.
enum class Shape : int {
    // The kind goes into the key ahead of the inputs, because different shapes can carry the same
    // numbers: an arc and a three-point polygon both have six.
    Line,
    DashedPolyline,
    Polyline,
    Polygon,
    StrokedCircle,
    FilledCircle,
    Arc,
    StrokedRoundedRect,
    FilledRoundedRect
};

// The compositing the rasterizer's coverage goes through. The library's own table numbers its operations
// and rounds differently, so the two the drawing code reaches are written out here.
struct ComposeBlender {
    using color_type = agg::rgba8;
    using order_type = agg::order_bgra;
    using value_type = color_type::value_type;

    // The static function AGG's custom-blend pixel format calls for each pixel. composePixel has
    // blue, green, red, alpha offsets built in, so order_type must stay order_bgra.
    static void blend_pix(
        unsigned op, value_type* p, value_type r, value_type g, value_type b, value_type a, agg::cover_type cover)
    {
        AGGCompose::composePixel(op, p, r, g, b, a, cover);
    }
};

using PlainFormat = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_bgra>, agg::rendering_buffer>;
using ComposeFormat = agg::pixfmt_custom_blend_rgba<ComposeBlender, agg::rendering_buffer>;

// Splits 0xAARRGGBB into AGG's red, green, blue, alpha order: 0x80FF4000 becomes 255, 64, 0, 128.
agg::rgba8 toAgg(std::uint32_t colour)
{
    return agg::rgba8((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, colour >> 24);
}

} // namespace

// The out-of-line entry to the inline composition, giving the same bytes as the shapes here. White
// with alpha 128 at coverage 255, operation 3, over opaque black gives 127 in each colour and
// keeps alpha 255.
void aggComposePixel(
    unsigned operation, std::uint8_t* p, unsigned r, unsigned g, unsigned b, unsigned a, unsigned coverage)
{
    AGGCompose::composePixel(operation, p, r, g, b, a, coverage);
}

// The state that helpers made from one another share. The formats, renderers and stroke stages
// refer to members declared above them, so the declaration order matters, and a copied Impl would
// still point into its source.
struct AGGRenderHelperRGBA::Impl {
    agg::rendering_buffer buffer;
    PlainFormat plainFormat{buffer};
    agg::renderer_base<PlainFormat> plainRenderer{plainFormat};
    agg::rasterizer_scanline_aa<> rasterizer;
    agg::scanline_p8 scanline;
    // The outline and its stroke and dash stages live as long as the back buffer: they keep their vertex
    // blocks between calls, so redrawing the same shapes takes no memory.
    agg::path_storage path;
    agg::conv_stroke<agg::path_storage> pathStroke{path};
    agg::conv_dash<agg::path_storage> dash{path};
    // Dashes are cut from the path first and then stroked, so each dash gets its own butt ends.
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> dashStroke{dash};
    // The exponent now in the rasterizer's table; 1 matches the linear table a new rasterizer
    // starts with. It persists between shapes.
    float gamma = 1.0f;
    unsigned compositing = kSourceOver;
    float scale = 1.0f;
    int width = 0;
    int height = 0;
    std::function<Rect()> clipSource;
    std::function<Point()> originSource;
    // Inclusive pixel bounds in buffer coordinates, set by begin and valid for the shape being
    // drawn.
    Rect pixelClip;
    // Coverage of the shapes drawn lately, by everything the rasterizer saw: shape, inputs, gamma, scale,
    // origin and buffer. A repaint mostly draws the same shapes at the same places.
    CoverageCache coverage{kShapeCoverageBudgetBytes};
    // Filled by startKey and read by both replayStored and render, so nothing may restart it
    // between a miss and the store.
    CoverageCache::Key key;

    // Shapes are cut at the buffer's edges only and the clip is applied to finished pixels: cutting the
    // outlines at the clip would move the coverage of the pixels along its edges, so a shape repainted
    // through a dirty rectangle would differ from the same shape painted whole.
    void begin()
    {
        path.remove_all();
        rasterizer.reset();
        // These are continuous edge coordinates, hence width and height, while the pixel
        // rectangles below are inclusive and end at width - 1.
        rasterizer.clip_box(0, 0, width, height);
        const Rect c = clipSource ? clipSource() : Rect(0, width - 1, 0, height - 1);
        // The clip's pixel edges, with an axis that comes reversed exchanged; an empty clip keeps no pixel.
        const Rect ordered(std::min(c.left, c.right + 1), std::max(c.left, c.right + 1) - 1,
            std::min(c.top, c.bottom + 1), std::max(c.top, c.bottom + 1) - 1);
        // For example, a reversed clip of left 10, right 3 becomes 4 to 9, while an empty one of
        // left 5, right 4 stays 5 to 4.
        pixelClip = Rect::intersect(ordered, Rect(0, width - 1, 0, height - 1));
    }

    // Rebuilds the rasterizer's table only when the exponent changes. Call it before startKey,
    // which records the gamma; otherwise coverage would be stored under the previous one. With
    // gamma 0.5, a coverage of 64 becomes 128.
    void useGamma(float wanted)
    {
        if (wanted == gamma)
            return;
        gamma = wanted;
        const double g = wanted;
        rasterizer.gamma([g](double x) {
            // The table entry is floor(x^g * 255 + 0.5); the rasterizer multiplies by 255 itself.
            return std::floor(std::pow(x, g) * 255.0 + 0.5) / 255.0;
        });
    }

    // Scales first and then moves, so the origin is in buffer pixels and is not scaled: at scale
    // 1.5 with origin 10, x = 4 lands at 16.
    agg::trans_affine transform() const
    {
        const Point o = originSource ? originSource() : Point(0, 0);
        agg::trans_affine m = agg::trans_affine_scaling(scale);
        m *= agg::trans_affine_translation(o.x, o.y);
        return m;
    }

    /// Starts the key of a shape with what every shape's coverage depends on; the shape adds its inputs.
    CoverageCache::Key& startKey(Shape shape)
    {
        const Point o = originSource ? originSource() : Point(0, 0);
        key.clear();
        // Colour and clip are left out because they are applied only at replay, so a shape that
        // changes colour or is repainted through another clip reuses its coverage. The gamma is
        // included even for shapes that set none, as they are drawn with the one in force.
        key.add(shape).add(gamma).add(scale).add(o.x).add(o.y).add(width).add(height);
        return key;
    }

    /// True when the shape of the current key is done: nothing can show through the clip, or its stored
    /// coverage was composed.
    bool replayStored(std::uint32_t colour)
    {
        // This test must precede clip_box, which puts its corners in order: an empty clip of 5 to
        // 4 would turn into pixels 4 to 5.
        if (pixelClip.isEmpty())
            return true;
        const CoverageCache::Entry* stored = coverage.find(key);
        if (!stored)
            return false;
        ComposeFormat format(buffer, compositing);
        agg::renderer_base<ComposeFormat> base(format);
        base.clip_box(pixelClip.left, pixelClip.top, pixelClip.right, pixelClip.bottom);
        stored->replay(base, toAgg(colour));
        return true;
    }

    /// Rasterizes the path, composes it and keeps its coverage under the current key.
    template <class Path> void render(Path& path, std::uint32_t colour)
    {
        // The transform follows any stroking, so line widths are logical too: width 2 at scale 1.5
        // covers 3 pixels. The converter keeps a pointer to the matrix, which must therefore
        // outlive it.
        agg::trans_affine matrix = transform();
        agg::conv_transform<Path> moved(path, matrix);
        if (pixelClip.isEmpty())
            return;
        rasterizer.add_path(moved);
        CoverageCache::Entry recorded;
        recorded.record(rasterizer, scanline);
        ComposeFormat format(buffer, compositing);
        agg::renderer_base<ComposeFormat> base(format);
        base.clip_box(pixelClip.left, pixelClip.top, pixelClip.right, pixelClip.bottom);
        // The first drawing is composed from the recorded coverage, just as later ones are, so
        // both give the same pixels. It has to happen before the entry is moved into the cache.
        recorded.replay(base, toAgg(colour));
        coverage.store(key, std::move(recorded));
    }

    template <class Stroke> void stroke(Stroke& stroked, std::uint32_t colour, float width, agg::line_join_e join)
    {
        // The stage keeps its settings between calls, so width, cap and join are all set for each
        // shape.
        stroked.width(width);
        stroked.line_cap(agg::butt_cap);
        stroked.line_join(join);
        render(stroked, colour);
    }

    void strokePath(std::uint32_t colour, float width, agg::line_join_e join)
    {
        stroke(pathStroke, colour, width, join);
    }

    // Appends to the path without clearing it, so it relies on begin having emptied it. Both
    // arrays must hold count values.
    static void polyline(agg::path_storage& path, const float* xs, const float* ys, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (i == 0)
                path.move_to(xs[i], ys[i]);
            else
                path.line_to(xs[i], ys[i]);
        }
    }

    // The number of segments grows with the square root of the logical radius: 36 for radius 16,
    // 42 for radius 100.
    static unsigned circleSteps(float radius) { return static_cast<unsigned>(roundHalfAway(std::sqrt(radius)) + 32); }
};

AGGRenderHelperRGBA::AGGRenderHelperRGBA(std::uint32_t* pixels, int widthPx, int heightPx, int strideWords, float scale)
    : impl_(std::make_shared<Impl>())
{
    // The stride comes in 32-bit words and AGG wants bytes, so 100 words become 400. The pixels
    // are not owned and must outlive every helper sharing this Impl.
    impl_->buffer.attach(reinterpret_cast<agg::int8u*>(pixels), static_cast<unsigned>(std::max(widthPx, 0)),
        static_cast<unsigned>(std::max(heightPx, 0)), strideWords * 4);
    // The renderer was built over an empty buffer and took its bounds from it, so the chain is
    // attached again from the buffer outwards.
    impl_->plainFormat.attach(impl_->buffer);
    impl_->plainRenderer.attach(impl_->plainFormat);
    impl_->plainRenderer.clip_box(0, 0, widthPx - 1, heightPx - 1);
    impl_->scale = scale;
    impl_->width = widthPx;
    impl_->height = heightPx;
}

// Shares the Impl and with it the gamma, coverage cache and sources; a null argument gives a
// helper that draws nothing.
AGGRenderHelperRGBA::AGGRenderHelperRGBA(const std::shared_ptr<AGGRenderHelperRGBA>& shared)
    : impl_(shared ? shared->impl_ : nullptr)
{
}

AGGRenderHelperRGBA::~AGGRenderHelperRGBA() = default;

// The source is called anew for each shape and returns inclusive buffer pixels. Setting it affects
// every helper that shares the Impl.
void AGGRenderHelperRGBA::setClipSource(std::function<Rect()> clip)
{
    if (impl_)
        impl_->clipSource = std::move(clip);
}

// Asked once for the key and again for the transform, so it must answer the same throughout one
// drawing, or coverage would be stored under the wrong origin.
void AGGRenderHelperRGBA::setOriginSource(std::function<Point()> origin)
{
    if (impl_)
        impl_->originSource = std::move(origin);
}

float AGGRenderHelperRGBA::getScale() const { return impl_ ? impl_->scale : 1.0f; }

void AGGRenderHelperRGBA::drawLine(std::uint32_t colour, float x1, float y1, float x2, float y2, float width)
{
    if (!impl_)
        return;
    impl_->begin();
    impl_->startKey(Shape::Line).add(x1).add(y1).add(x2).add(y2).add(width);
    if (impl_->replayStored(colour))
        return;
    impl_->path.move_to(x1, y1);
    impl_->path.line_to(x2, y2);
    impl_->strokePath(colour, width, agg::miter_join);
}

void AGGRenderHelperRGBA::drawDashedPolyline(const float* xs, const float* ys, int count, std::uint32_t colour,
    bool fit, float width, float dashLength, float gapLength, float dashStart, float gamma)
{
    if (!impl_ || count < 2)
        return;
    impl_->begin();
    impl_->useGamma(gamma);
    // The key takes the dash and gap as passed in, before fitting; the stretched lengths follow
    // from these inputs.
    impl_->startKey(Shape::DashedPolyline)
        .addArray(xs, static_cast<std::size_t>(count))
        .addArray(ys, static_cast<std::size_t>(count))
        .add(fit)
        .add(width)
        .add(dashLength)
        .add(gapLength)
        .add(dashStart);
    if (impl_->replayStored(colour))
        return;
    Impl::polyline(impl_->path, xs, ys, count);
    if (fit) {
        float length = 0.0f;
        for (int i = 1; i < count; ++i)
            length += std::sqrt((xs[i] - xs[i - 1]) * (xs[i] - xs[i - 1]) + (ys[i] - ys[i - 1]) * (ys[i] - ys[i - 1]));
        // Stretches the pattern so that a whole number of periods fills the line. Length 96 with
        // dash 6 and gap 4 gives 9.6 periods, rounded to 10, so the factor 0.96 makes them 5.76
        // and 3.84. A line shorter than one period keeps its lengths.
        const float periods = std::max(length / (dashLength + gapLength), 1.0f);
        const float stretch = periods / static_cast<float>(roundHalfAway(periods));
        dashLength *= stretch;
        gapLength *= stretch;
    }
    impl_->useGamma(gamma);
    // The dash stage outlives the call, and add_dash appends, so the previous pattern has to go
    // first.
    impl_->dash.remove_all_dashes();
    impl_->dash.add_dash(dashLength, gapLength);
    // Must follow add_dash, because it walks the pattern to find where the offset falls.
    impl_->dash.dash_start(dashStart);
    impl_->stroke(impl_->dashStroke, colour, width, agg::miter_join_round);
}

void AGGRenderHelperRGBA::strokePolyline(
    const float* xs, const float* ys, int count, std::uint32_t colour, float width, float gamma)
{
    if (!impl_ || count < 2)
        return;
    impl_->begin();
    impl_->useGamma(gamma);
    impl_->startKey(Shape::Polyline)
        .addArray(xs, static_cast<std::size_t>(count))
        .addArray(ys, static_cast<std::size_t>(count))
        .add(width);
    if (impl_->replayStored(colour))
        return;
    Impl::polyline(impl_->path, xs, ys, count);
    impl_->strokePath(colour, width, agg::miter_join_round);
}

void AGGRenderHelperRGBA::fillPolygon(const float* xs, const float* ys, int count, std::uint32_t colour)
{
    if (!impl_ || count < 3)
        return;
    impl_->begin();
    impl_->startKey(Shape::Polygon)
        .addArray(xs, static_cast<std::size_t>(count))
        .addArray(ys, static_cast<std::size_t>(count));
    if (impl_->replayStored(colour))
        return;
    Impl::polyline(impl_->path, xs, ys, count);
    impl_->path.close_polygon();
    impl_->render(impl_->path, colour);
}

void AGGRenderHelperRGBA::fillRect(const Rect& rect, std::uint32_t colour)
{
    if (!impl_)
        return;
    // Reversed sides are exchanged, so left 9, right 3 fills pixels 3 to 9, both included.
    Rect r(std::min(rect.left, rect.right), std::max(rect.left, rect.right), std::min(rect.top, rect.bottom),
        std::max(rect.top, rect.bottom));
    r = Rect::scaled(r, impl_->scale);
    const Point o = impl_->originSource ? impl_->originSource() : Point(0, 0);
    r = r.translated(o);
    // Reads the clip itself since begin is not called here.
    const Rect clip = impl_->clipSource ? impl_->clipSource() : Rect(0, impl_->width - 1, 0, impl_->height - 1);
    r = Rect::intersect(Rect::intersect(r, clip), Rect(0, impl_->width - 1, 0, impl_->height - 1));
    if (r.isEmpty())
        return;
    const agg::rgba8 c = toAgg(colour);
    for (int y = r.top; y <= r.bottom; ++y)
        impl_->plainRenderer.blend_hline(r.left, y, r.right, c, agg::cover_full);
}

void AGGRenderHelperRGBA::strokeCircle(
    std::uint32_t colour, float cx, float cy, float lineWidth, float radius, float gamma)
{
    if (!impl_)
        return;
    impl_->begin();
    impl_->useGamma(gamma);
    impl_->startKey(Shape::StrokedCircle).add(cx).add(cy).add(lineWidth).add(radius);
    if (impl_->replayStored(colour))
        return;
    agg::ellipse circle(cx, cy, radius, radius, Impl::circleSteps(radius));
    // Copied into the path because the stroke stage is bound to that member; fillCircle needs no
    // stroke and renders its ellipse directly.
    impl_->path.concat_path(circle);
    impl_->strokePath(colour, lineWidth, agg::miter_join);
}

void AGGRenderHelperRGBA::fillCircle(std::uint32_t colour, float cx, float cy, float radius)
{
    if (!impl_)
        return;
    impl_->begin();
    impl_->startKey(Shape::FilledCircle).add(cx).add(cy).add(radius);
    if (impl_->replayStored(colour))
        return;
    agg::ellipse circle(cx, cy, radius, radius, Impl::circleSteps(radius));
    impl_->render(circle, colour);
}

void AGGRenderHelperRGBA::strokeArc(std::uint32_t colour, float cx, float cy, float lineWidth, float radius,
    float startAngle, float endAngle, float gamma)
{
    if (!impl_)
        return;
    impl_->begin();
    impl_->useGamma(gamma);
    impl_->startKey(Shape::Arc).add(cx).add(cy).add(lineWidth).add(radius).add(startAngle).add(endAngle);
    if (impl_->replayStored(colour))
        return;
    // Angles are in radians and negated because y grows downwards: 0 to pi/2 runs from the right
    // of the centre to the top. An end below the start gains a full turn, so pi/2 to 0 sweeps
    // three quarters.
    agg::arc arc(cx, cy, radius, radius, -startAngle, -endAngle, false);
    impl_->path.concat_path(arc);
    impl_->strokePath(colour, lineWidth, agg::miter_join);
}

namespace {

// The rounded outline as one closed path through four quarter arcs (angles grow clockwise on screen).
void roundedPath(agg::path_storage& path, double left, double top, double right, double bottom, double k)
{
    constexpr double kPi = 3.14159265358979323846;
    auto quarter = [&path, k](double cx, double cy, double from, double to) {
        // join_path turns the arc's first vertex into a line, keeping one contour; concat_path
        // would start a new one at each corner.
        agg::arc a(cx, cy, k, k, from, to, true);
        path.join_path(a);
    };
    // With left 10, top 20 and k 4 the outline starts at (10, 24), and the first arc, centred on
    // (14, 24), ends at (14, 20), where the top edge begins. Closing the polygon draws the left
    // side.
    path.move_to(left, top + k);
    quarter(left + k, top + k, -kPi, -kPi / 2);
    path.line_to(right - k, top);
    quarter(right - k, top + k, -kPi / 2, 0.0);
    path.line_to(right, bottom - k);
    quarter(right - k, bottom - k, 0.0, kPi / 2);
    path.line_to(left + k, bottom);
    quarter(left + k, bottom - k, kPi / 2, kPi);
    path.close_polygon();
}

} // namespace

void AGGRenderHelperRGBA::strokeRoundedRect(const Rect& rect, std::uint32_t colour, float radius, float lineWidth)
{
    if (!impl_)
        return;
    impl_->begin();
    impl_->startKey(Shape::StrokedRoundedRect).add(rect).add(radius).add(lineWidth);
    if (impl_->replayStored(colour))
        return;
    const double h = lineWidth / 2.0f;
    // The path is the middle of the stroke, so its corners are half a line width tighter: radius 6
    // and width 2 give 5, and the outer edge turns at 6.
    const double k = radius - static_cast<float>(h);
    roundedPath(impl_->path, rect.left - h + 0.5, rect.top - h + 0.5, rect.right - h + 0.5, rect.bottom - h + 0.5, k);
    impl_->strokePath(colour, lineWidth, agg::miter_join);
}

void AGGRenderHelperRGBA::fillRoundedRect(const Rect& rect, std::uint32_t colour, float radius)
{
    if (!impl_)
        return;
    impl_->begin();
    impl_->startKey(Shape::FilledRoundedRect).add(rect).add(radius);
    if (impl_->replayStored(colour))
        return;
    // The rectangle's last pixel is included, so its far edge lies one further: right 9 ends at
    // 10.
    roundedPath(impl_->path, rect.left, rect.top, rect.right + 1, rect.bottom + 1, radius);
    impl_->render(impl_->path, colour);
}

// Gives 1 for contrast 0, about 0.7 for 255 and 1.3 for -255 at size 1; below 1 it raises partial
// coverage. The effect fades with the square of the size, to 0.925 for 255 at size 2, and sizes
// under 1 count as 1.
float aggContrastGamma(int contrast, float size)
{
    constexpr float kInverse255 = 0.0039215684f;
    const float sign = contrast > 0 ? 1.0f : (contrast < 0 ? -1.0f : 0.0f);
    const float magnitude = std::sqrt(static_cast<float>(std::abs(contrast)) * kInverse255);
    return 1.0f - 0.3f * sign * magnitude / std::max(size * size, 1.0f);
}

} // namespace UI
