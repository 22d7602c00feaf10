/*
 * Ties one float parameter to a slider, its readout and up to three texts, turning gestures, typed
 * entries, menu commands and wheel turns into parameter writes. User input arrives through the
 * slider's signals, is mapped to a value and goes through setValueFromUser; commitEdit then
 * announces the finished edit as an undo step. In the other direction refresh reads the parameter
 * and sets thumb, marker and readout, with sliderPositionBlocked_ keeping that from being taken
 * for user input. gestureStartValue_ is shared by presses, typed entries and pastes, and feeds the
 * Shift-click swap. The slider has to be set before connectChildren runs.
 */
#include "ui/widgets/controls/SliderGroup.h"

#include "base/Clipboard.h"
#include "base/PropertySerializer.h"
#include "controller/Param.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/MouseWheel.h"
#include "ui/core/PropertyTypes.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/controls/ValueClipboard.h"
#include "ui/widgets/display/Menu.h"
#include "ui/widgets/display/Text.h"

#include <any>
#include <cmath>
#include <limits>

namespace UI {

namespace {
const String kSliderGroupBaseStyleClass("SliderGroupBase");
const String kSliderGroupStyleClass("SliderGroup");
const String kNumberTemplate("%1");
constexpr int kLayoutSidePx = 50;
// Longer clipboard text is not offered for pasting, even if it would read as a number.
constexpr unsigned kMaxClipboardTextBytes = 1000;
constexpr int kMaxReadoutPrecision = 25;
// A mid-range step smaller than this counts as no step in onSliderFineDrag, because log10 of zero
// has no finite result.
constexpr float kTinyStep = 1e-36f;
// Stands in for the logarithm of a zero step. It is so low that raising ten to it gives 0, so the
// fine drag then adds nothing to the value.
constexpr float kNoDecade = -1e35f;

String fixed(float value, int decimals) { return kNumberTemplate.Arg(value, decimals, checked_value<char>('f')); }

// "-0.0" and its kin read as zero without a sign.
String withoutNegativeZero(const String& text)
{
    // Looks for any character after the sign other than a zero or a point: "-0.00" has none and
    // becomes "0.00", while "-0.01" stays as it is. A lone "-" is too short and is returned
    // unchanged.
    const std::string s = text.ToStdString();
    if (s.size() < 2 || s[0] != '-' || s.find_first_not_of("0.", 1) != std::string::npos)
        return text;
    return String(s.c_str() + 1);
}

// Blanks and the control bytes 9 to 13 at both ends go; ASCII letters are lowered.
String normalisedEntry(const String& text)
{
    // Works on bytes, so characters outside ASCII pass through unaltered. Both sides of a
    // comparison have to go through here: "  -INF " and "-Inf" both become "-inf".
    std::string s = text.ToStdString();
    const auto blank = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back())))
        s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && blank(static_cast<unsigned char>(s[first])))
        ++first;
    s.erase(0, first);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return String(s.c_str());
}

} // namespace

// ---- base ---------------------------------------------------------------------------------------------

SliderGroupBase::SliderGroupBase(Frame* frame, Window* parent, String name, Controller::FloatParam* controller)
    : Window(frame, parent, std::move(name))
    , ParamView<float>(this, controller)
{
    // While this constructor runs, virtual calls go no further than SliderGroupBase. For that
    // reason init calls refreshFromController once more, when the members of SliderGroup exist.
    AddStyleClass(kSliderGroupBaseStyleClass);
    refreshFromController();
}

SliderGroupBase::~SliderGroupBase() = default;

// ---- construction -------------------------------------------------------------------------------------

SliderGroup::SliderGroup(
    Frame* frame, Window* parent, String name, String, Orientation orientation, Controller::FloatParam* controller)
    : SliderGroupBase(frame, parent, std::move(name), controller)
    , clipboardTypeId_(Util::Clipboard::MakeTypeId(kClipboardTypeName, kClipboardCode))
{
    AddStyleClass(kSliderGroupStyleClass);
    init(orientation);
}

SliderGroup::~SliderGroup()
{
    // The texts may live outside the group's subtree; they are the group's to delete either way.
    Text* texts[] = {label_, secondLabel_, units_};
    // The members are cleared before the deletes, so nothing that runs during a text's destruction
    // can reach a dying text through them. The local array keeps the pointers, and deleting a null
    // entry does nothing.
    label_ = secondLabel_ = units_ = nullptr;
    for (Text* text : texts)
        delete text;
}

