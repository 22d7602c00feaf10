#include "ui/widgets/Bitmap.h"

#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"

namespace UI {

namespace {
const String kBitmapStyleClass("Bitmap");
const String kImageProperty("Image");
} // namespace

Bitmap::Bitmap(Frame* frame, Window* parent, String name, DynamicLayout layout)
    : Window(frame, parent, std::move(name))
{
    AddStyleClass(kBitmapStyleClass);
    init(Point(0, 0), layout);
}

void Bitmap::init(const Point& position, DynamicLayout layout)
{
    AddStyledProperty<String>(kImageProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kImageProperty)).connect(this, [this] { reloadImage(); });
    handlesMouse_ = true;
    setEnabled(false);
    setRect(position.x, position.y, getWidth(), getHeight());
    setDynamicLayout(layout);
}

void Bitmap::reloadImage()
{
    const checked_value<String> name = GetValue<String>(kImageProperty);
    image_ = Image::create(name.m_bValid ? name.m_val : String());
    invalidate();
}

void Bitmap::draw(DrawContext& context)
{
    if (!image_)
        return;
    const int imageWidth = image_->getWidth();
    const int imageHeight = image_->getHeight();
    // A name without a picture reports a negative size.
    if (imageWidth <= 0 || imageHeight <= 0)
        return;
    const Point topLeft(getWidth() / 2 - imageWidth / 2, getHeight() / 2 - imageHeight / 2);
    context.drawImage(image_, topLeft, getDrawAlpha());
}

// A handler may delete the bitmap, so the answer is read before the signal goes out.
bool Bitmap::mouseDown(Point, std::uint32_t)
{
    const bool consumed = handlesMouse_;
    clicked_.emit();
    return consumed;
}

bool Bitmap::mouseDoubleClick(Point, std::uint32_t)
{
    const bool consumed = handlesMouse_;
    const std::weak_ptr<void> alive = TrackingToken();
    clicked_.emit();
    if (!alive.expired())
        doubleClicked_.emit();
    return consumed;
}

bool Bitmap::rightMouseDown(Point, std::uint32_t)
{
    const bool consumed = handlesMouse_;
    rightClicked_.emit();
    return consumed;
}

} // namespace UI
