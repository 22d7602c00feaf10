/*
 * Shows one of four pictures on a button, picked by whether it is on and whether the mouse is over
 * it. The on state comes from a bool parameter, flipped if the invert property is set; in the
 * pressing modes the button's pressed flag is kept in step with it. Clicks write the parameter,
 * parameter changes come back through valueChanged(), and changes of state are announced through
 * stateChangedSignal(), whose listener swaps the picture in a child window. Changes to the picture
 * and tint properties reload the pictures instead. The labelled variant listens to the same signal
 * to recolour its text.
 */
#include "ui/widgets/buttons/MouseOverPixmapButton.h"

#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"
#include "ui/widgets/display/MultiText.h"

namespace UI {

namespace {

const String kStyleClass("MouseOverPixmapButton");
const String kLabeledStyleClass("LabeledMouseOverPixmapButton");
const String kLabelStyleClass("LabeledMouseOverPixmapButtonLabel");

} // namespace

// Indexed by constants such as kPressedImage and kAutoResize, so the order must match theirs. The
// strings are the names under which the properties are added and read.
const std::array<String, MouseOverPixmapButton::kPropertyCount> MouseOverPixmapButton::propertyNames = {
    String("Image Button Pressed Without Mouse Over"),
    String("Image Button Pressed With Mouse Over"),
    String("Image Button Not Pressed Without Mouse Over"),
    String("Image Button Not Pressed With Mouse Over"),
    String("Button Mode"),
    String("Use Color Overlays For Button States"),
    String("Color Overlay For Button Pressed Without Mouse Over"),
    String("Color Overlay For Button Pressed With Mouse Over"),
    String("Color Overlay For Button Not Pressed Without Mouse Over"),
    String("Color Overlay For Button Not Pressed With Mouse Over"),
    String("Auto-resize when \"Not Pressed Without Mouse Over\" image is changed."),
};

void MouseOverPixmapButton::InternalPixmap::draw(DrawContext& context)
{
    if (image)
        context.drawImage(image, Point(0, 0), getDrawAlpha());
    Window::draw(context);
}

MouseOverPixmapButton::MouseOverPixmapButton(Frame* frame, Window* parent, String name)
    : Button(frame, parent, name, Mode::Default)
    , ParamView<bool>(this, true)
{
    // Made before anything that loads pictures or changes state, because those methods use the
    // pointer without a null test.
    internalPixmap_ = new InternalPixmap(frame, this, name + String(" Internal Pixmap"));
    AddStyleClass(kStyleClass);
    setTracksMouse(true);
    setPressSignalsEnabled(true);
    refreshFromController();

    const auto& names = propertyNames;
    const auto onImages = [this] { updateImages(); };
    for (int index : {kPressedImage, kPressedMouseOverImage, kNotPressedImage, kNotPressedMouseOverImage}) {
        AddStyledProperty<String>(names[index], PropertyType::kImage, String());
        ObtainSignal(GetPropertySignal(names[index])).connect(this, [this, index] {
            // All four are reloaded, since a state without a picture of its own borrows the
            // not-pressed one; that picture alone decides the size.
            updateImages();
            if (index == kNotPressedImage)
                fitToImage();
        });
    }
    // The enumeration's property type is set up before a property of that type is added.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<ButtonMode>(*canvas->propertySerializer);
    AddStyledProperty<ButtonMode>(names[kButtonMode], EnumPropertyType<ButtonMode>::typeName, Mode::Default);
    ObtainSignal(GetPropertySignal(names[kButtonMode])).connect(this, [this] { onModeChanged(); });
    AddStyledProperty<bool>(names[kUseOverlays], PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(names[kUseOverlays])).connect(this, onImages);
    for (int index : {kPressedOverlay, kPressedMouseOverOverlay, kNotPressedOverlay, kNotPressedMouseOverOverlay}) {
        AddStyledProperty<checked_value<unsigned>>(names[index], PropertyType::kCheckedColor, {});
        ObtainSignal(GetPropertySignal(names[index])).connect(this, onImages);
    }
    AddStyledProperty<unsigned>(kDisabledAlphaProperty, PropertyType::kUInt, kDefaultDisabledAlpha);
    ObtainSignal(GetPropertySignal(kDisabledAlphaProperty)).connect(this, [this] { applyDisabledAlpha(); });
    AddStyledProperty<bool>(kInvertProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kInvertProperty)).connect(this, [this] { onInvertChanged(); });
    AddStyledProperty<bool>(names[kAutoResize], PropertyType::kBool, false);

    // The pictures must be loaded first, as fitToImage() takes the size from the not-pressed one.
    updateImages();
    fitToImage();
    // The command bound to "CommandID" was connected by the button base, so it runs before the parameter moves.
    clickedSignal().connect(this, [this] { onClicked(); });
    stateChangedSignal().connect(this, [this](State state) { showImageForState(state); });
}

MouseOverPixmapButton::~MouseOverPixmapButton() = default;

