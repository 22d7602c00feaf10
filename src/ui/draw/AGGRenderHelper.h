#pragma once

#include "ui/draw/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {

/// Smooth vector drawing over one back buffer: strokes, dashes, polygons, circles, arcs and rounded
/// rectangles, in logical units that it scales and moves by the origin and clips at drawing time.
/// Built once per back buffer (its row table, rasterizer and gamma table are reused) and kept by the
/// draw context; the buffer must outlive it. Colours are 0xAARRGGBB words. Main thread only.
class AGGRenderHelperRGBA {
public:
    AGGRenderHelperRGBA(std::uint32_t* pixels, int widthPx, int heightPx, int strideWords, float scale);
    virtual ~AGGRenderHelperRGBA();
    AGGRenderHelperRGBA(const AGGRenderHelperRGBA&) = delete;
    AGGRenderHelperRGBA& operator=(const AGGRenderHelperRGBA&) = delete;

    /// Where drawing may go, in device pixels, asked for at each operation. Default: the whole buffer.
    void setClipSource(std::function<Rect()> clip);
    /// Device-pixel offset added after scaling, asked for at each operation. Default: (0, 0).
    void setOriginSource(std::function<Point()> origin);
    float getScale() const;

    void drawLine(std::uint32_t colour, float x1, float y1, float x2, float y2, float width);
    /// With `fit`, dash and gap stretch so a whole number of periods covers the path.
    void drawDashedPolyline(const float* xs, const float* ys, int count, std::uint32_t colour, bool fit, float width,
        float dashLength, float gapLength, float dashStart, float gamma);
    void strokePolyline(const float* xs, const float* ys, int count, std::uint32_t colour, float width, float gamma);
    void fillPolygon(const float* xs, const float* ys, int count, std::uint32_t colour);
    /// Solid, not smoothed.
    void fillRect(const Rect& rect, std::uint32_t colour);
    void strokeCircle(std::uint32_t colour, float cx, float cy, float lineWidth, float radius, float gamma);
    void fillCircle(std::uint32_t colour, float cx, float cy, float radius);
    /// Angles in radians from the positive x axis, running counter-clockwise on screen.
    void strokeArc(std::uint32_t colour, float cx, float cy, float lineWidth, float radius, float startAngle,
        float endAngle, float gamma);
    void strokeRoundedRect(const Rect& rect, std::uint32_t colour, float radius, float lineWidth);
    void fillRoundedRect(const Rect& rect, std::uint32_t colour, float radius);

protected:
    /// Draws over the buffer of `shared`, with its state, clip and origin; over a null one it draws nothing.
    explicit AGGRenderHelperRGBA(const std::shared_ptr<AGGRenderHelperRGBA>& shared);

private:
    struct Impl;
    // Shared with the helpers made over this one's buffer (see AGGInlineRenderer); null draws nothing.
    std::shared_ptr<Impl> impl_;
};

/// Gamma that sharpens (positive contrast) or softens small outline text; 1 at contrast 0.
float aggContrastGamma(int contrast, float size);

/// The per-pixel composition used under the rasterizer's coverage; exposed so it can be checked alone.
/// Operation 3 is premultiplied source-over, 26 straight-alpha source-over; others leave the pixel.
/// `pixel` points at blue, green, red, alpha bytes.
void aggComposePixel(
    unsigned operation, std::uint8_t* pixel, unsigned r, unsigned g, unsigned b, unsigned a, unsigned coverage);

} // namespace UI