// Makes the group the owner of a text. Deletion with the parent is switched off because the
// destructor above deletes it, and doing both would delete it twice. If the text is destroyed
// earlier by someone else, the handler clears whichever member still points to it.
void SliderGroup::adopt(Text*& field, Text* text)
{
    field = text;
    if (!text)
        return;
    text->setDeleteWithParent(false);
    text->destroyedSignal().connect(this, [this, text] {
        for (Text** slot : {&label_, &secondLabel_, &units_})
            if (*slot == text)
                *slot = nullptr;
    });
}

// Offsets are changed through their properties and not by writing the fields, so the property
// handlers set up in init keep property, field and layout in step.
void SliderGroup::setIntProperty(const String& name, int value) { SetValue<int>(name, value); }

void SliderGroup::init(Orientation orientation)
{
    // Rect edges are inclusive, so 0 to 49 makes a box 50 pixels wide and high.
    setLayoutRect(Rect(0, kLayoutSidePx - 1, 0, kLayoutSidePx - 1));
    setDynamicLayout(DynamicLayout::Full);

    // The enum types are registered with the serializer ahead of the styled properties below that
    // use them. Without a canvas or serializer this is skipped and the properties are still added.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer) {
        ensureEnumPropertyType<DefaultFont>(*canvas->propertySerializer);
        ensureEnumPropertyType<Orientation>(*canvas->propertySerializer);
        ensureEnumPropertyType<SliderScaleType>(*canvas->propertySerializer);
    }

    AddStyledProperty<DefaultFont>(kLabelFontProperty, EnumPropertyType<DefaultFont>::typeName, DefaultFont::Normal);
    ObtainSignal(GetPropertySignal(kLabelFontProperty)).connect(this, [this] {
        const checked_value<DefaultFont> font = GetValue<DefaultFont>(kLabelFontProperty);
        const checked_value<unsigned> id(static_cast<unsigned>(font.m_val));
        for (Text* text : {label_, secondLabel_})
            if (text)
                text->setFont(id);
        invalidate();
    });
    // The handler holds its own copy of the name and a reference to the member itself, not to a
    // local, so it remains valid after this lambda has returned.
    const auto offset = [this](const String& name, int& field) {
        AddStyledProperty<int>(name, PropertyType::kInt, 0);
        ObtainSignal(GetPropertySignal(name)).connect(this, [this, name, &field] {
            field = GetValue<int>(name).m_val;
            resized();
        });
    };
    offset(kLabelXOffsetProperty, labelOffsetX_);
    offset(kLabelYOffsetProperty, labelOffsetY_);
    // Readout offsets are kept by the slider, so these two handlers pass the value on and the
    // group stores no copy.
    AddStyledProperty<int>(kReadoutXOffsetProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kReadoutXOffsetProperty)).connect(this, [this] {
        if (slider_)
            slider_->setReadoutOffsetX(GetValue<int>(kReadoutXOffsetProperty).m_val);
    });
    AddStyledProperty<int>(kReadoutYOffsetProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kReadoutYOffsetProperty)).connect(this, [this] {
        if (slider_)
            slider_->setReadoutOffsetY(GetValue<int>(kReadoutYOffsetProperty).m_val);
    });
    offset(kUnitLabelXOffsetProperty, unitLabelOffsetX_);
    offset(kUnitLabelYOffsetProperty, unitLabelOffsetY_);

    AddStyledProperty<Orientation>(kOrientationProperty, EnumPropertyType<Orientation>::typeName, orientation);
    ObtainSignal(GetPropertySignal(kOrientationProperty)).connect(this, [this] {
        setOrientation(GetValue<Orientation>(kOrientationProperty).m_val);
    });
    AddStyledProperty<SliderScaleType>(
        kScaleTypeProperty, EnumPropertyType<SliderScaleType>::typeName, SliderScaleType::Linear);
    // A new scale leaves the parameter's value alone and moves the thumb to where that value now
    // lies. The hook runs after scaleType_ is set, so it already sees the new scale.
    ObtainSignal(GetPropertySignal(kScaleTypeProperty)).connect(this, [this] {
        scaleType_ = GetValue<SliderScaleType>(kScaleTypeProperty).m_val;
        scaleTypeChanged();
        updateSliderPosition();
        updateSliderMarker();
    });
    AddStyledProperty<float>(kInverseRatioPercentProperty, PropertyType::kFloat, 50.0f);
    ObtainSignal(GetPropertySignal(kInverseRatioPercentProperty)).connect(this, [this] {
        inverseRatioPercent_ = GetValue<float>(kInverseRatioPercentProperty).m_val;
        updateSliderPosition();
        updateSliderMarker();
    });
    // The default of 0 is not copied to the field with the others at the end of init. This handler
    // sets it, and from then on 0 is a valid count meaning no decimals.
    AddStyledProperty<unsigned>(kInlineEditDecimalsProperty, PropertyType::kUInt, 0u);
    ObtainSignal(GetPropertySignal(kInlineEditDecimalsProperty)).connect(this, [this] {
        readoutEditDecimals_ = checked_value<unsigned>(GetValue<unsigned>(kInlineEditDecimalsProperty).m_val);
    });
    // Has no handler because onKeyStep reads it afresh for each step. The value is itself
    // optional: unset means that the step follows from the decimals.
    AddStyledProperty<checked_value<float>>(kFixedKeyAdjustDeltaProperty, PropertyType::kCheckedFloat, {});
    AddStyledProperty<bool>(kSnapToIntegerProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kSnapToIntegerProperty)).connect(this, [this] {
        snapToInteger_ = GetValue<bool>(kSnapToIntegerProperty).m_val;
    });
    AddStyledProperty<String>(kReadoutEnumControllerProperty, PropertyType::kKeyPath, String());
    ObtainSignal(GetPropertySignal(kReadoutEnumControllerProperty)).connect(this, [this] {
        // Cleared first, so an empty path, or one that leads to something else, brings back the
        // numeric readout. The pointer form of any_cast gives null on a type mismatch where the
        // other form would throw.
        readoutEnumController_ = nullptr;
        const String path = GetValue<String>(kReadoutEnumControllerProperty).m_val;
        if (Frame* frame = getFrame(); frame && !path.IsEmpty()) {
            const std::any found = frame->ValueForKeyPath(path);
            if (const auto* param = std::any_cast<Controller::EnumParam*>(&found))
                readoutEnumController_ = *param;
        }
        updateReadout();
    });

    // Style-sheet values count from the start, without running the handlers.
    scaleType_ = GetValue<SliderScaleType>(kScaleTypeProperty).m_val;
    inverseRatioPercent_ = GetValue<float>(kInverseRatioPercentProperty).m_val;
    snapToInteger_ = GetValue<bool>(kSnapToIntegerProperty).m_val;
    labelOffsetX_ = GetValue<int>(kLabelXOffsetProperty).m_val;
    labelOffsetY_ = GetValue<int>(kLabelYOffsetProperty).m_val;
    unitLabelOffsetX_ = GetValue<int>(kUnitLabelXOffsetProperty).m_val;
    unitLabelOffsetY_ = GetValue<int>(kUnitLabelYOffsetProperty).m_val;
    // Comes last, so that scale, snapping and offsets are in place before the parameter's state is
    // taken over.
    refreshFromController();
}