Signal<MouseOverPixmapButton::State>& MouseOverPixmapButton::stateChangedSignal()
{
    if (!stateSignal_)
        stateSignal_ = std::make_unique<Signal<State>>();
    return *stateSignal_;
}

void MouseOverPixmapButton::emitStateChanged() { stateChangedSignal().emit(getCurrentState()); }

bool MouseOverPixmapButton::isPressingMode() const
{
    // In these modes the pressed flag stands for the on state and a click writes the parameter; in
    // other modes onClicked() leaves the parameter alone.
    const Mode mode = getMode();
    return mode == Mode::Sticky || mode == Mode::ToggleOnMousePress || mode == Mode::ToggleOnMouseRelease;
}

bool MouseOverPixmapButton::inverted() const
{
    const checked_value<bool> invert = GetValue<bool>(kInvertProperty);
    return invert.m_bValid && invert.m_val;
}

bool MouseOverPixmapButton::getState() const
{
    const Param* param = getController();
    // The comparison acts as an exclusive or: a true parameter with invert set reads as off. No
    // parameter counts as false, so an inverted button without one reads as on.
    return (param != nullptr && param->Get()) != inverted();
}

MouseOverPixmapButton::State MouseOverPixmapButton::getCurrentState() const
{
    return State{isEnabled(), isPressed(), mouseOver_, getState()};
}

const std::shared_ptr<Image>& MouseOverPixmapButton::imageForState(const State& state) const
{
    // A disabled button never asks for a hover picture, even with the mouse over it.
    const bool hovered = state.mouseOver && state.enabled;
    const std::shared_ptr<Image>& chosen = state.on ? (hovered ? pressedMouseOverImage_ : pressedImage_)
                                                    : (hovered ? notPressedMouseOverImage_ : notPressedImage_);
    // The fallback is the plain not-pressed picture, not the nearest variant: an on, hovered
    // button without its own picture does not try the pressed one. The result is null if that
    // picture is not loaded either.
    return chosen ? chosen : notPressedImage_;
}

void MouseOverPixmapButton::showImageForState(const State& state)
{
    internalPixmap_->image = imageForState(state);
    internalPixmap_->invalidate();
}

void MouseOverPixmapButton::updateImages()
{
    const checked_value<bool> overlays = GetValue<bool>(propertyNames[kUseOverlays]);
    const bool useOverlays = overlays.m_bValid && overlays.m_val;
    const auto& names = propertyNames;
    loadStateImage(names[kNotPressedImage], names[kNotPressedOverlay], useOverlays, notPressedImage_);
    loadStateImage(
        names[kNotPressedMouseOverImage], names[kNotPressedMouseOverOverlay], useOverlays, notPressedMouseOverImage_);
    loadStateImage(names[kPressedImage], names[kPressedOverlay], useOverlays, pressedImage_);
    loadStateImage(names[kPressedMouseOverImage], names[kPressedMouseOverOverlay], useOverlays, pressedMouseOverImage_);
    internalPixmap_->image = imageForState(getCurrentState());
    internalPixmap_->invalidate();
    invalidate();
}

// Every state gets an image object of its own, even when several name one picture, so that each can carry
// its own tint; and each reload starts from the untinted picture, so tints never pile up.
void MouseOverPixmapButton::loadStateImage(
    const String& imageProperty, const String& overlayProperty, bool useOverlays, std::shared_ptr<Image>& field)
{
    // A state with no picture name takes the not-pressed name, but still gets its own tint.
    checked_value<String> name = GetValue<String>(imageProperty);
    if (!name.m_bValid || name.m_val.IsEmpty())
        name = GetValue<String>(propertyNames[kNotPressedImage]);
    // With neither name set, the field stays as it is.
    if (!name.m_bValid || name.m_val.IsEmpty())
        return;
    field = Image::create(name.m_val);
    // The outer flag tells whether the property gave a value, the inner one whether that value
    // holds a colour.
    const checked_value<checked_value<unsigned>> overlay = GetValue<checked_value<unsigned>>(overlayProperty);
    if (useOverlays && field && overlay.m_bValid && overlay.m_val.m_bValid)
        field->setTintColor(overlay.m_val.m_val);
}

void MouseOverPixmapButton::fitToImage()
{
    if (!notPressedImage_)
        return;
    const int width = notPressedImage_->getWidth();
    const int height = notPressedImage_->getHeight();
    const Rect& pixmapRect = internalPixmap_->getRect();
    internalPixmap_->setRect(pixmapRect.left, pixmapRect.top, width, height);
    // The child window always takes the picture's size; the button itself follows only when this
    // property is on.
    const checked_value<bool> autoResize = GetValue<bool>(propertyNames[kAutoResize]);
    if (autoResize.m_bValid && autoResize.m_val)
        setRect(getRect().left, getRect().top, width, height);
}

