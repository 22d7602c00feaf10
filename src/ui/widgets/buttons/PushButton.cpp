#include "ui/widgets/buttons/PushButton.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/display/MultiText.h"

#include <cmath>

namespace UI {

namespace {

// The label's bottom row stands this many rows above the button's top row.
constexpr int kLabelGapRows = 3;

std::uint8_t scaledAlpha(std::uint32_t colour, std::uint8_t windowAlpha)
{
    return static_cast<std::uint8_t>(std::lround((colour >> 24) * windowAlpha / 255.0));
}

} // namespace

PushButton::PushButton(Frame* frame, Window* parent, String name, const checked_value<String>& caption,
    const checked_value<String>& label, const checked_value<unsigned>& borderColor,
    const checked_value<unsigned>& fillColor)
    : Button(frame, parent, std::move(name), Mode::Default)
{
    if (borderColor.m_bValid)
        borderColor_ = borderColor.m_val;
    if (fillColor.m_bValid)
        fillColor_ = fillColor.m_val;
    setDynamicLayout(DynamicLayout::Full);
    if (label.m_bValid && !label.m_val.IsEmpty())
        createLabel(label.m_val);

    AddStyledProperty<String>(kCaptionTextProperty, PropertyType::kString, caption.m_bValid ? caption.m_val : String());
    AddStyledProperty<String>(kLabelTextProperty, PropertyType::kString, String());
    AddStyledProperty<Point>(kCaptionOffsetProperty, PropertyType::kPoint, Point(0, 0));
    AddStyledProperty<Point>(kLabelOffsetProperty, PropertyType::kPoint, Point(0, 0));
    AddStyledProperty<bool>(kPreRenderProperty, PropertyType::kBool, false);
    AddStyledProperty<unsigned>(kFillColorProperty, PropertyType::kColor, fillColor_);
    AddStyledProperty<unsigned>(kCaptionColorProperty, PropertyType::kColor, captionColor_);
    AddStyledProperty<unsigned>(kLabelColorProperty, PropertyType::kColor, labelColor_);
    AddStyledProperty<unsigned>(kBorderColorProperty, PropertyType::kColor, borderColor_);

    for (const String* property : {&kCaptionTextProperty, &kLabelTextProperty, &kCaptionOffsetProperty,
             &kLabelOffsetProperty, &kPreRenderProperty}) {
        const String name = *property;
        ObtainSignal(GetPropertySignal(name)).connect(this, [this, name] { propertyChanged(name); });
    }
    ObtainSignal(GetPropertySignal(kFillColorProperty)).connect(this, [this] { fillColorChanged(); });
    ObtainSignal(GetPropertySignal(kCaptionColorProperty)).connect(this, [this] { captionColorChanged(); });
    ObtainSignal(GetPropertySignal(kLabelColorProperty)).connect(this, [this] { labelColorChanged(); });
    ObtainSignal(GetPropertySignal(kBorderColorProperty)).connect(this, [this] { borderColorChanged(); });

    setPressSignalsEnabled(true);
    pressEndedSignal().connect(this, [this] { commitEdit(); });
    setRect(getRect().left, getRect().top, kDefaultWidth, kDefaultHeight);
}

PushButton::~PushButton() = default;

String PushButton::getCaptionText() const
{
    const checked_value<String> text = GetValue<String>(kCaptionTextProperty);
    return text.m_bValid ? text.m_val : String();
}

String PushButton::getLabelText() const
{
    const checked_value<String> text = GetValue<String>(kLabelTextProperty);
    return text.m_bValid ? text.m_val : String();
}

Point PushButton::getCaptionOffset() const
{
    const checked_value<Point> offset = GetValue<Point>(kCaptionOffsetProperty);
    return offset.m_bValid ? offset.m_val : Point(0, 0);
}

Point PushButton::getLabelOffset() const
{
    const checked_value<Point> offset = GetValue<Point>(kLabelOffsetProperty);
    return offset.m_bValid ? offset.m_val : Point(0, 0);
}

bool PushButton::isPreRenderEnabled() const
{
    const checked_value<bool> on = GetValue<bool>(kPreRenderProperty);
    return on.m_bValid && on.m_val;
}

void PushButton::setFont(unsigned fontId)
{
    Canvas* canvas = getCanvas();
    if (fontId == fontId_ || canvas == nullptr || canvas->getFont(checked_value<unsigned>(fontId), true) == nullptr)
        return;
    fontId_ = fontId;
    dropPreRenderedCaption();
    invalidate();
}

void PushButton::setLabelFont(unsigned fontId)
{
    if (label_)
        label_->setFont(checked_value<unsigned>(fontId));
}

int PushButton::getCaptionTextWidth()
{
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(fontId_)) : nullptr;
    Frame* frame = getFrame();
    return font ? font->getTextWidth(getCaptionText(), frame ? frame->getScaleFactor() : 1.0f) : 0;
}

void PushButton::createLabel(const String& text)
{
    label_.reset(new MultiText(getFrame(), getParent(), String("%1 Label Text").Arg(getName()), text, {}, false,
        Justification::Left, DynamicLayout::Full, {}, false));
    label_->setDeleteWithParent(false);
    label_->setJustification(Justification::Left);
    label_->setDynamicLayout(DynamicLayout::Internal);
}