// Needs slider_ to be set and does nothing without it. Each call adds another set of connections,
// so one call per slider is enough.
void SliderGroup::connectChildren()
{
    if (!slider_)
        return;
    Slider& s = *slider_;
    // Moves made by updateSliderPosition are dropped here, so only other position changes are
    // written to the parameter.
    s.positionChangedSignal().connect(this, [this](unsigned p) {
        if (!sliderPositionBlocked_)
            onSliderPositionChanged(p);
    });
    s.userPositionSignal().connect(this, [this](unsigned p) { onSliderPositionSetByUser(p); });
    s.fineDragSignal().connect(this, [this](unsigned start, int delta) { onSliderFineDrag(start, delta); });
    s.mouseReleasedSignal().connect(this, [this] { onSliderMouseReleased(); });
    s.readoutTextEnteredSignal().connect(this, [this](String text) { onReadoutTextEntered(text); });
    s.pressedSignal().connect(this, [this] { grabForGesture(); });
    s.releasedSignal().connect(this, [this] { ungrabForGesture(); });
    s.pressStartedSignal().connect(this, [this] { onSliderPressStarted(); });
    s.keyStepSignal().connect(
        this, [this](bool up, const checked_value<unsigned>& steps, bool repeat) { onKeyStep(up, steps, repeat); });
    s.keyReleasedSignal().connect(this, [this] { onKeyReleased(); });
    s.doubleClickedSignal().connect(this, [this] { resetToDefault(); });
    s.resetRequestedSignal().connect(this, [this] { resetToDefault(); });
    s.focusGainedSignal().connect(this, [this] { focusGained_.emit(); });
    s.focusLostSignal().connect(this, [this] {
        // A step key still held when the focus moves never sends its key up here: end its gesture now,
        // or the host waits for the end of the edit for ever.
        onKeyReleased();
        focusLost_.emit();
    });
    s.pressHandledSignal().connect(this, [this] { interaction_.emit(); });
    // The edit request runs from the group to the slider, opposite to the signals above, which is
    // why the slider is the receiver.
    editReadoutRequested_.connect(&s, [&s] { s.editReadout(); });
    takeOverFixedSize();
}

void SliderGroup::takeOverFixedSize()
{
    if (!slider_)
        return;
    // setWidth and setHeight fix a dimension; an unfixed one is released through a plain setRect.
    if (slider_->hasFixedHeight())
        setHeight(slider_->getHeight());
    if (slider_->hasFixedWidth())
        setWidth(slider_->getWidth());
}

