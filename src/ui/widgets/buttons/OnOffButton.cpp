#include "ui/widgets/buttons/OnOffButton.h"

#include "ui/core/Canvas.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/Image.h"
#include "ui/draw/PNGImage.h"
#include "ui/widgets/EditUndoStep.h"

namespace UI {

namespace {
} // namespace

OnOffButton::OnOffButton(Frame* frame, Window* parent, String name, Controller::BoolParam* controller)
    : PixmapButton(frame, parent, std::move(name))
    , ParamView<bool>(this, controller)
{
    refreshFromController();
    AddStyledProperty<String>(kCaptionProperty, PropertyType::kString, String());
    ObtainSignal(GetPropertySignal(kCaptionProperty)).connect(this, [this] { captionChanged(); });
    const std::pair<const String*, Picture*> bitmaps[] = {{&kDisabledBitsProperty, &disabledBits_},
        {&kDisabledOffBitsProperty, &disabledOffBits_}, {&kOnBitsProperty, &onBits_}, {&kOffBitsProperty, &offBits_},
        {&kOnPressedBitsProperty, &onPressedBits_}, {&kOffPressedBitsProperty, &offPressedBits_}};
    for (const auto& [property, picture] : bitmaps) {
        AddStyledProperty<String>(*property, PropertyType::kImage, String());
        ObtainSignal(GetPropertySignal(*property)).connect(this, [this, property = property, picture = picture] {
            loadBits(*property, *picture);
        });
    }
    for (const auto& [property, field] : {std::pair{&kCaptionColorOnProperty, &captionColorOn_},
             std::pair{&kCaptionColorOffProperty, &captionColorOff_}}) {
        AddStyledProperty<checked_value<unsigned>>(*property, PropertyType::kCheckedColor, {});
        ObtainSignal(GetPropertySignal(*property)).connect(this, [this, property = property, field = field] {
            const checked_value<checked_value<unsigned>> colour = GetValue<checked_value<unsigned>>(*property);
            *field = colour.m_bValid ? colour.m_val : checked_value<unsigned>();
            invalidate();
        });
    }
    clickedSignal().connect(this, [this] { onClicked(); });
    altClickedSignal().connect(this, [this] { resetToDefault(); });
}

OnOffButton::~OnOffButton()
{
    if (pulseRegistered_ && !pulseTimerAlive_.expired())
        pulseTimer_->removeClient(this);
}

Signal<>& OnOffButton::toggledSignal()
{
    if (!toggled_)
        toggled_ = std::make_unique<Signal<>>();
    return *toggled_;
}

bool OnOffButton::getState() const
{
    const Param* param = getController();
    return param != nullptr && param->Get();
}

void OnOffButton::setState(bool state)
{
    if (getState() == state)
        return;
    setParamValue(state);
    toggledSignal().emit();
}

String OnOffButton::getCaption() const
{
    const checked_value<String> caption = GetValue<String>(kCaptionProperty);
    return caption.m_bValid ? caption.m_val : String();
}

void OnOffButton::setCaption(const String& caption) { SetValue<String>(kCaptionProperty, caption); }

void OnOffButton::setCaptionColors(std::uint32_t on, std::uint32_t off)
{
    captionColorOn_ = checked_value<unsigned>(on);
    captionColorOff_ = checked_value<unsigned>(off);
    invalidate();
}

String OnOffButton::getBoundParameterName()
{
    const String caption = getCaption();
    return caption.IsEmpty() ? getName() : caption;
}

void OnOffButton::loadBits(const String& property, Picture& picture)
{
    const checked_value<String> name = GetValue<String>(property);
    picture.bits = name.m_bValid && !name.m_val.IsEmpty() ? loadEmbeddedImage(name.m_val) : nullptr;
    picture.image = picture.bits ? std::make_shared<Image>(picture.bits) : nullptr;
    invalidate();
}

// No state borrows another's bitmap: a state without its own draws nothing.
std::shared_ptr<Image> OnOffButton::getImageForState()
{
    const bool on = getState();
    if (!isEnabled() && disabledBits_.image)
        return !on && disabledOffBits_.image ? disabledOffBits_.image : disabledBits_.image;
    if (isPressed())
        return on ? onPressedBits_.image : offPressedBits_.image;
    return on ? onBits_.image : offBits_.image;
}

void OnOffButton::draw(DrawContext& context)
{
    PixmapButton::draw(context);
    const String caption = getCaption();
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>()) : nullptr;
    if (caption.IsEmpty() || font == nullptr)
        return;
    const checked_value<unsigned>& chosen = getState() ? captionColorOn_ : captionColorOff_;
    const std::uint32_t colour = chosen.m_bValid ? chosen.m_val : getColorProperty();
    const int textWidth = font->getTextWidth(caption, context.getScale());
    context.drawText(*font, Point((getWidth() - textWidth) / 2, (getHeight() - font->getHeight()) / 2), caption, colour,
        getDrawAlpha());
}

void OnOffButton::onClicked()
{
    setParamValue(!getState());
    toggledSignal().emit();
    invalidate();
    commitEdit();
}

void OnOffButton::resetToDefault()
{
    Param* param = getController();
    if (param == nullptr)
        return;
    const bool before = param->Get();
    setParamValue(param->GetDefault());
    if (param->Get() != before)
        commitEdit();
}

void OnOffButton::commitEdit()
{
    announceEditUndoStep(
        *this, [this] { return String(getState() ? "On" : "Off"); }, UndoUnits::Left);
}

void OnOffButton::setPulseTimer(PulseOverlayTimer* timer)
{
    if (timer == pulseTimer_)
        return;
    if (pulseRegistered_ && !pulseTimerAlive_.expired())
        pulseTimer_->removeClient(this);
    pulseRegistered_ = false;
    pulseTimer_ = timer;
    pulseTimerAlive_ = timer ? timer->TrackingToken() : std::weak_ptr<void>();
    updatePulseRegistration(getState());
}

void OnOffButton::updatePulseRegistration(bool on)
{
    if (pulseTimer_ == nullptr || pulseTimerAlive_.expired())
        return;
    if (on && !pulseRegistered_) {
        pulseTimer_->addClient(this, false);
        pulseRegistered_ = true;
    } else if (!on && pulseRegistered_) {
        pulseTimer_->removeClient(this);
        pulseRegistered_ = false;
    }
}

void OnOffButton::pulseOverlayChanged(unsigned, std::uint8_t) { invalidate(); }

void OnOffButton::valueChanged(bool value)
{
    updatePulseRegistration(value);
    invalidate();
}

} // namespace UI
