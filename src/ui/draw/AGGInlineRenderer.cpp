#include "ui/draw/AGGInlineRenderer.h"

#include "ui/draw/AGGRenderHelper.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/MemoryDrawContext.h"

namespace UI {

namespace {

std::shared_ptr<AGGRenderHelperRGBA> cachedHelperOf(DrawContext* context)
{
    auto* memory = dynamic_cast<MemoryDrawContext*>(context);
    return memory ? AGGInlineRenderer::findOrMakeCachedRenderHelper(memory) : nullptr;
}

} // namespace

AGGInlineRenderer::AGGInlineRenderer(String name, DrawContext* context)
    : AGGRenderHelperRGBA(cachedHelperOf(context))
    , name_(std::move(name))
{
}

AGGInlineRenderer::~AGGInlineRenderer() = default;

std::shared_ptr<AGGRenderHelperRGBA> AGGInlineRenderer::findOrMakeCachedRenderHelper(MemoryDrawContext* context)
{
    // By reference: a copy of the holder would take heap memory on every smooth shape.
    const std::any& cached = context->getRenderCache();
    if (const auto* helper = std::any_cast<std::shared_ptr<AGGRenderHelperRGBA>>(&cached))
        return *helper;
    const auto& buffer = context->getDIBSection();
    if (!buffer || !buffer->getPixels())
        return nullptr;
    auto helper = std::make_shared<AGGRenderHelperRGBA>(buffer->getPixels(), buffer->getSize().width,
        buffer->getSize().height, buffer->getStride(), buffer->getScaleFactor());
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

} // namespace UI
