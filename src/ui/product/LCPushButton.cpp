/*
 * Paints a push button from a released and a pressed picture, or as a filled rounded rectangle
 * when the picture for its state is absent. The pictures come from the built-in look for the
 * button type or from the two image properties, and the button takes its size from them. The
 * constructor connects the property handlers first and then applies the type, and draw() lays the
 * caption over the background.
 */
#include "ui/product/LCPushButton.h"

#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/PNGImage.h"

#include <cmath>

namespace UI {

namespace {

struct BuiltInLook {
    const char* released;
    const char* pressed;
};

// Indexed by type - 1, as None has no row. The rows must follow the order of the button types,
// with one for each type up to Help.
const BuiltInLook kLooks[] = {
    {"UI/png/Options/Options BTN Ok Off.png", "UI/png/Options/Options BTN Ok On.png"},
    {"UI/png/Options/Options BTN Cancel Off.png", "UI/png/Options/Options BTN Cancel On.png"},
    {"UI/png/Options/Options BTN Reset Off.png", "UI/png/Options/Options BTN Reset On.png"},
    {"UI/png/Options/Options BTN Help Off.png", "UI/png/Options/Options BTN Help On.png"},
};

} // namespace

LCPushButton::LCPushButton(Frame* frame, Window* parent, String name, const String& caption, int buttonType)
    : PushButton(frame, parent, std::move(name), checked_value<String>(caption), {}, {}, {})
    , buttonType_(buttonType)
{
    // The font property below refers to its enum type by name, so the type is registered first.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<DefaultFont>(*canvas->propertySerializer);
    AddStyledProperty<DefaultFont>(kFontProperty, EnumPropertyType<DefaultFont>::typeName, DefaultFont::Normal);
    ObtainSignal(GetPropertySignal(kFontProperty)).connect(this, [this] {
        const checked_value<DefaultFont> font = GetValue<DefaultFont>(kFontProperty);
        applyFont(font.m_bValid ? static_cast<unsigned>(font.m_val) : 0u);
        invalidate();
    });
    AddStyledProperty<String>(kBitsEnabledProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kBitsEnabledProperty)).connect(this, [this] {
        const checked_value<String> bits = GetValue<String>(kBitsEnabledProperty);
        setBits(bits.m_bValid ? bits.m_val : String(), false);
    });
    AddStyledProperty<String>(kBitsPressedProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kBitsPressedProperty)).connect(this, [this] {
        const checked_value<String> bits = GetValue<String>(kBitsPressedProperty);
        setBits(bits.m_bValid ? bits.m_val : String(), true);
    });
    // Needs no handler, since draw() reads the radius afresh each time.
    AddStyledProperty<unsigned>(kEdgeRadiusProperty, PropertyType::kUInt, kDefaultEdgeRadius);
    // Black whatever a style sheet says: the skin's grey needs it.
    SetValue<unsigned>(kCaptionColorProperty, kCaptionColour);
    setButtonType(buttonType_);
    setExecuteOnEnter(true);
}

LCPushButton::~LCPushButton() = default;

void LCPushButton::setButtonType(int type)
{
    // Keeps the index into kLooks in range; a type outside it changes nothing. None is stored, but
    // leaves pictures and size alone.
    if (type < None || type > Help)
        return;
    buttonType_ = type;
    if (type == None)
        return;
    const BuiltInLook& look = kLooks[type - 1];
    normalBits_ = loadEmbeddedImage(String(look.released));
    pressedBits_ = loadEmbeddedImage(String(look.pressed));
    // The released picture alone sets the size. If it fails to load, the old size stays and draw()
    // falls back to the rectangle.
    if (normalBits_)
        setSize(normalBits_->width, normalBits_->height);
    invalidate();
}

void LCPushButton::setBits(const String& name, bool pressed)
{
    std::shared_ptr<DIBits> bits = name.IsEmpty() ? nullptr : loadEmbeddedImage(name);
    // An empty name or a failed load brings back the built-in look for both states, not just the
    // one asked for.
    if (!bits) {
        setButtonType(buttonType_);
        return;
    }
    (pressed ? pressedBits_ : normalBits_) = bits;
    setSize(bits->width, bits->height);
    invalidate();
}

// A font chosen while there is no caption is not kept for a caption set later.
void LCPushButton::applyFont(unsigned fontId)
{
    if (!getLabelText().IsEmpty()) {
        setLabelFont(fontId);
        propertyChanged(kLabelTextProperty);
    }
    if (!getCaptionText().IsEmpty()) {
        setFont(fontId);
        propertyChanged(kCaptionTextProperty);
    }
}

void LCPushButton::draw(DrawContext& context)
{
    preRenderCaption();
    // A highlighted button shows the pressed look too.
    const bool down = isPressed() || isHighlighted();
    if (const std::shared_ptr<DIBits>& bits = down ? pressedBits_ : normalBits_) {
        context.drawBitmap(*bits, bits->getBounds(), Point(0, 0), getDrawAlpha());
    } else {
        const checked_value<unsigned> radius = GetValue<unsigned>(kEdgeRadiusProperty);
        const std::uint32_t fill = down ? kPressedFill : kReleasedFill;
        // The fill's own alpha is scaled by the window's: 128 under a draw alpha of 90 gives 45.
        const auto alpha = static_cast<std::uint8_t>(std::lround((fill >> 24) * getDrawAlpha() / 255.0));
        context.drawRoundedRect(Rect(0, getWidth() - 1, 0, getHeight() - 1),
            static_cast<int>(radius.m_bValid ? radius.m_val : kDefaultEdgeRadius), 1, fill, alpha);
    }
    drawCaption(context);
    Window::draw(context);
}

} // namespace UI
