#pragma once

#include "base/String.h"
#include "ui/draw/AGGRenderHelper.h"

#include <memory>

namespace UI {

class DrawContext;
class MemoryDrawContext;

/// Short-lived smooth drawing on a draw context, made for one drawing call: the drawing operations of
/// AGGRenderHelperRGBA over the context's cached helper, so that the helper's tables are built once per back
/// buffer. Coordinates are logical units relative to the context's origin; colours are 0xAARRGGBB with the
/// alpha in the top byte. On anything but a software context it draws nothing. Main thread only.
class AGGInlineRenderer : public AGGRenderHelperRGBA {
public:
    AGGInlineRenderer(String name, DrawContext* context);
    ~AGGInlineRenderer() override;

    /// The context's cached helper, or a new one over its back buffer that reads the context's clip and
    /// origin at each drawing and is kept in its render cache.
    static std::shared_ptr<AGGRenderHelperRGBA> findOrMakeCachedRenderHelper(MemoryDrawContext* context);

private:
    String name_;
};

} // namespace UI
