#pragma once

#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>

namespace UI {

class AGGRenderHelperRGBA;
class DrawContext;
class MemoryDrawContext;

/// Short-lived smooth drawing on a draw context, made for one drawing call. Coordinates are logical units
/// relative to the context's origin; colours are 0xAARRGGBB with the alpha in the top byte. On anything
/// but a software context it draws nothing. Main thread only.
class AGGInlineRenderer {
public:
    AGGInlineRenderer(String name, DrawContext* context);
    ~AGGInlineRenderer();

    /// The context's cached helper, or a new one over its back buffer that reads the context's clip and
    /// origin at each drawing and is kept in its render cache.
    static std::shared_ptr<AGGRenderHelperRGBA> findOrMakeCachedRenderHelper(MemoryDrawContext* context);

    void drawLine(std::uint32_t colour, float x1, float y1, float x2, float y2, float width);
    void drawDashedPolyline(const float* xs, const float* ys, int count, std::uint32_t colour, bool fit, float width,
                            float dashLength, float gapLength, float dashStart, float gamma);
    void strokePolyline(const float* xs, const float* ys, int count, std::uint32_t colour, float width, float gamma);
    void fillPolygon(const float* xs, const float* ys, int count, std::uint32_t colour);
    void fillRect(const Rect& rect, std::uint32_t colour);
    void strokeCircle(std::uint32_t colour, float cx, float cy, float lineWidth, float radius, float gamma);
    void fillCircle(std::uint32_t colour, float cx, float cy, float radius);
    void strokeArc(std::uint32_t colour, float cx, float cy, float lineWidth, float radius, float startAngle,
                   float endAngle, float gamma);
    void strokeRoundedRect(const Rect& rect, std::uint32_t colour, float radius, float lineWidth);
    void fillRoundedRect(const Rect& rect, std::uint32_t colour, float radius);

private:
    String name_;
    std::shared_ptr<AGGRenderHelperRGBA> helper_;
};

} // namespace UI
