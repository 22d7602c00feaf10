#include "ui/product/LCCheckbox.h"

#include "ui/core/Canvas.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"
#include "ui/widgets/display/MultiText.h"

namespace UI {

namespace {

enum ImageIndex { kChecked, kUnchecked, kCheckedDisabled, kUncheckedDisabled, kImageCount };

const char* const kImageNames[kImageCount] = {"UI/png/Checkbox/Checked.png", "UI/png/Checkbox/Unchecked.png",
    "UI/png/Checkbox/CheckedDisabled.png", "UI/png/Checkbox/UncheckedDisabled.png"};

} // namespace

LCCheckbox::LCCheckbox(Frame* frame, Window* parent, String name, const String& label, Controller::BoolParam* parameter)
    : CheckBox(frame, parent, std::move(name), label, parameter)
{
    init();
}

LCCheckbox::~LCCheckbox() = default;

void LCCheckbox::init()
{
    images_.resize(kImageCount);
    for (int index = 0; index < kImageCount; ++index)
        images_[index] = Image::create(String(kImageNames[index]));
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<DefaultFont>(*canvas->propertySerializer);
    AddStyledProperty<DefaultFont>(kFontProperty, EnumPropertyType<DefaultFont>::typeName, DefaultFont::Normal);
    // The label keeps the check box's own font until the property changes.
    ObtainSignal(GetPropertySignal(kFontProperty)).connect(this, [this] {
        const checked_value<DefaultFont> font = GetValue<DefaultFont>(kFontProperty);
        setLabelFont(font.m_bValid ? font.m_val : DefaultFont::Normal);
        invalidate();
    });
    if (images_[kChecked])
        setSize(images_[kChecked]->getWidth(), images_[kChecked]->getHeight());
}

void LCCheckbox::setLabelFont(DefaultFont font)
{
    if (MultiText* label = getLabel()) {
        label->setFont(checked_value<unsigned>(static_cast<unsigned>(font)));
        relayout();
    }
}

void LCCheckbox::draw(DrawContext& context)
{
    const bool checked = isChecked();
    const int index
        = isEnabled() ? (checked ? kChecked : kUnchecked) : (checked ? kCheckedDisabled : kUncheckedDisabled);
    if (const std::shared_ptr<Image>& image = images_[index])
        context.drawImagePart(image, image->getBounds(), Point(0, 0), getDrawAlpha());
    Window::draw(context);
}

} // namespace UI
