#include "ui/draw/AGGInlineRenderer.h"

#include "ui/draw/AGGRenderHelper.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/MemoryDrawContext.h"

namespace UI {

AGGInlineRenderer::AGGInlineRenderer(String name, DrawContext* context) : name_(std::move(name)) {
    if (auto* memory = dynamic_cast<MemoryDrawContext*>(context))
        helper_ = findOrMakeCachedRenderHelper(memory);
}

AGGInlineRenderer::~AGGInlineRenderer() = default;

std::shared_ptr<AGGRenderHelperRGBA> AGGInlineRenderer::findOrMakeCachedRenderHelper(MemoryDrawContext* context) {
    // By reference: a copy of the holder would take heap memory on every smooth shape.
    const std::any& cached = context->getRenderCache();
    if (const auto* helper = std::any_cast<std::shared_ptr<AGGRenderHelperRGBA>>(&cached))
        return *helper;
    const auto& buffer = context->getDIBSection();
    if (!buffer || !buffer->getPixels())
        return nullptr;
    auto helper = std::make_shared<AGGRenderHelperRGBA>(buffer->getPixels(), buffer->getSize().width,
                                                        buffer->getSize().height, buffer->getStride(),
                                                        buffer->getScaleFactor());
    // Both read the context when drawing, so later clip and origin changes need no new helper.
    helper->setClipSource([context] { return Rect::scaled(context->getClip(), context->getScale()); });
    helper->setOriginSource([context] {
        const float scale = context->getScale();
        const Point o = context->getOrigin();
        return Point(roundHalfAway(static_cast<float>(o.x) * scale), roundHalfAway(static_cast<float>(o.y) * scale));
    });
    context->setRenderCache(helper);
    return helper;
}

void AGGInlineRenderer::drawLine(std::uint32_t colour, float x1, float y1, float x2, float y2, float width) {
    if (helper_)
        helper_->drawLine(colour, x1, y1, x2, y2, width);
}

void AGGInlineRenderer::drawDashedPolyline(const float* xs, const float* ys, int count, std::uint32_t colour,
                                           bool fit, float width, float dashLength, float gapLength, float dashStart,
                                           float gamma) {
    if (helper_)
        helper_->drawDashedPolyline(xs, ys, count, colour, fit, width, dashLength, gapLength, dashStart, gamma);
}

void AGGInlineRenderer::strokePolyline(const float* xs, const float* ys, int count, std::uint32_t colour, float width,
                                       float gamma) {
    if (helper_)
        helper_->strokePolyline(xs, ys, count, colour, width, gamma);
}

void AGGInlineRenderer::fillPolygon(const float* xs, const float* ys, int count, std::uint32_t colour) {
    if (helper_)
        helper_->fillPolygon(xs, ys, count, colour);
}

void AGGInlineRenderer::fillRect(const Rect& rect, std::uint32_t colour) {
    if (helper_)
        helper_->fillRect(rect, colour);
}

void AGGInlineRenderer::strokeCircle(std::uint32_t colour, float cx, float cy, float lineWidth, float radius,
                                     float gamma) {
    if (helper_)
        helper_->strokeCircle(colour, cx, cy, lineWidth, radius, gamma);
}

void AGGInlineRenderer::fillCircle(std::uint32_t colour, float cx, float cy, float radius) {
    if (helper_)
        helper_->fillCircle(colour, cx, cy, radius);
}

void AGGInlineRenderer::strokeArc(std::uint32_t colour, float cx, float cy, float lineWidth, float radius,
                                  float startAngle, float endAngle, float gamma) {
    if (helper_)
        helper_->strokeArc(colour, cx, cy, lineWidth, radius, startAngle, endAngle, gamma);
}

void AGGInlineRenderer::strokeRoundedRect(const Rect& rect, std::uint32_t colour, float radius, float lineWidth) {
    if (helper_)
        helper_->strokeRoundedRect(rect, colour, radius, lineWidth);
}

void AGGInlineRenderer::fillRoundedRect(const Rect& rect, std::uint32_t colour, float radius) {
    if (helper_)
        helper_->fillRoundedRect(rect, colour, radius);
}

} // namespace UI