void PushButton::propertyChanged(const String& name)
{
    if (name == kCaptionTextProperty || name == kPreRenderProperty) {
        dropPreRenderedCaption();
        invalidate();
    } else if (name == kCaptionOffsetProperty) {
        invalidate();
    } else if (name == kLabelOffsetProperty) {
        resized();
    } else if (name == kLabelTextProperty) {
        const String text = getLabelText();
        if (!label_) {
            if (!text.IsEmpty()) {
                createLabel(text);
                refreshStyle(false);
            }
        } else {
            label_->setText(text);
        }
        if (label_) {
            label_->fitWidthToLines({});
            label_->fitHeightToLines({});
        }
        resized();
    }
}

bool PushButton::takeColor(const String& property, std::uint32_t& cache)
{
    const checked_value<unsigned> value = GetValue<unsigned>(property);
    const std::uint32_t colour = value.m_bValid ? value.m_val : 0u;
    if (colour == cache)
        return false;
    cache = colour;
    invalidate();
    return true;
}

void PushButton::fillColorChanged() { takeColor(kFillColorProperty, fillColor_); }

// A caption rendered in the old colour would otherwise stay on show until something else rebuilt it.
void PushButton::captionColorChanged()
{
    if (takeColor(kCaptionColorProperty, captionColor_))
        dropPreRenderedCaption();
}

void PushButton::labelColorChanged()
{
    if (takeColor(kLabelColorProperty, labelColor_) && label_)
        label_->SetValue<unsigned>(String("Color"), labelColor_);
}

void PushButton::borderColorChanged() { takeColor(kBorderColorProperty, borderColor_); }

void PushButton::resized()
{
    if (!label_)
        return;
    const Point offset = getLabelOffset();
    const Rect& button = getRect();
    const Rect& label = label_->getRect();
    label_->setRect(button.left + 1 + offset.x, label.top, label.width(), label.height());
    label_->setRect(
        label_->getRect().left, button.top - label.height() - kLabelGapRows + offset.y, label.width(), label.height());
}

void PushButton::shown()
{
    if (label_)
        label_->show();
}

void PushButton::hidden()
{
    if (label_)
        label_->hide();
}

void PushButton::enabledChanged(bool enabled)
{
    if (label_)
        label_->setLocalAlpha(enabled ? 255 : kDisabledLabelAlpha);
    Button::enabledChanged(enabled);
}

void PushButton::reloadStyle()
{
    dropPreRenderedCaption();
    invalidate();
    if (label_)
        label_->SetValue<unsigned>(String("Color"), labelColor_);
}

void PushButton::scaleFactorChanged()
{
    dropPreRenderedCaption();
    invalidate();
}

void PushButton::draw(DrawContext& context)
{
    preRenderCaption();
    const Rect area(0, getWidth() - 1, 0, getHeight() - 1);
    const std::uint32_t fill = getFillColor();
    const std::uint32_t border = getBorderColor();
    context.drawRect(area, 1, fill, static_cast<std::uint8_t>(fill >> 24));
    context.drawRect(area, 0, border, static_cast<std::uint8_t>(border >> 24));
    drawCaption(context);
    drawBitmaps(context);
    Window::draw(context);
}

void PushButton::drawCaption(DrawContext& context)
{
    if (isPreRenderEnabled()) {
        if (!preRenderedCaption_)
            return;
        const DIBits& bits = *preRenderedCaption_;
        const Point at(getWidth() / 2 - static_cast<int>(bits.getLogicalWidth() * 0.5f),
            getHeight() / 2 - static_cast<int>(bits.getLogicalHeight() * 0.5f));
        context.drawBitmap(bits, bits.getBounds(), at, getDrawAlpha());
        return;
    }
    const String caption = getCaptionText();
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(fontId_)) : nullptr;
    if (caption.IsEmpty() || font == nullptr)
        return;
    const Point offset = getCaptionOffset();
    const int textWidth = font->getTextWidth(caption, context.getScale());
    const Point at((getWidth() - textWidth) / 2 + offset.x, (getHeight() - font->getHeight()) / 2 + offset.y);
    const std::uint32_t colour = getCaptionColor();
    context.drawText(*font, at, caption, colour, scaledAlpha(colour, getDrawAlpha()));
}

// The caption is drawn once in white on black; its red channel is then the glyph coverage, which becomes
// the alpha under the caption colour.
void PushButton::preRenderCaption()
{
    if (!isPreRenderEnabled() || preRenderedCaption_)
        return;
    const String caption = getCaptionText();
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(fontId_)) : nullptr;
    if (caption.IsEmpty() || font == nullptr) {
        preRenderedCaption_.reset();
        return;
    }
    Frame* frame = getFrame();
    const float scale = frame ? frame->getScaleFactor() : 1.0f;
    const int textWidth = font->getTextWidth(caption, scale);
    MemoryDrawContext offscreen(String("Pre-rendered Caption"));
    offscreen.resize(Size(textWidth, font->getHeight()), scale);
    offscreen.drawRect(Rect(0, textWidth - 1, 0, font->getHeight() - 1), 1, 0xFF000000u, 255);
    offscreen.drawText(*font, Point(0, 0), caption, 0xFFFFFFFFu, 255);
    std::shared_ptr<DIBits> bits = offscreen.copyToBitmap();
    if (!bits)
        return;
    bits->hasAlpha = true;
    const std::uint32_t rgb = getCaptionColor() & 0x00FFFFFFu;
    for (int y = 0; y < bits->height; ++y) {
        std::uint32_t* row = bits->row(y);
        for (int x = 0; x < bits->width; ++x)
            row[x] = (((row[x] >> 16) & 0xFFu) << 24) | rgb;
    }
    preRenderedCaption_ = std::move(bits);
}

void PushButton::commitEdit()
{
    announceEditUndoStep(*this, [this] { return getEditValueText(); });
}

} // namespace UI