void MouseOverPixmapButton::applyDisabledAlpha()
{
    if (isEnabled()) {
        setAlpha(255);
        return;
    }
    // Only the low byte is used, so 300 becomes 44 and is not capped at 255.
    const checked_value<unsigned> alpha = GetValue<unsigned>(kDisabledAlphaProperty);
    setAlpha(static_cast<std::uint8_t>((alpha.m_bValid ? alpha.m_val : kDefaultDisabledAlpha) & 0xFFu));
}

// Replaces the button base's handling: the dimming here is the property's, not the base's fixed value.
void MouseOverPixmapButton::enabledChanged(bool enabled)
{
    internalPixmap_->setEnabled(enabled);
    applyDisabledAlpha();
    emitStateChanged();
}

void MouseOverPixmapButton::mouseEnter()
{
    // Recorded even while disabled, so a button enabled under the mouse turns to its hover picture
    // at once through enabledChanged().
    mouseOver_ = true;
    emitStateChanged();
}

void MouseOverPixmapButton::mouseLeave()
{
    mouseOver_ = false;
    emitStateChanged();
}

void MouseOverPixmapButton::pressedChanged() { emitStateChanged(); }

// A pressed, inverted button stores false, which getState() reads back as on.
void MouseOverPixmapButton::onClicked()
{
    if (!isPressingMode())
        return;
    // The base has already moved the pressed flag, so the parameter follows it; an equal value is written too.
    setParamValue(isPressed() != inverted());
}

void MouseOverPixmapButton::valueChanged(bool value)
{
    // When the parameter already holds this value, setState() moves the pressed flag at most and
    // stops before writing or emitting, so the emit below is what updates the picture.
    setState(value != inverted());
    emitStateChanged();
}

void MouseOverPixmapButton::setState(bool state)
{
    if (isPressingMode())
        setPressed(state);
    // Ends the round trip: when a write below comes back through valueChanged(), setState() gets
    // the same state again and stops at this test.
    if (getState() == state)
        return;
    // Turning an inverted button on therefore stores false.
    setParamValue(state != inverted());
    emitStateChanged();
}

void MouseOverPixmapButton::onModeChanged()
{
    const checked_value<ButtonMode> mode = GetValue<ButtonMode>(propertyNames[kButtonMode]);
    if (mode.m_bValid)
        setMode(mode.m_val);
    // Outside the pressing modes setState() leaves the flag alone, so it has to catch up with the
    // parameter when such a mode is entered.
    if (isPressingMode())
        setPressed(getState());
}

// Inverting changes what the button shows, never the stored value.
void MouseOverPixmapButton::onInvertChanged()
{
    // The on state has flipped without a parameter change, so the flag is brought into line here.
    // The emit below also covers the modes in which the flag is not touched.
    if (isPressingMode())
        setPressed(getState());
    emitStateChanged();
}

LabeledMouseOverPixmapButton::LabeledMouseOverPixmapButton(Frame* frame, Window* parent, String name, Options options)
    : MouseOverPixmapButton(frame, parent, name)
{
    label_ = MultiText::create(frame, this, name + String(" Label"));
    stateChangedSignal().connect(this, [this](State) { updateLabelColor(); });
    for (int index : {kNotPressedMouseOverOverlay, kNotPressedOverlay, kPressedMouseOverOverlay, kPressedOverlay})
        ObtainSignal(GetPropertySignal(propertyNames[index])).connect(this, [this] { updateLabelColor(); });
    AddStyleClass(kLabeledStyleClass);
    label_->AddStyleClass(kLabelStyleClass);
    // The label and pixmap positions are relative to the button, their parent; both keep their
    // sizes, and only the button is given a new one.
    if (options.apply) {
        setRect(getRect().left, getRect().top, options.width, options.height);
        label_->setRect(options.labelX, options.labelY, label_->getWidth(), label_->getHeight());
        InternalPixmap* pixmap = getInternalPixmap();
        pixmap->setRect(options.pixmapX, options.pixmapY, pixmap->getWidth(), pixmap->getHeight());
    }
}

LabeledMouseOverPixmapButton::~LabeledMouseOverPixmapButton() = default;

// The label takes the tint of the state on show whether or not the pictures use tints.
void LabeledMouseOverPixmapButton::updateLabelColor()
{
    const State state = getCurrentState();
    // Chooses as imageForState() does: on, hovered and enabled picks the pressed mouse-over
    // colour.
    const bool hovered = state.mouseOver && state.enabled;
    const int index = state.on ? (hovered ? kPressedMouseOverOverlay : kPressedOverlay)
                               : (hovered ? kNotPressedMouseOverOverlay : kNotPressedOverlay);
    const checked_value<checked_value<unsigned>> colour = GetValue<checked_value<unsigned>>(propertyNames[index]);
    // There is no fallback here: a state without a colour leaves the label as it was last
    // coloured.
    if (colour.m_bValid && colour.m_val.m_bValid)
        label_->SetValue<unsigned>(String("Color"), colour.m_val.m_val);
}

} // namespace UI
