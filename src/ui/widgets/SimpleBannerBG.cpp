#include "ui/widgets/SimpleBannerBG.h"

#include "ui/core/PropertyTypes.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/PNGImage.h"

namespace UI {

SimpleBannerBG::SimpleBannerBG(Frame* frame, Window* parent, String name, const checked_value<unsigned>& colour,
    const checked_value<String>& image)
    : Window(frame, parent, std::move(name))
{
    setDynamicLayout(DynamicLayout::NamedChild);
    if (colour.m_bValid)
        SetValue<unsigned>(PropertyType::kColor, colour.m_val);
    AddStyledProperty<String>(kImageProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kImageProperty)).connect(this, [this] { loadImage(); });
    if (image.m_bValid)
        SetValue<String>(kImageProperty, image.m_val);
}

SimpleBannerBG::~SimpleBannerBG() = default;

void SimpleBannerBG::loadImage()
{
    const checked_value<String> name = GetValue<String>(kImageProperty);
    image_ = name.m_bValid && !name.m_val.IsEmpty() ? loadEmbeddedImage(name.m_val) : nullptr;
    invalidate();
}

void SimpleBannerBG::draw(DrawContext& context)
{
    const checked_value<unsigned> colour = GetValue<unsigned>(PropertyType::kColor);
    const std::uint8_t a = getDrawAlpha();
    context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, colour.m_bValid ? colour.m_val : 0u, a);
    if (image_)
        context.drawBitmap(*image_, image_->getBounds(), Point(0, 0), a);
    Window::draw(context);
}

} // namespace UI
