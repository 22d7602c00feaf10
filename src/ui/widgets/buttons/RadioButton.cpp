/*
 * Keeps a button's lit state in step with a bound parameter and draws it. A click reaches
 * onClicked, which writes the button's number to the parameter, announces an undo step and then
 * tells listeners. A change made elsewhere comes back through the parameter's ValueChangedSignal
 * to refreshSelection. Both paths end in selected_, which draw reads without asking the parameter
 * again. The caption is a sibling window, so visibility, alpha and position are handed on to it by
 * hand.
 */
#include "ui/widgets/buttons/RadioButton.h"

#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/PNGImage.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/display/Text.h"

namespace UI {

namespace {

const String kFillPalette("RadioButtonFillColor");
const String kOutlinePalette("RadioButtonOutlineColor");
const String kSelectedPalette("RadioButtonSelectedColor");
// Used by draw when the palette has no valid entry of the matching name. The top byte is the
// alpha, so these three are opaque.
constexpr std::uint32_t kDefaultFill = 0xFF000000u;
constexpr std::uint32_t kDefaultOutline = 0xFFEEEEEEu;
constexpr std::uint32_t kDefaultSelected = 0xFFEEEEEEu;
// The lit square sits this far inside the outline.
constexpr int kSelectedInset = 2;

} // namespace

RadioButton::RadioButton(Frame* frame, Window* parent, const String& name, const String& caption)
    : Button(frame, parent, name, Mode::Default)
    , ParamView<unsigned int>(this, true)
{
    init(name);
    if (!caption.IsEmpty()) {
        SetValue<String>(kButtonTextProperty, caption);
        fitToLabel();
    }
}

RadioButton::~RadioButton() = default;

// The caption has to exist before the property handlers are connected, because the text handler
// dereferences label_.
void RadioButton::init(const String& name)
{
    setDynamicLayout(DynamicLayout::Full);
    label_ = new Text(getFrame(), getParent(), String("RadioButton %1 Label Text").Arg(name), String(), {},
        DynamicLayout::Internal, {}, {}, {}, true);
    clickedSignal().connect(this, [this] { onClicked(); });
    // A virtual call from a base constructor cannot reach controllerChanged here, so a parameter
    // that is already bound is hooked up now.
    if (Param* param = getController())
        param->ValueChangedSignal().connect(this, [this](unsigned) { refreshSelection(); });
    refreshSelection();

    AddStyledProperty<unsigned>(kButtonNumberProperty, PropertyType::kUInt, buttonNumber_);
    // An invalid number falls back to 0. The selection is worked out again because the parameter
    // may already hold the new number.
    ObtainSignal(GetPropertySignal(kButtonNumberProperty)).connect(this, [this] {
        const checked_value<unsigned> number = GetValue<unsigned>(kButtonNumberProperty);
        buttonNumber_ = number.m_bValid ? number.m_val : 0;
        selected_ = isOnItsValue();
        invalidate();
    });
    AddStyledProperty<String>(kButtonTextProperty, PropertyType::kString, String());
    ObtainSignal(GetPropertySignal(kButtonTextProperty)).connect(this, [this] {
        const checked_value<String> text = GetValue<String>(kButtonTextProperty);
        label_->SetValue<String>(String("Text"), text.m_bValid ? text.m_val : String());
        fitToLabel();
    });
    // Needs no handler, since mouseDown reads the property on every press.
    AddStyledProperty<bool>(kIgnoreShiftClickProperty, PropertyType::kBool, false);
    AddStyledProperty<String>(kOnBitsProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kOnBitsProperty)).connect(this, [this] { loadBits(kOnBitsProperty, onImage_); });
    AddStyledProperty<String>(kOffBitsProperty, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kOffBitsProperty)).connect(this, [this] { loadBits(kOffBitsProperty, offImage_); });
}

Signal<>& RadioButton::selectedByUserSignal()
{
    // Created on first use, so a button that nobody listens to or clicks carries just a null
    // pointer.
    if (!selectedByUser_)
        selectedByUser_ = std::make_unique<Signal<>>();
    return *selectedByUser_;
}

Signal<>& RadioButton::selectionRefreshedSignal()
{
    if (!selectionRefreshed_)
        selectionRefreshed_ = std::make_unique<Signal<>>();
    return *selectionRefreshed_;
}

bool RadioButton::isOnItsValue() const
{
    const Param* param = getController();
    // Without a parameter the answer is false, whatever the number is.
    return param != nullptr && param->Get() == buttonNumber_;
}

void RadioButton::loadBits(const String& property, std::shared_ptr<DIBits>& bits)
{
    const checked_value<String> name = GetValue<String>(property);
    // An invalid property keeps the present picture, while an empty name removes it and sends draw
    // back to the plain square.
    if (!name.m_bValid)
        return;
    bits = name.m_val.IsEmpty() ? nullptr : loadEmbeddedImage(name.m_val);
    invalidate();
}

// Connections to parameters bound earlier stay; the handler always reads the parameter bound now.
void RadioButton::refreshSelection()
{
    invalidate();
    selected_ = isOnItsValue();
    selectionRefreshedSignal().emit();
}

