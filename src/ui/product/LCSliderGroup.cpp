/*
 * Joins a product slider to a parameter and swaps its label for the value while the pointer rests
 * on the group or the user moves the thumb. init builds the label, the units text and, if wanted,
 * the slider, then wires their signals and lays them out. Entering and leaving each record a time
 * and start a timer; the ticks check that time and the hover and press flags before they switch
 * between showValue and showLabel. Without a slider productSlider_ stays null, and the code that
 * uses it checks for that.
 */
#include "ui/product/LCSliderGroup.h"

#include "base/SimpleTimer.h"
#include "base/Time.h"
#include "controller/Param.h"
#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/product/EnabledController.h"
#include "ui/product/LCSlider.h"
#include "ui/widgets/display/Text.h"

namespace UI {

namespace {
constexpr unsigned kLargeFont = 4;
constexpr int kLabelGapPx = 2;

// An unset start counts as no time passed, so a tick that compares the result with a delay keeps
// waiting.
std::uint64_t elapsedSince(const checked_value<std::uint64_t>& start)
{
    return start.m_bValid ? Util::Time::GetMilliseconds() - start.m_val : 0;
}
} // namespace

LCSliderGroup::LCSliderGroup(Frame* frame, Window* parent, String name, String labelText, Orientation orientation,
    Controller::FloatParam* controller, bool withoutSlider)
    : SliderGroup(frame, parent, std::move(name), labelText, orientation, controller)
{
    init(labelText, orientation, withoutSlider);
}

LCSliderGroup::~LCSliderGroup()
{
    // The timers' callbacks hold a plain `this`, so they are stopped here, while the members they
    // use still exist.
    enabledController_.reset();
    enterTimer_.reset();
    leaveTimer_.reset();
}

Text* LCSliderGroup::makeText(const char* suffix)
{
    // The text is created under the group's parent, as a sibling of the group. That is why resized
    // places it in the parent's coordinates.
    return new Text(
        getFrame(), getParent(), getName() + String(suffix), String(), {}, DynamicLayout::Internal, {}, {}, {}, true);
}

void LCSliderGroup::init(const String& labelText, Orientation orientation, bool withoutSlider)
{
    enabledController_ = std::make_unique<EnabledController>(this);

    // The label stays hidden while it is being set up and is shown near the end of init, once it
    // has its text.
    Text* label = makeText(" Auto Label");
    adoptLabel(label);
    label->setFont(checked_value<unsigned>(kLargeFont));
    label->hide();
    AddStyledProperty<String>(kLabelProperty, PropertyType::kString, labelText);
    ObtainSignal(GetPropertySignal(kLabelProperty)).connect(this, [this] { updateLabel(); });
    adoptUnits(makeText(" Auto Units"));
    setTracksMouse(true);

    label->setEnabled(true);
    // Focus moves to the slider before listeners hear of the press.
    label->mouseDownSignal().connect(this, [this] {
        focusSlider();
        labelPressed_.emit();
    });
    label->doubleClickSignal().connect(this, [this] {
        if (productSlider_)
            productSlider_->onReadoutDoubleClicked();
    });

    if (!withoutSlider) {
        // The pointer is stored before connectChildren runs, because that method wires the product
        // slider's signals only if the pointer is set. The call comes from the constructor, so an
        // override in a further derived class would not be reached.
        productSlider_ = new LCSlider(getFrame(), this, getName() + String(" Slider"), orientation);
        productSlider_->setDynamicLayout(DynamicLayout::Full);
        setSliderWindow(productSlider_);
        connectChildren();
        const Size size = orientation == Orientation::Vertical ? kVerticalSize : kHorizontalSize;
        setRect(getRect().left, getRect().top, size.width, size.height);
        updateReadout();
        updateSliderPosition();
    }

    updateLabel();
    label->show();
    setReadoutVisible(false);
    // Puts a horizontal group's label above its middle: a label 14 high gives an offset of -(14 +
    // 2) = -16. The label must have its height by now.
    if (orientation == Orientation::Horizontal)
        SetValue<int>(kLabelYOffsetProperty, -(label->getHeight() + kLabelGapPx));
    refreshFromController();
}

String LCSliderGroup::getLabelText()
{
    const checked_value<String> text = GetValue<String>(kLabelProperty);
    return text.m_bValid ? text.m_val : String();
}

void LCSliderGroup::updateLabel()
{
    if (Text* label = getLabelWindow())
        label->setText(getLabelText());
    resized();
}

void LCSliderGroup::connectChildren()
{
    // The base class connects its own handlers first, and does so even without a product slider.
    SliderGroup::connectChildren();
    if (!productSlider_)
        return;
    LCSlider& s = *productSlider_;
    s.readoutPressedSignal().connect(this, [this] { readoutPressed_.emit(); });
    // Moving the thumb shows the value at once, without waiting for the hover delay, unless
    // another window holds the mouse.
    s.userPositionSignal().connect(this, [this](unsigned) {
        if (!captureElsewhere())
            showValue();
    });
    // Makes the next mouseLeave keep the value on show for longer.
    s.pressedSignal().connect(this, [this] { pressedDuringHover_ = true; });
    // The base hears these two as well, so a reset runs twice; the second finds the default set already.
    s.doubleClickedSignal().connect(this, [this] { resetToDefault(); });
    s.resetRequestedSignal().connect(this, [this] { resetToDefault(); });
}

void LCSliderGroup::setParamValue(float value) { onReadoutTextEntered(String("%1").Arg(value)); }

void LCSliderGroup::resetToDefault()
{
    setValueFromUser(getController()->GetDefault());
    resetSignal().emit(this);
}

void LCSliderGroup::updateFloorText() { followMinusInfinityFloor(); }

void LCSliderGroup::resized()
{
    // Without a slider there is no layout to do, and the label is left where it is.
    Slider* slider = getSlider();
    if (!slider)
        return;
    // The slider is a child and so starts at 0, 0, while the label and units below use the group's
    // own rectangle in the parent's coordinates.
    slider->setRect(0, 0, getWidth(), getHeight());
    slider->placeReadout();
    const Rect r = getRect();
    Text* label = getLabelWindow();
    if (slider->isVertical()) {
        // Centres the label on the group: a group at left 10 and 30 wide with a label 20 wide and
        // no offset puts it at 10 + 15 - 10 = 15.
        if (label)
            label->setRect(r.left + r.width() / 2 + labelOffsetX_ - label->getWidth() / 2, r.top + labelOffsetY_,
                label->getWidth(), label->getHeight());
    } else {
        if (label)
            label->setRect(r.left + labelOffsetX_ + 2, r.top + r.height() / 2 + labelOffsetY_ - label->getHeight() / 2,
                label->getWidth(), label->getHeight());
        if (Text* units = getUnitsText())
            units->setRect(r.right + unitLabelOffsetX_ + 1,
                r.top + r.height() / 2 + unitLabelOffsetY_ - units->getHeight() / 2, units->getWidth(),
                units->getHeight());
    }
    // These come last, since the thumb and marker depend on the size the slider has just been
    // given.
    updateSliderPosition();
    updateSliderMarker();
}

// ---- hover ----------------------------------------------------------------------------------------

bool LCSliderGroup::captureElsewhere() const
{
    // No frame or no capture counts as "not elsewhere".
    const Frame* frame = getFrame();
    const Window* capture = frame ? frame->getCaptureWindow() : nullptr;
    return capture && capture != productSlider_;
}

bool LCSliderGroup::isShowingValue() const
{
    // The readout must be visible and the label gone; a missing label counts as gone.
    return productSlider_ && productSlider_->isReadoutVisible() && !(getLabelWindow() && getLabelWindow()->isVisible());
}

void LCSliderGroup::showValue()
{
    if (Text* label = getLabelWindow())
        label->hide();
    setReadoutVisible(true);
}

void LCSliderGroup::showLabel()
{
    if (Text* label = getLabelWindow())
        label->show();
    setReadoutVisible(false);
}

std::unique_ptr<SimpleTimer> LCSliderGroup::startTimer(int periodMs, void (LCSliderGroup::*tick)())
{
    // The tick runs under the canvas's UI code token; without a canvas the timer gets a null
    // token.
    Canvas* canvas = getCanvas();
    return std::make_unique<SimpleTimer>([this, tick] { (this->*tick)(); }, periodMs, SimpleTimer::LockMode::Wait,
        canvas ? canvas->getUICodeToken() : nullptr);
}

void LCSliderGroup::mouseEnter()
{
    // Repeated enter events while already hovering do not restart the delay.
    if (!hovering_) {
        setCursor(Cursor(Cursor::Type::ResizeUpDown));
        enterTime_ = checked_value<std::uint64_t>(Util::Time::GetMilliseconds());
        enterTimer_ = startTimer(kEnterPeriodMs, &LCSliderGroup::onEnterTick);
    }
    hovering_ = true;
}

void LCSliderGroup::onEnterTick()
{
    // A tick that comes too early leaves the timer running, and the next one tries again.
    if (elapsedSince(enterTime_) < kEnterDelayMs)
        return;
    // Deleting the timer inside its own tick is safe: the tick keeps what it runs alive.
    enterTimer_.reset();
    // The pointer may have left, or another window may have taken the mouse, since the timer was
    // started.
    if (hovering_ && !captureElsewhere())
        showValue();
}

void LCSliderGroup::mouseLeave()
{
    hovering_ = false;
    setCursor(Cursor(Cursor::Type::Arrow));
    leaveTime_ = checked_value<std::uint64_t>(Util::Time::GetMilliseconds());
    // The flag is read before it is cleared: after a press the timer runs at 1000 ms and not 100.
    // It must be cleared here, because onLeaveTick refuses to bring the label back while it is
    // set.
    const int period = pressedDuringHover_ ? kLeaveAfterPressPeriodMs : kLeavePeriodMs;
    pressedDuringHover_ = false;
    leaveTimer_ = startTimer(period, &LCSliderGroup::onLeaveTick);
}

void LCSliderGroup::onLeaveTick()
{
    if (elapsedSince(leaveTime_) < kLeaveDelayMs)
        return;
    // If the pointer is back or a new press came, the label stays away and the timer keeps
    // ticking; the next mouseLeave replaces it.
    if (pressedDuringHover_ || hovering_)
        return;
    showLabel();
    leaveTimer_.reset();
}

} // namespace UI