// ---- simple operations --------------------------------------------------------------------------------

void SliderGroup::setUnitsText(const String& text)
{
    if (!units_)
        return;
    units_->setText(text);
    invalidate();
}

Orientation SliderGroup::getOrientation() const
{
    return slider_ ? slider_->getOrientation() : Orientation::Horizontal;
}

// The order matters: the slider turns first, because its fixed dimensions may change with it, then
// the group copies them, and the units text is placed last against the resulting rectangle.
void SliderGroup::setOrientation(Orientation orientation)
{
    if (slider_)
        slider_->setOrientation(orientation);
    takeOverFixedSize();
    restoreLayoutSize();
    resized();
}

void SliderGroup::setUnitLabelOffset(int x, int y)
{
    if (x == unitLabelOffsetX_ && y == unitLabelOffsetY_)
        return;
    setIntProperty(kUnitLabelXOffsetProperty, x);
    setIntProperty(kUnitLabelYOffsetProperty, y);
}

void SliderGroup::setLabelOffset(int x, int y)
{
    if (x == labelOffsetX_ && y == labelOffsetY_)
        return;
    setIntProperty(kLabelXOffsetProperty, x);
    setIntProperty(kLabelYOffsetProperty, y);
}

void SliderGroup::setReadoutPrecision(int decimals)
{
    // A precision above kMaxReadoutPrecision makes updateReadout leave the numeric text as it
    // stands. Enum names and the floor text are still written.
    readoutPrecision_ = decimals;
    updateReadout();
}

void SliderGroup::setReadoutMaxDecimals(int decimals)
{
    if (decimals == readoutMaxDecimals_)
        return;
    readoutMaxDecimals_ = decimals;
    updateReadout();
}

// Takes the lower end of the range as it is now. If the range or the parameter changes later, this
// has to be called again for the floor to follow.
void SliderGroup::followMinusInfinityFloor()
{
    static const String minusInfinityText("-Inf");
    const Controller::FloatParam* param = getController();
    if (param && param->HasMinusInfinityFloor())
        setMinimumReadoutText(checked_value<float>(getValueRange().min), minusInfinityText);
    else
        setMinimumReadoutText({}, String());
}

// An unset value switches the floor off wherever it is tested. The readout is not rewritten here;
// the text shows up at the next updateReadout.
void SliderGroup::setMinimumReadoutText(checked_value<float> value, const String& text)
{
    floorValue_ = value;
    floorText_ = text;
}

void SliderGroup::setReadoutVisible(bool visible)
{
    if (slider_)
        slider_->setReadoutVisible(visible);
}

void SliderGroup::focusSlider()
{
    if (Frame* frame = getFrame(); frame && slider_)
        frame->setFocusWindow(slider_);
}

// Requires a controller, as do currentValue and resetToDefault; followMinusInfinityFloor is the
// one that also copes with none.
value_range<float> SliderGroup::getValueRange() { return getController()->GetRange(); }

float SliderGroup::currentValue() { return getController()->Get(); }

// Taking the minimum first and the maximum second gives a defined result even for an inverted
// range, namely range.min, where std::clamp would have undefined behaviour.
float SliderGroup::clampToRange(float value)
{
    const value_range<float> range = getValueRange();
    return std::max(range.min, std::min(range.max, value));
}

bool SliderGroup::isRatio() const
{
    return scaleType_ == SliderScaleType::RatioLinear || scaleType_ == SliderScaleType::RatioLog;
}

void SliderGroup::setValueFromUser(float value)
{
    // Writing the present value again is not a change: nothing is written and no signal goes out.
    // Callers therefore need not test for it, but those that must know whether something changed
    // compare currentValue afterwards.
    if (value == currentValue())
        return;
    // The view's own write: a skin's `setParamValue` may lead back here.
    ParamView<float>::setParamValue(value);
    valueChanged_.emit();
}

// ---- mapping ------------------------------------------------------------------------------------------

float SliderGroup::positionToValue(unsigned position)
{
    const value_range<float> range = getValueRange();
    if (!slider_)
        return range.min;
    // With a floor set, position 0 stands for the floor value itself. It is returned ahead of the
    // clamp because the floor may lie outside the range.
    if (position == 0 && floorValue_.m_bValid)
        return floorValue_.m_val;
    if (range.min > range.max)
        return range.min;
    float x = SliderScale::PositionToValue(scaleType_, static_cast<int>(position), 0,
        static_cast<int>(slider_->getPositionRange()), range, inverseRatioPercent_);
    x = clampToRange(x);
    // Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    if (snapToInteger_)
        x = std::round(x);
    return x;
}