void RadioButton::onClicked()
{
    // Clicking the lit button neither writes the parameter nor announces an undo step.
    if (selected_)
        return;
    // Writing the parameter or emitting the signal can run handlers that delete this button, so
    // the token is tested before members are used again.
    const std::weak_ptr<void> alive = TrackingToken();
    setParamValue(buttonNumber_);
    if (alive.expired())
        return;
    // Comes after the write, so that the value name read by the undo step is the new one.
    commitEdit();
    // Without a parameter no refresh would set this, so the click lights the button itself.
    selected_ = true;
    selectedByUserSignal().emit();
    if (!alive.expired())
        invalidate();
}

void RadioButton::controllerChanged()
{
    Param* param = getController();
    if (param == nullptr) {
        hasValidRange_ = false;
        return;
    }
    const value_range<unsigned> range = param->GetRange();
    // An empty range, such as min 1 and max 0, counts as no parameter, whereas min equal to max is
    // usable. Both early returns leave selected_ as it was.
    if (range.min > range.max) {
        hasValidRange_ = false;
        return;
    }
    hasValidRange_ = true;
    param->ValueChangedSignal().connect(this, [this](unsigned) { refreshSelection(); });
    selected_ = isOnItsValue();
    invalidate();
}

// Unlike a click, this announces no undo step and does not emit selectedByUserSignal.
void RadioButton::setSelected(bool on)
{
    if (!hasValidRange_) {
        selected_ = on;
    } else if (on) {
        setParamValue(buttonNumber_);
        selected_ = true;
    }
    invalidate();
}

String RadioButton::getLabelText() const { return label_->getText(); }

void RadioButton::setLabelText(const String& text)
{
    label_->setText(text);
    fitToLabel();
}

void RadioButton::commitEdit()
{
    const Param* param = getController();
    if (param == nullptr)
        return;
    announceEditUndoStep(*this, [param] { return param->GetValueName(param->Get()); });
}

void RadioButton::draw(DrawContext& context)
{
    // One picture alone is not enough: both must be loaded, or the square is drawn for both
    // states.
    if (onImage_ && offImage_) {
        const DIBits& bits = selected_ ? *onImage_ : *offImage_;
        context.drawBitmap(bits, bits.getBounds(), Point(0, 0), getDrawAlpha());
    } else {
        const auto colour = [this](const String& name, std::uint32_t fallback) {
            const checked_value<unsigned> found = getPaletteColor(name);
            return found.m_bValid ? found.m_val : fallback;
        };
        const int side = getHeight();
        const std::uint32_t fill = colour(kFillPalette, kDefaultFill);
        const std::uint32_t outline = colour(kOutlinePalette, kDefaultOutline);
        // The square is as wide as the button is high. With height 20 its edges run from 0 to 19
        // and those of the lit middle from 2 to 17.
        const Rect square(0, side - 1, 0, side - 1);
        context.drawRect(square, 1, fill, static_cast<std::uint8_t>(fill >> 24));
        context.drawRect(square, 0, outline, static_cast<std::uint8_t>(outline >> 24));
        if (selected_) {
            const std::uint32_t lit = colour(kSelectedPalette, kDefaultSelected);
            context.drawRect(Rect(kSelectedInset, side - 1 - kSelectedInset, kSelectedInset, side - 1 - kSelectedInset),
                1, lit, static_cast<std::uint8_t>(lit >> 24));
        }
    }
    Window::draw(context);
}

// The caption is not a child of the button, so it would stay hidden if it were not shown here.
void RadioButton::shown() { label_->show(); }

void RadioButton::hidden() { label_->hide(); }

void RadioButton::enabledChanged(bool enabled)
{
    Button::enabledChanged(enabled);
    label_->setAlpha(enabled ? 255 : getDisabledAlpha());
}

void RadioButton::localAlphaChanged(std::uint8_t alpha) { label_->setLocalAlpha(alpha); }

void RadioButton::resized()
{
    const Rect& button = getRect();
    const Rect& label = label_->getRect();
    const int height = button.height();
    // Centres the caption on the button: top 10, height 20 and a caption 12 high give 10 + 10 - 6
    // + 1 = 15.
    label_->setRect(label.left, button.top + height / 2 - label.height() / 2 + 1, label.width(), label.height());
    // Starts the caption past the square: left 50, height 20 and gap 4 give 74.
    label_->setRect(button.left + height + labelGap_, label_->getRect().top, label.width(), label.height());
}

// With an empty caption the button keeps its size, so an owner can set a height first and supply
// the text later.
void RadioButton::fitToLabel()
{
    const int heightBefore = getHeight();
    resized();
    if (!label_->getText().IsEmpty())
        setSize(heightBefore + labelGap_ + label_->getWidth(), label_->getHeight());
}

bool RadioButton::mouseDown(Point position, std::uint32_t flags)
{
    // Returning false without calling Button::mouseDown means the press never starts a click. An
    // invalid property counts as off.
    const checked_value<bool> ignoreShift = GetValue<bool>(kIgnoreShiftClickProperty);
    if (Keyboard::isShiftDown() && ignoreShift.m_bValid && ignoreShift.m_val)
        return false;
    return Button::mouseDown(position, flags);
}

} // namespace UI
