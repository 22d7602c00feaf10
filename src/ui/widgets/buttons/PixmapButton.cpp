#include "ui/widgets/buttons/PixmapButton.h"

#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"

namespace UI {

PixmapButton::PixmapButton(Frame* frame, Window* parent, String name)
    : Button(frame, parent, std::move(name), Mode::Default)
{
    setDynamicLayout(DynamicLayout::Full);
    AddStyledProperty<String>(kNormalImageProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kNormalImageProperty)).connect(this, [this] {
        loadImage(kNormalImageProperty, normalImage_);
    });
    AddStyledProperty<String>(kPressedImageProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kPressedImageProperty)).connect(this, [this] {
        loadImage(kPressedImageProperty, pressedImage_);
    });
}

PixmapButton::~PixmapButton() = default;

void PixmapButton::loadImage(const String& property, std::shared_ptr<Image>& field)
{
    const checked_value<String> name = GetValue<String>(property);
    field = Image::create(name.m_bValid ? name.m_val : String());
    if (field)
        setSize(field->getWidth(), field->getHeight());
    invalidate();
}

void PixmapButton::setOverlayImages(
    std::shared_ptr<Image> overlay, std::shared_ptr<Image> pressedOverlay, Point offset, Point pressedOffset)
{
    overlayImage_ = std::move(overlay);
    overlayPressedImage_ = std::move(pressedOverlay);
    overlayOffset_ = offset;
    overlayPressedOffset_ = pressedOffset;
    invalidate();
}

void PixmapButton::setOverlayBitmaps(const std::shared_ptr<DIBits>& overlay,
    const std::shared_ptr<DIBits>& pressedOverlay, Point offset, Point pressedOffset)
{
    const auto wrap = [](const std::shared_ptr<DIBits>& bits) {
        return bits && bits->width > 0 && bits->height > 0 ? std::make_shared<Image>(bits) : nullptr;
    };
    setOverlayImages(wrap(overlay), wrap(pressedOverlay), offset, pressedOffset);
}

std::shared_ptr<Image> PixmapButton::getImageForState() { return isPressed() ? pressedImage_ : normalImage_; }

std::shared_ptr<Image> PixmapButton::getOverlayForState(Point& position)
{
    const bool pressed = isPressed();
    std::shared_ptr<Image> overlay = pressed ? overlayPressedImage_ : overlayImage_;
    if (overlay) {
        const Point offset = pressed ? overlayPressedOffset_ : overlayOffset_;
        position = Point(getWidth() / 2 + offset.x - overlay->getWidth() / 2,
            getHeight() / 2 + offset.y - overlay->getHeight() / 2 + (pressed ? 1 : 0));
    }
    return overlay;
}

void PixmapButton::draw(DrawContext& context)
{
    if (const std::shared_ptr<Image> image = getImageForState())
        context.drawImage(image, Point(0, 0), getImageAlpha());
    Point position(0, 0);
    if (const std::shared_ptr<Image> overlay = getOverlayForState(position))
        context.drawImage(overlay, position, getOverlayAlpha());
    Window::draw(context);
}

} // namespace UI