unsigned SliderGroup::valueToPosition(float value)
{
    const value_range<float> range = getValueRange();
    if (!slider_)
        return static_cast<unsigned>(std::max(0.0f, std::trunc(range.min)));
    // Mirrors the floor case of positionToValue, so the floor value and position 0 map to each
    // other whatever the scale would give.
    if (floorValue_.m_bValid && value == floorValue_.m_val)
        return 0;
    // Positions run from 0 to this number inclusive, so a range of 100 has 101 places for the
    // thumb.
    const int last = static_cast<int>(slider_->getPositionRange());
    const int p = SliderScale::ValueToPosition(scaleType_, 0, last, range, value, inverseRatioPercent_);
    // A value below the range belongs at the bottom, not (through an unsigned wrap) at the top.
    return static_cast<unsigned>(std::clamp(p, 0, last));
}

void SliderGroup::updateSliderPosition()
{
    if (!slider_)
        return;
    const unsigned p = valueToPosition(currentValue());
    if (p == slider_->getPosition())
        return;
    const bool wasBlocked = sliderPositionBlocked_;
    // Without the block, the thumb's coarser grid would be written back to the parameter. On a
    // linear scale of 0 to 1 over 100 positions, a value of 0.123 puts the thumb at 12, which
    // would return as 0.12. The earlier flag is restored, not simply cleared, so nested calls keep
    // the outer block.
    sliderPositionBlocked_ = true;
    slider_->setPosition(p);
    sliderPositionBlocked_ = wasBlocked;
}

void SliderGroup::updateReadout()
{
    if (!slider_)
        return;
    const float v = currentValue();
    // The slider keeps an edit text once it has one, so it is renewed at each update; otherwise
    // the editor would open with an old value.
    if (readoutEditDecimals_.m_bValid)
        slider_->setReadoutEditText(fixed(v, static_cast<int>(readoutEditDecimals_.m_val)));
    // The cases go from special to general: enum name, floor text, then number. The name is also
    // set as the edit text, replacing the number set just above, so that editing starts from a
    // name that onReadoutTextEntered recognises.
    if (readoutEnumController_) {
        const String name = readoutEnumController_->GetValueName(static_cast<unsigned>(std::lround(v)));
        slider_->setReadoutText(name);
        slider_->setReadoutEditText(name);
        return;
    }
    if (floorValue_.m_bValid && v == floorValue_.m_val && !floorText_.IsEmpty()) {
        slider_->setReadoutText(floorText_);
        return;
    }
    if (readoutPrecision_ > kMaxReadoutPrecision)
        return;
    const int d = decimals();
    String text;
    // Ratios below 1 appear as their reciprocal in parentheses: with one decimal, 4 reads "4.0"
    // and 0.25 reads "(4.0)". onReadoutTextEntered accepts the same form.
    if (isRatio())
        text = v >= 1.0f ? fixed(v, d) : String("(%1)").Arg(1.0f / v, d, checked_value<char>('f'));
    else
        text = fixed(v, d);
    // A small negative value can round to zero and keep its sign: -0.04 with one decimal gives
    // "-0.0", which is shown as "0.0".
    slider_->setReadoutText(withoutNegativeZero(text));
}

void SliderGroup::refresh()
{
    if (!slider_)
        return;
    updateSliderPosition();
    updateSliderMarker();
    updateReadout();
}

void SliderGroup::valueChanged(float) { refresh(); }

// ---- slider events ------------------------------------------------------------------------------------

void SliderGroup::onSliderPressStarted() { gestureStartValue_ = currentValue(); }

void SliderGroup::onSliderPositionChanged(unsigned position)
{
    setValueFromUser(positionToValue(position));
    // Several positions round to the same integer, so the thumb is pulled to that integer's own
    // place. On a linear 0 to 10 over 100 positions, dragging to 47 gives 4.7, hence 5, and the
    // thumb goes to 50. This is needed even if the value did not change, since the thumb did move.
    if (snapToInteger_)
        updateSliderPosition();
}

void SliderGroup::onSliderFineDrag(unsigned startPosition, int delta)
{
    // The step between two neighbouring positions in the middle of the track sets the scale of the
    // fine movement.
    const unsigned half = slider_ ? slider_->getPositionRange() / 2 : 0;
    const float step = positionToValue(half + 1) - positionToValue(half);
    const float decade = std::fabs(step) < kTinyStep ? kNoDecade : std::log10(std::fabs(step));
    // The power of ten one decade below the step's own: on a linear 0 to 1 over 200 positions the
    // step is 0.005, its decade is 0.001, and each position of pointer travel moves the value by
    // 0.0001.
    const float fine = std::pow(10.0f, std::floor(decade) - 1.0f);
    // The whole distance is applied to the start position each time, not added to the last value,
    // so rounding does not build up during the drag.
    setValueFromUser(clampToRange(positionToValue(startPosition) + static_cast<float>(delta) * fine));
}

