/*
 * Lets a picture knob choose one of a parameter's whole-number values. The child knob has a float
 * parameter of its own: syncChildFromIndex maps a choice onto it, and onChildValueChanged maps the
 * child's value back and rounds it to a choice. movingChild_ keeps the first direction from
 * setting off the second. Keys, double clicks and option clicks arrive from the child as signals
 * and are turned into parameter changes here. Styled properties are mostly passed on to the child,
 * which may be destroyed first, so childKnob_ is checked before use once set-up is done.
 */
#include "ui/product/LCSnapKnob.h"

#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/Image.h"
#include "ui/product/PixmapKnob.h"

#include <cmath>

namespace UI {

namespace {

} // namespace

LCSnapKnob::LCSnapKnob(Frame* frame, Window* parent, const String& name, String label)
    : Window(frame, parent, name)
    , ParamView<unsigned int>(this, true)
    , nonOverrideLabel_(std::move(label))
{
    init();
}

LCSnapKnob::~LCSnapKnob() = default;

void LCSnapKnob::init()
{
    // This value and the two flags set further down equal the defaults in declareProperties, whose
    // handlers run on a change and not at registration.
    centerFrame_ = 3;
    childKnob_ = new PixmapKnob(getFrame(), this, String("Child Knob"));
    // The child can go before this window does; clearing the pointer is what makes the null checks
    // elsewhere work.
    childKnob_->destroyedSignal().connect(this, [this] { childKnob_ = nullptr; });
    updateFrameRange();
    childKnob_->setOptionClickAsSignal(true);
    childKnob_->optionClickedSignal().connect(this, [this] { onChildOptionClick(); });
    childKnob_->setKeysAsSignal(true);
    childKnob_->keyPressedSignal().connect(this, [this](unsigned int key) { onChildKey(key); });
    childKnob_->setDoubleClickAsSignal(true);
    childKnob_->doubleClickedSignal().connect(this, [this] { onChildDoubleClick(); });
    childKnob_->getController()->ValueChangedSignal().connect(this, [this](float v) { onChildValueChanged(v); });
    invertParams_ = false;
    overrideLabelWithReadout_ = true;
    declareProperties();
    setDynamicLayout(DynamicLayout::Full);
    // Last, because showing the value needs the child, the flags and the frame range.
    refreshFromController();
}

void LCSnapKnob::declareProperties()
{
    const auto connect = [this](const String& property, auto handler) {
        ObtainSignal(GetPropertySignal(property)).connect(this, handler);
    };
    AddStyledProperty<String>(kImageProperty, PropertyType::kImage, String());
    connect(kImageProperty, [this] {
        const String name = GetValue<String>(kImageProperty).m_val;
        // Frames are stacked vertically and as high as they are wide: an image of 32 by 224
        // passes, as 224 % 32 is 0, and holds 7 frames. The width is tested first, so the
        // remainder is never taken by zero.
        const std::shared_ptr<Image> image = Image::create(name);
        // Only square frames can be counted: an image that is not a whole stack of them, or none, is skipped.
        if (!childKnob_ || !image || image->getWidth() <= 0 || image->getHeight() % image->getWidth() != 0)
            return;
        // The frame height goes in before the image that it divides.
        childKnob_->SetValue<int>(PixmapKnob::kFrameHeightProperty, image->getWidth());
        childKnob_->SetValue<String>(PixmapKnob::kKnobImageProperty, name);
        invalidate();
    });
    AddStyledProperty<unsigned>(kCenterFrameProperty, PropertyType::kUInt, 3u);
    connect(kCenterFrameProperty, [this] {
        centerFrame_ = GetValue<unsigned>(kCenterFrameProperty).m_val;
        updateFrameRange();
        invalidate();
    });
    AddStyledProperty<bool>(kShowReadoutProperty, PropertyType::kBool, true);
    connect(kShowReadoutProperty, [this] {
        if (childKnob_)
            childKnob_->SetValue<bool>(PixmapKnob::kShowReadoutProperty, GetValue<bool>(kShowReadoutProperty).m_val);
        invalidate();
    });
    AddStyledProperty<bool>(kInvertMouseProperty, PropertyType::kBool, false);
    connect(kInvertMouseProperty, [this] {
        if (childKnob_)
            childKnob_->setInvertDrag(GetValue<bool>(kInvertMouseProperty).m_val);
        invalidate();
    });
    AddStyledProperty<bool>(kInvertParamsProperty, PropertyType::kBool, false);
    connect(kInvertParamsProperty, [this] {
        invertParams_ = GetValue<bool>(kInvertParamsProperty).m_val;
        // The parameter itself does not change; running valueChanged again moves the picture to
        // the mirrored place.
        valueChanged(getController()->Get());
    });
    AddStyledProperty<bool>(kOverrideLabelProperty, PropertyType::kBool, true);
    connect(kOverrideLabelProperty, [this] {
        overrideLabelWithReadout_ = GetValue<bool>(kOverrideLabelProperty).m_val;
        // Switching the override off brings the fixed label back at once, since no value change
        // may follow to do it.
        if (!overrideLabelWithReadout_ && childKnob_)
            childKnob_->SetValue<String>(PixmapKnob::kLabelTextProperty, nonOverrideLabel_);
        invalidate();
    });
    AddStyledProperty<String>(kLabelProperty, PropertyType::kString, String());
    connect(kLabelProperty, [this] {
        // The text is remembered even while the value name covers it, so it is there when the
        // override is switched off.
        nonOverrideLabel_ = GetValue<String>(kLabelProperty).m_val;
        if (!overrideLabelWithReadout_ && childKnob_)
            childKnob_->SetValue<String>(PixmapKnob::kLabelTextProperty, nonOverrideLabel_);
        invalidate();
    });
}

value_range<unsigned int> LCSnapKnob::choiceRange() { return getController()->GetRange(); }

unsigned int LCSnapKnob::choiceCount()
{
    const value_range<unsigned int> range = choiceRange();
    // Both ends count: 0 to 6 is 7 choices. A range with its ends reversed gives 0 and not a
    // wrapped number.
    return range.max >= range.min ? range.max - range.min + 1 : 0u;
}

void LCSnapKnob::updateFrameRange()
{
    if (!childKnob_)
        return;
    // Places the block of frames around the centre frame: centre 3 with 7 choices gives frames 0
    // to 6, with 3 choices 2 to 4. An even count has one more frame below the centre than above: 4
    // choices give 1 to 4.
    const unsigned count = choiceCount();
    // Unsigned on purpose: a block that would start below frame 0 wraps, which leaves the child's range unset
    // and the child showing frames by its position.
    const unsigned start = centerFrame_ - count / 2;
    childKnob_->setFrameRange(start, start + count - 1);
}

void LCSnapKnob::syncChildFromIndex(unsigned int index)
{
    // An index outside the choices is ignored, which also keeps the unsigned subtraction below
    // from wrapping.
    const value_range<unsigned int> choices = choiceRange();
    if (!childKnob_ || index < choices.min || index > choices.max)
        return;
    Controller::FloatParam* child = childKnob_->getController();
    const value_range<float> range = child->GetRange();
    float v = range.min;
    // A single choice would divide by zero, so it keeps the child's minimum as its starting value.
    if (choices.min != choices.max)
        v = range.min
            + (range.max - range.min) * static_cast<float>(index - choices.min)
                / static_cast<float>(choices.max - choices.min);
    // Unless inverted, the first choice sits at the child's maximum. With choices 0 to 4 and a
    // child range of 0 to 1, index 1 gives 0.25 and then 1 - 0.25 = 0.75.
    if (!invertParams_)
        v = range.max - v;
    // Setting the child fires onChildValueChanged, which returns early while this flag is set;
    // otherwise the picture's move would be taken for user input. The old state is restored, not
    // simply cleared, so a nested call does not end the outer one's protection.
    const bool wasMoving = movingChild_;
    movingChild_ = true;
    Controller::SetWithGesture(*child, v);
    movingChild_ = wasMoving;
    childKnob_->invalidate();
}

void LCSnapKnob::controllerChanged()
{
    // Another parameter may have another number of choices, so the frames are worked out again.
    updateFrameRange();
    invalidate();
}

void LCSnapKnob::valueChanged(unsigned int index)
{
    if (!childKnob_)
        return;
    // The readout gets the value's name in either mode; the label gets it only when the override
    // is on.
    const String name = getController()->GetValueName(index);
    childKnob_->setReadoutText(name);
    if (overrideLabelWithReadout_)
        childKnob_->SetValue<String>(PixmapKnob::kLabelTextProperty, name);
    // While the user drags, the child's own value leads; otherwise the picture follows the choice, also
    // while the pointer merely rests on the knob.
    if (!childKnob_->isDragging())
        syncChildFromIndex(index);
}

void LCSnapKnob::onChildValueChanged(float value)
{
    // Only changes that did not come from syncChildFromIndex go on to the parameter.
    if (movingChild_ || !childKnob_)
        return;
    const value_range<unsigned int> choices = choiceRange();
    const value_range<float> range = childKnob_->getController()->GetRange();
    float x = static_cast<float>(choices.min);
    if (range.min != range.max)
        x = static_cast<float>(choices.min)
            + static_cast<float>(choices.max - choices.min) * (value - range.min) / (range.max - range.min);
    // Undoes the flip made in syncChildFromIndex: with choices 0 to 4 and a child range of 0 to 1,
    // a value of 0.7 gives 2.8, then 4 - 2.8 = 1.2, which rounds to choice 1. The two flips must
    // stay in step.
    if (!invertParams_)
        x = static_cast<float>(choices.max) - x;
    const int index = roundHalfAway(x);
    // A negative result is caught before the cast, which would turn it into a huge index.
    const unsigned chosen = index < 0 ? 0u : static_cast<unsigned>(index);
    // Many drag positions round to the same choice, so the parameter is written only when the
    // choice really changes.
    if (chosen != getController()->Get())
        setParamValue(chosen);
    invalidate();
}

void LCSnapKnob::setToDefault()
{
    const unsigned value = getController()->GetDefault();
    setParamValue(value);
    // Moves the picture explicitly, because valueChanged leaves the child alone during a drag.
    syncChildFromIndex(value);
}

void LCSnapKnob::onChildOptionClick() { setToDefault(); }

void LCSnapKnob::onChildDoubleClick() { setToDefault(); }

void LCSnapKnob::onChildKey(unsigned int key)
{
    const unsigned current = getController()->Get();
    unsigned next = current;
    // Left and Down go to the next higher index, Up and Right to the next lower. This fits the
    // usual mapping, where the lowest index sits at the child's maximum.
    if (key == VirtualKey::Left || key == VirtualKey::Down)
        next = current + 1;
    else if (key == VirtualKey::Up || key == VirtualKey::Right)
        next = current == 0 ? 0 : current - 1;
    else
        return;
    const value_range<unsigned int> choices = choiceRange();
    // Stepping stops at the ends of the range and does not go round.
    next = next < choices.min ? choices.min : (next > choices.max ? choices.max : next);
    setParamValue(next);
}

void LCSnapKnob::layoutLoaded()
{
    if (childKnob_)
        childKnob_->setReadoutVisible(false);
}

void LCSnapKnob::draw(DrawContext& context) { Window::draw(context); }

void LCSnapKnob::enabledChanged(bool enabled)
{
    if (childKnob_)
        childKnob_->setEnabled(enabled);
}

} // namespace UI
