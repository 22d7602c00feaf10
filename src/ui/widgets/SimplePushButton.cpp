/*
 * Draws the button afresh from its state: looksPressed() picks the face colour, its opacity and
 * the border's shape, and the caption goes on top. The fill colours for the two states are cached
 * by property handlers, which also ask for a repaint. A valid cached colour replaces the plain
 * fill colour and its opacity shift.
 */
#include "ui/widgets/SimplePushButton.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/Borders.h"

#include <algorithm>

namespace UI {

namespace {
constexpr int kFaceCornerRadius = 2;
// The pressed face stands this much smaller at right and bottom, where the shadow was.
constexpr int kPressedInsetPx = 2;
} // namespace

SimplePushButton::SimplePushButton(Frame* frame, Window* parent, const String& name,
    const checked_value<String>& caption, const checked_value<String>& label)
    : PushButton(frame, parent, name, caption, label)
    , border_(std::make_unique<Borders>(
          this, BorderStyle::RoundedRectShadowBottomRight, checked_value<unsigned>(kDefaultInk)))
{
    AddStyledProperty<BorderStyle>(kBorderTypeProperty, PropertyType::kInt, BorderStyle::RoundedRectShadowBottomRight);
    ObtainSignal(GetPropertySignal(kBorderTypeProperty)).connect(this, [this] {
        const checked_value<BorderStyle> style = GetValue<BorderStyle>(kBorderTypeProperty);
        if (style.m_bValid)
            border_->setStyle(style.m_val);
        invalidate();
    });
    AddStyledProperty<unsigned>(kFillOnProperty, PropertyType::kColor, kDefaultFill);
    // Only this handler fills the cached colour. The default registered above comes before the
    // connection and does not reach it, so the plain fill colour stays in use until the property
    // signals a change. The off colour works the same way.
    ObtainSignal(GetPropertySignal(kFillOnProperty)).connect(this, [this] {
        fillOn_ = GetValue<unsigned>(kFillOnProperty);
        invalidate();
    });
    AddStyledProperty<unsigned>(kFillOffProperty, PropertyType::kColor, kDefaultFill);
    ObtainSignal(GetPropertySignal(kFillOffProperty)).connect(this, [this] {
        fillOff_ = GetValue<unsigned>(kFillOffProperty);
        invalidate();
    });

    for (const auto& [property, colour] : {std::pair{&kFillColorProperty, kDefaultFill},
             {&kCaptionColorProperty, kDefaultInk}, {&kBorderColorProperty, kDefaultInk}})
        SetValue<unsigned>(*property, colour); // only where the property exists
}

SimplePushButton::~SimplePushButton() = default;

bool SimplePushButton::looksPressed()
{
    if (isPressed())
        return true;
    Frame* frame = getFrame();
    // A button that toggles at the press shows its state through isPressed() alone; otherwise one
    // just switched off would still look down until the mouse is released.
    return frame && frame->getCaptureWindow() == this && getMode() != Mode::ToggleOnMousePress;
}

void SimplePushButton::draw(DrawContext& context)
{
    const int right = getWidth() - 1;
    const int bottom = getHeight() - 1;
    const int a = getDrawAlpha();
    const bool pressed = looksPressed();

    const checked_value<unsigned>& own = pressed ? fillOn_ : fillOff_;
    std::uint32_t face = getFillColor();
    // At alpha 255 the face is drawn with 255 when pressed and 191 when not. The limits keep the
    // sum and the difference within a byte.
    int faceAlpha = pressed ? std::min(255, a + kFaceAlphaShift) : std::max(0, a - kFaceAlphaShift);
    if (own.m_bValid) {
        face = own.m_val;
        faceAlpha = a;
    }
    // The face covers the same area in both states and stays clear of the shadow: a button 100
    // pixels wide has its face in columns 1 to 96.
    context.drawRoundedRect(
        Rect(1, right - 3, 1, bottom - 3), kFaceCornerRadius, 1, face, static_cast<std::uint8_t>(faceAlpha));

    // The look owns the border's style: a "Border Type" set from outside lasts until the next draw.
    if (pressed) {
        // With a width of 100 the border ends at column 97 instead of 99, giving up the space the
        // shadow takes when the button is up.
        border_->setRect(Rect(0, right - kPressedInsetPx, 0, bottom - kPressedInsetPx));
        border_->setStyle(BorderStyle::RoundedRect);
    } else {
        border_->setRect(Rect(0, right, 0, bottom));
        border_->setStyle(BorderStyle::RoundedRectShadowBottomRight);
    }
    border_->draw(context);

    const String caption = getCaptionText();
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(0u)) : nullptr;
    // The face and border are already drawn here, so a button without a caption, canvas or font
    // still shows its shape.
    if (caption.IsEmpty() || font == nullptr)
        return;
    const int textWidth = font->getTextWidth(caption, context.getScale());
    // The 2 pixels taken off leave out the shadow, so the caption is centred on the face: 40
    // pixels of text in a width of 100 start at 29. Text wider than the button gives a negative
    // start and runs over both sides.
    const Point at((getWidth() - 2 - textWidth) / 2, (getHeight() - 2 - font->getHeight()) / 2);
    context.drawText(*font, at, caption, getCaptionColor(), static_cast<std::uint8_t>(a));
}

} // namespace UI