void SliderGroup::onSliderMouseReleased()
{
    // A press that ends on the value it began with leaves no undo step.
    if (currentValue() != gestureStartValue_)
        commitEdit();
}

void SliderGroup::resetToDefault()
{
    setValueFromUser(getController()->GetDefault());
    // Committed without comparing values, so a reset of a parameter already at its default is
    // announced as well. Listeners to reset_ find the default already written.
    commitEdit();
    reset_.emit(this);
}

void SliderGroup::onKeyStep(bool up, const checked_value<unsigned>& steps, bool)
{
    const float v = currentValue();
    const value_range<float> range = getValueRange();
    // At the floor a decimal step has no useful meaning, so up goes to the value of position 1, or
    // to the top of the range if no step count is given, and down does nothing.
    if (floorValue_.m_bValid && slider_ && slider_->getPosition() == 0) {
        if (!up)
            return;
        float x = steps.m_bValid ? positionToValue(1) : range.max;
        if (x != floorValue_.m_val)
            x = clampToRange(x);
        setValueFromUser(x);
        return;
    }
    float x = 0.0f;
    const float sign = up ? 1.0f : -1.0f;
    if (!steps.m_bValid) {
        x = up ? range.max : range.min;
    } else {
        // The count is used as a power of ten: with 2 decimals, 0 steps by 0.01, 1 by 0.1 and 2 by
        // 1. It is cast to int first because an unsigned subtraction would wrap when decimals is
        // the larger.
        const float step = std::pow(10.0f, static_cast<float>(static_cast<int>(steps.m_val) - decimals()));
        if (isRatio()) {
            // Below 1 a ratio steps on its reciprocal: 1/2, 1/3, 1/4 ...
            float y = v < 1.0f ? 2.0f - 1.0f / v : v;
            // The shifted scale is even on both sides of 1: 2 is 2, 1 is 1, 1/2 is 0 and 1/3 is
            // -1. One up from 1/3 thus goes from -1 to 0, and the next line turns that back into
            // 1/2.
            y += sign * step;
            x = y < 1.0f ? 1.0f / (2.0f - y) : y;
        } else {
            const checked_value<checked_value<float>> fixedDelta
                = GetValue<checked_value<float>>(kFixedKeyAdjustDeltaProperty);
            // The outer flag tells whether the property gave a value, the inner one whether a
            // delta is set; both must hold. Ratio scales do not use the fixed delta.
            const float delta = fixedDelta.m_bValid && fixedDelta.m_val.m_bValid ? fixedDelta.m_val.m_val : step;
            x = v + sign * delta;
        }
    }
    // The gesture opens before the first step, so that the whole hold, first step included, reaches
    // the host as one edit.
    if (!keyGestureActive_) {
        // Key repeats find the flag set and do not grab again, so a hold has one grab for the
        // single ungrab in onKeyReleased.
        keyGestureActive_ = true;
        grabParam();
    }
    setValueFromUser(clampToRange(x));
}

void SliderGroup::onKeyReleased()
{
    // Both the key release and the loss of focus lead here, in either order. The flag lets only
    // the first of them end the gesture.
    if (!keyGestureActive_)
        return;
    keyGestureActive_ = false;
    // The edit is committed while the parameter is still grabbed, so it belongs to the gesture
    // being closed.
    commitEdit();
    ungrabParam();
}

void SliderGroup::onReadoutTextEntered(const String& text)
{
    String s = normalisedEntry(text);
    const float v = currentValue();
    if (readoutEnumController_) {
        // With an enum controller only its names are accepted. Other text, numbers included, ends
        // at the return below without a change.
        const value_range<unsigned> choices = readoutEnumController_->GetRange();
        for (unsigned i = choices.min; i <= choices.max && choices.max >= choices.min; ++i) {
            if (normalisedEntry(readoutEnumController_->GetValueName(i)) == s) {
                setValueFromUser(static_cast<float>(i));
                commitEdit();
            }
            // Incrementing the largest unsigned value would wrap to 0, and the loop would not end.
            if (i == std::numeric_limits<unsigned>::max())
                break;
        }
        return;
    }
    if (floorValue_.m_bValid && !floorText_.IsEmpty() && s == normalisedEntry(floorText_)) {
        // Stored before the write, so a later Shift-click can return to the value held before the
        // entry.
        gestureStartValue_ = v;
        setValueFromUser(floorValue_.m_val);
        commitEdit();
        return;
    }
    bool paren = false;
    const std::string bytes = s.ToStdString();
    // Three characters are the least that leave something between the parentheses.
    if (isRatio() && bytes.size() >= 3 && bytes.front() == '(' && bytes.back() == ')') {
        s = String(bytes.substr(1, bytes.size() - 2).c_str());
        paren = true;
    }
    const checked_value<float> parsed = s.ToFloatNoNaN();
    if (!parsed.m_bValid)
        return;
    float x = parsed.m_val;
    const value_range<float> range = getValueRange();
    // On a ratio scale a minus sign also means the reciprocal: "-4" and "(4)" both give 0.25.
    // "(-4)" is caught here first, so it is inverted once and gives 0.25 too.
    if (isRatio() && x < 0.0f) {
        x = -x;
        if (x != 0.0f)
            x = 1.0f / x;
    } else if (paren) {
        if (x != 0.0f)
            x = 1.0f / x;
    } else if (x > 0.0f && range.max == 0.0f && range.min < 0.0f) {
        // A range that ends at 0 holds only negatives: a typed 12 means −12.
        x = -x;
    }
    gestureStartValue_ = v;
    setValueFromUser(clampToRange(x));
    commitEdit();
}

void SliderGroup::commitEdit()
{
    // The text comes from the visible readout, so an enum name or the floor text appears as the
    // user sees it. With the readout hidden, the plain number is used.
    announceEditUndoStep(*this, [this] {
        return slider_ && slider_->isReadoutVisible() ? slider_->getReadoutText() : fixed(currentValue(), decimals());
    });
}

// ---- pasteboard ---------------------------------------------------------------------------------------

std::vector<SliderGroup::MenuItem> SliderGroup::contextMenuItems() const
{
    std::vector<MenuItem> items{{String("Copy"), Copy}};
    const String text = Util::Clipboard::GetText();
    // The length is tested first, so overlong text is not parsed at all.
    const bool usableText = text.ToStdString().size() <= kMaxClipboardTextBytes && text.ToFloatNoNaN().m_bValid;
    if (Util::Clipboard::HasData(clipboardTypeId_) || usableText)
        items.push_back({String("Paste"), Paste});
    items.push_back({String("Edit"), Edit});
    return items;
}

void SliderGroup::onMenuAction(unsigned action)
{
    const float v = currentValue();
    if (action == Copy) {
        // Stores the value under the group's own type and as text; pasting can take either.
        ValueClipboard::copy(clipboardTypeId_, v, ValueClipboard::text(v));
        return;
    }
    if (action == Paste) {
        // Only a float's bytes are ours: longer data under our type came from elsewhere.
        const checked_value<float> pasted = ValueClipboard::paste(
            clipboardTypeId_, sizeof(float), [](const String& text) { return text.ToFloatNoNaN(); });
        if (!pasted.m_bValid)
            return;
        gestureStartValue_ = v;
        setValueFromUser(clampToRange(pasted.m_val));
        commitEdit();
        return;
    }
    if (action == Edit) {
        // The menu is hidden before the request goes out, so it is gone by the time the readout
        // editor opens.
        if (Frame* frame = getFrame(); frame && frame->getMenuWindow())
            frame->getMenuWindow()->hide();
        editReadoutRequested_.emit();
    }
}

// ---- window -------------------------------------------------------------------------------------------

Window* SliderGroup::getFocusProxy() { return slider_; }

Window* SliderGroup::getLabel() { return label_; }

// The texts may have another parent and then do not follow the group's visibility by themselves.
void SliderGroup::updateChildVisibility()
{
    for (Text* text : {label_, secondLabel_, units_})
        if (text)
            text->setVisible(isVisible());
}

void SliderGroup::shown()
{
    updateChildVisibility();
    if (slider_)
        slider_->show();
}

void SliderGroup::hidden()
{
    updateChildVisibility();
    if (slider_)
        slider_->hide();
}

void SliderGroup::enabledChanged(bool enabled)
{
    for (Text* text : {label_, secondLabel_, units_}) {
        if (!text)
            continue;
        text->setEnabled(enabled);
        text->setAlpha(enabled ? 255 : kDisabledTextAlpha);
    }
    // The group fades by the amount its slider asks for, which a skin can override, while the
    // texts use a fixed alpha of their own.
    setAlpha(enabled ? 255 : (slider_ ? slider_->getDisabledAlpha() : kDisabledTextAlpha));
    if (slider_)
        slider_->setEnabled(enabled);
}

void SliderGroup::resized()
{
    if (!units_)
        return;
    const Rect r = getRect();
    // The edges are inclusive, so adding 1 puts the text just outside the lower right corner:
    // right and bottom of 49 with zero offsets give 50, 50. The coordinates are those of the
    // group's own rectangle, not relative to its inside.
    units_->setRect(
        r.right + 1 + unitLabelOffsetX_, r.bottom + 1 + unitLabelOffsetY_, units_->getWidth(), units_->getHeight());
}

void SliderGroup::colorChanged()
{
    const checked_value<unsigned> colour = GetValue<unsigned>(PropertyType::kColor);
    if (!colour.m_bValid)
        return;
    // The units text is not in this list and keeps its own colour. The casts give the list one
    // common element type.
    for (Window* window :
        {static_cast<Window*>(label_), static_cast<Window*>(secondLabel_), static_cast<Window*>(slider_)})
        if (window)
            window->SetValue<unsigned>(PropertyType::kColor, colour.m_val);
}

void SliderGroup::localAlphaChanged(std::uint8_t alpha)
{
    for (Window* window :
        {static_cast<Window*>(label_), static_cast<Window*>(secondLabel_), static_cast<Window*>(slider_)})
        if (window)
            window->setLocalAlpha(alpha);
}

void SliderGroup::metricChanged(unsigned index, int value)
{
    // The order of this table is the meaning of the index: 0 and 1 are the label's x and y, 2 and
    // 3 the readout's, 4 and 5 the unit label's. Reordering it would redirect callers; a larger
    // index is ignored.
    static const String* const properties[] = {&kLabelXOffsetProperty, &kLabelYOffsetProperty, &kReadoutXOffsetProperty,
        &kReadoutYOffsetProperty, &kUnitLabelXOffsetProperty, &kUnitLabelYOffsetProperty};
    if (index < std::size(properties))
        setIntProperty(*properties[index], value);
}

bool SliderGroup::mouseDown(Point, std::uint32_t flags)
{
    const float v = currentValue();
    if (!(flags & Frame::ShiftFlag)) {
        // A plain press only records the value and returns false, leaving the press unhandled
        // here.
        gestureStartValue_ = v;
        return false;
    }
    // A Shift-click swaps the value with the one the last press started from.
    setValueFromUser(gestureStartValue_);
    // Storing the old value makes the swap reversible: after a drag from 3 to 7, one Shift-click
    // gives 3 and the next gives 7 again.
    gestureStartValue_ = v;
    if (currentValue() != gestureStartValue_)
        commitEdit();
    return true;
}

bool SliderGroup::rightMouseDown(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    if (!frame)
        return false;
    // While some window holds the mouse capture, the click is swallowed and no menu opens over the
    // running gesture.
    if (frame->getCaptureWindow())
        return true;
    bool hit = false;
    if (slider_) {
        const Rect at = slider_->getRect();
        // The slider expects points in its own coordinates, hence the subtraction of its origin.
        hit = slider_->hitsTrackOrReadout(Point(position.x - at.left, position.y - at.top));
    }
    if (!hit && label_)
        hit = position.x >= 0 && position.y >= 0 && position.x < label_->getWidth() && position.y < label_->getHeight();
    if (!hit)
        return false;
    std::vector<Menu::Row> rows;
    for (const MenuItem& item : contextMenuItems()) {
        // Copied because the row's callback may run after the item list is gone.
        const unsigned action = item.action;
        rows.push_back({item.text, [this, action] { onMenuAction(action); }});
    }
    return Menu::popUpContextMenu(*this, position, rows);
}

bool SliderGroup::mouseWheel(Point, int delta, std::uint32_t flags)
{
    const float v = currentValue();
    float s = static_cast<float>(delta) / kWheelNotch;
    if (flags & Frame::CommandFlag)
        s /= 10.0f;
    if (flags & Frame::ShiftFlag)
        s *= 10.0f;
    // With 2 decimals one notch moves by 0.1, with Command by 0.01 and with Shift by 1; both keys
    // together cancel out.
    s *= std::pow(10.0f, static_cast<float>(1 - decimals()));
    float x = v + s;
    // At 1 and below the step applies to the reciprocal: from 0.5 a step of 0.1 gives 1 / (2 -
    // 0.1), about 0.526, so the readout goes from (2.00) to (1.90).
    if (isRatio() && x <= 1.0f)
        x = 1.0f / (1.0f / v - s);
    // A result that would put the thumb at the bottom becomes the floor value, which then skips
    // the clamp below because it may lie outside the range.
    if (floorValue_.m_bValid && valueToPosition(x) == 0)
        x = floorValue_.m_val;
    if (!(floorValue_.m_bValid && x == floorValue_.m_val))
        x = clampToRange(x);
    interaction_.emit();
    setValueFromUser(x);
    // Each wheel event that changes the value is an edit of its own; turning against the end of
    // the range commits nothing, though the event still counts as handled.
    if (currentValue() != v)
        commitEdit();
    return true;
}

} // namespace UI
