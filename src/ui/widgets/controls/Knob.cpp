/*
 * Implements a rotary control that edits a float parameter by drag, wheel, keys, typed text or
 * clipboard. Drags, wheel and keys work on an integer position, which setPosition maps to a value,
 * filters and writes to the parameter; typed and pasted values go through setValue. The way back
 * is updateFromValue, which derives the position and readout from the parameter's value. Drags and
 * held keys open a parameter gesture with grabParam, close it with ungrabParam and then commit one
 * undo step if the position changed. gestureStartValue_ keeps the earlier value that a Shift-click
 * restores.
 */
#include "ui/widgets/controls/Knob.h"

#include "base/Clipboard.h"
#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/MouseWheel.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/DrawContext.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/controls/ValueClipboard.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace UI {

namespace {

const String kColorProperty("Color");
constexpr std::uint32_t kTextColour = 0xFFFFFFFFu;
constexpr int kDefaultGap = 3;
constexpr std::uint8_t kDisabledAlpha = 90;
// A 100-pixel drag covers the range; a wheel notch moves 2.5 % of it, a step key 1 %.
constexpr float kDragFractionPerPixel = 0.01f;
constexpr float kWheelFraction = 0.025f;
constexpr float kKeyFraction = 0.01f;
constexpr float kFineDragFactor = 0.1f;
constexpr unsigned kMaxClipboardBytes = 10000;
constexpr float kEditorWidthFactor = 1.2f;

/// A colour faded by the window's alpha is drawn darker and opaque, so the body never shows through.
std::uint32_t fadeColour(std::uint32_t colour, std::uint8_t windowAlpha)
{
    // The colour's own alpha and the window's are multiplied: 255 with 90 gives 90, and 128 with
    // 90 gives 45. A component of 255 at alpha 90 then becomes (22950 + 128) / 256, which is 90.
    const unsigned alpha = static_cast<unsigned>(std::lround((colour >> 24) * windowAlpha / 255.0));
    // Full alpha bypasses the scaling, whose division by 256 would turn a component of 255 into
    // 254.
    if (alpha == 255)
        return colour;
    if (alpha == 0)
        return 0xFF000000u;
    const auto scale = [alpha](unsigned component) { return ((component & 0xFFu) * alpha + 128u) / 256u; };
    return 0xFF000000u | (scale(colour >> 16) << 16) | (scale(colour >> 8) << 8) | scale(colour);
}

bool isShiftFlag(std::uint32_t flags) { return (flags & Frame::ShiftFlag) != 0; }
bool isCommandFlag(std::uint32_t flags) { return (flags & Frame::CommandFlag) != 0; }

} // namespace

Knob::Knob(Frame* frame, Window* parent, String name, String label, int precision)
    : Window(frame, parent, std::move(name))
    , ParamView<float>(this, true)
    , labelString_(std::move(label))
    , precision_(precision)
{
    AddStyleClass(String("Knob"));
    initDefaults();
    setDynamicLayout(DynamicLayout::Full);
}

Knob::~Knob()
{
    // The gesture ends before the window part goes, so the host sees every edit closed.
    ungrabParam();
}

Text* Knob::makeChild(const char* suffix)
{
    Text* text = new Text(
        getFrame(), this, getName() + String(suffix), String(), {}, DynamicLayout::Internal, {}, {}, {}, true);
    text->SetValue<unsigned>(kColorProperty, kTextColour);
    // The role of the new text is not known yet, so the handler compares pointers when the child
    // goes. Clearing the matching member is what makes the null tests elsewhere in the class work.
    text->destroyedSignal().connect(this, [this, text] {
        if (readout_ == text)
            readout_ = nullptr;
        if (label_ == text)
            label_ = nullptr;
        if (units_ == text)
            units_ = nullptr;
    });
    return text;
}

void Knob::initDefaults()
{
    // Gives a Shift-click something to restore before the first gesture: the value at
    // construction.
    gestureStartValue_ = getController()->Get();
    readout_ = makeChild(" Readout Text");
    label_ = makeChild(" Label");
    units_ = makeChild(" Unit");
    readout_->doubleClickSignal().connect(this, [this] { editValueInline(); });
    label_->setText(labelString_);
    // Comes after the three children exist, so that the first refresh has a readout to fill.
    refreshFromController();

    // The enum type is registered with the canvas's serializer before the property that names it
    // is added.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<SliderScaleType>(*canvas->propertySerializer);
    AddStyledProperty<SliderScaleType>(
        kScaleTypeProperty, EnumPropertyType<SliderScaleType>::typeName, SliderScaleType::Linear);
    ObtainSignal(GetPropertySignal(kScaleTypeProperty)).connect(this, [this] {
        const checked_value<SliderScaleType> type = GetValue<SliderScaleType>(kScaleTypeProperty);
        const auto index = static_cast<int>(type.m_val);
        // Invalid, out-of-range and unchanged types are dropped. A real change leaves the
        // parameter's value alone and moves the pointer to where the new scale puts that value.
        if (!type.m_bValid || index < 0 || index >= static_cast<int>(kSliderScaleTypeNames.size())
            || type.m_val == scaleType_)
            return;
        scaleType_ = type.m_val;
        updateFromValue();
    });
    AddStyledProperty<bool>(kLeadingPlusProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kLeadingPlusProperty)).connect(this, [this] {
        leadingPlus_ = GetValue<bool>(kLeadingPlusProperty).m_val;
        updateFromValue();
    });
}

// ---- mapping ----------------------------------------------------------------------------------------

int Knob::positionCount() const { return maxPosition_ < minPosition_ ? 0 : maxPosition_ - minPosition_ + 1; }

// If the limits are reversed this gives minPosition_, a case in which std::clamp would be
// undefined.
int Knob::clampPosition(int position) const { return std::max(minPosition_, std::min(maxPosition_, position)); }

// A valid override replaces the parameter's range both in the mapping and in the clamping of typed
// and pasted values.
value_range<float> Knob::valueRange()
{
    return valueRangeOverride_.m_bValid ? valueRangeOverride_.m_val : getController()->GetRange();
}

float Knob::defaultValue()
{
    return defaultValueOverride_.m_bValid ? defaultValueOverride_.m_val : getController()->GetDefault();
}

// Must pick the same family of SliderScale functions as valueToPosition for a given scale type;
// otherwise a position written to the parameter would come back as a different one.
float Knob::positionToValue(int position)
{
    if (scaleType_ == SliderScaleType::RatioLinear || scaleType_ == SliderScaleType::SquareRoot)
        return SliderScale::PositionToValue(
            scaleType_, position, minPosition_, maxPosition_, valueRange(), scaleParameter_);
    return SliderScale::KnobPositionToValue(
        scaleType_, position, minPosition_, maxPosition_, valueRange(), scaleParameter_);
}

int Knob::valueToPosition(float value)
{
    if (scaleType_ == SliderScaleType::RatioLinear || scaleType_ == SliderScaleType::SquareRoot)
        return SliderScale::ValueToPosition(
            scaleType_, minPosition_, maxPosition_, valueRange(), value, scaleParameter_);
    return SliderScale::KnobValueToPosition(
        scaleType_, minPosition_, maxPosition_, valueRange(), value, scaleParameter_);
}

float Knob::angleForPosition(int position) const
{
    // A single position has no span to divide by, so it sits at the start angle. Otherwise the
    // angle is linear: position 25 of 0 to 100 lies a quarter of the way from startAngle_ to
    // endAngle_.
    if (minPosition_ == maxPosition_)
        return startAngle_;
    return startAngle_
        + (endAngle_ - startAngle_) * static_cast<float>(position - minPosition_)
        / static_cast<float>(maxPosition_ - minPosition_);
}

float Knob::angleForValue(float value) { return angleForPosition(valueToPosition(value)); }

// ---- position and value -------------------------------------------------------------------------------

void Knob::setPosition(int position)
{
    const int p = clampPosition(position);
    // The value is filtered after mapping, so what is stored may correspond to a position other
    // than p.
    const float value = filterValue(positionToValue(p));
    setParamValue(value);
    // During a direct drag refreshFromParam returns early, so position, signal and repaint have to
    // be handled here. In the other mode they are left to updateFromValue.
    if (directDragPositioning_ && isDragging()) {
        updateReadout();
        if (p != position_) {
            position_ = p;
            positionChangedSignal_.emit(p);
            invalidate();
        }
    }
}

void Knob::setPositionIfChanged(int position)
{
    if (position != position_)
        setPosition(position);
}

// Filters but does not limit to valueRange, so the typed and pasted paths clamp before they call
// it.
void Knob::setValue(float value) { setParamValue(filterValue(value)); }

void Knob::valueChanged(float) { refreshFromParam(); }

void Knob::refreshFromParam()
{
    // The pointer follows the mouse during a direct drag. A filtered value could map back to
    // another position and pull the pointer away from it.
    if (directDragPositioning_ && isDragging())
        return;
    updateFromValue();
}

void Knob::updateFromValue()
{
    const int p = clampPosition(valueToPosition(getController()->Get()));
    // Refreshed before the position test, because different values can share one position and the
    // text must still follow them.
    updateReadout();
    if (p != position_) {
        position_ = p;
        positionChangedSignal_.emit(p);
        invalidate();
    }
}

void Knob::stepPosition(float delta) { stepPositionFrom(position_, delta); }

void Knob::stepPositionFrom(int base, float delta)
{
    // Deltas are fractional and round to the nearest position, so one below half a position leaves
    // the base where it is. The result is compared with the current position and not with the
    // base, which may differ.
    const int p = clampPosition(roundHalfAway(static_cast<float>(base) + delta));
    if (p == position_)
        return;
    setPosition(p);
    // Follows positionChangedSignal_'s path but marks a step made by the user; updateFromValue
    // does not emit it.
    userPositionChangedSignal_.emit(p);
}

// ---- texts --------------------------------------------------------------------------------------------

String Knob::formatValue(float value) const
{
    String text = String("%1").Arg(value, precision_, checked_value<char>('f'));
    if (value > 0.0f && leadingPlus_)
        text = String("+") + text;
    // At precision 0 a small negative value such as -0.3 rounds to this text.
    if (text == String("-0"))
        text = String("0");
    return text;
}

void Knob::updateReadout()
{
    if (readout_ == nullptr)
        return;
    // The readout is aligned by its right edge, so its left edge depends on its width. The
    // children are placed again when the new text changes that width.
    const int widthBefore = readout_->getWidth();
    readout_->setText(fixedReadoutText_.IsEmpty() ? formatValue(getController()->Get()) : fixedReadoutText_);
    if (readout_->getWidth() != widthBefore)
        resized();
}

void Knob::setReadoutText(const String& text)
{
    if (text == fixedReadoutText_)
        return;
    // A non-empty text hides the number until an empty one is set, after which updateReadout shows
    // the value again.
    fixedReadoutText_ = text;
    updateReadout();
}

void Knob::setLabelText(const String& text)
{
    // Kept even when the label child is gone. The label is centred by its width, so a new text
    // also needs a new placement.
    labelString_ = text;
    if (label_)
        label_->setText(text);
    placeChildren();
}

void Knob::setLabelVisible(bool visible)
{
    if (label_)
        label_->setVisible(visible);
}

// Also decides what commitEdit reports: with the readout hidden it formats the plain number
// instead of taking the readout's text.
void Knob::setReadoutVisible(bool visible)
{
    if (readout_)
        readout_->setVisible(visible);
}

// ---- layout and drawing ----------------------------------------------------------------------------------

void Knob::resized() { placeChildren(); }

void Knob::placeChildren()
{
    if (!readout_ || !label_ || !units_)
        return;
    const int w = getWidth();
    const int h = getHeight();
    // Must stay the same formula as the radius in draw, since the label is placed beside the dial.
    // At 100 by 60 the radius is min(40, 24), which is 24.
    const int r = std::min(static_cast<int>(w / 2.5f), static_cast<int>(h / 2.5f));
    const int gap = readoutGap_.m_bValid ? readoutGap_.m_val : kDefaultGap;
    // Placed first because the readout's position is taken from its left edge.
    units_->setRect(w - 2 - units_->getWidth(), 3, units_->getWidth(), units_->getHeight());
    readout_->setRect(
        units_->getRect().left - gap - readout_->getWidth(), 3, readout_->getWidth(), readout_->getHeight());
    // Centres the label in the space right of the dial: width 100, radius 24 and a label 30 wide
    // give (100 - 48 - 30) / 2 + 48, which is 59.
    const int labelX = static_cast<int>((w - 2 * r - label_->getWidth()) * 0.5f + 2 * r);
    label_->setRect(labelX, h - 2 - label_->getHeight(), label_->getWidth(), label_->getHeight());
}

void Knob::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    const float r = static_cast<float>(std::min(static_cast<int>(w / 2.5f), static_cast<int>(h / 2.5f)));
    // The dial is centred a quarter of the way across, leaving the right side to the texts.
    const float cx = static_cast<float>(w / 4);
    const float cy = static_cast<float>(h / 2);
    const std::uint8_t alpha = getDrawAlpha();
    {
        // The enclosing block destroys the renderer before Window::draw goes on with the same
        // context.
        AGGInlineRenderer renderer(String("Knob renderer"), &context);
        renderer.fillCircle(fadeColour(bodyColor_, alpha), cx, cy, r);
        renderer.strokeCircle(fadeColour(ringColor_, alpha), cx, cy, 1.5f, r, 1.0f);
        const float theta = angleForPosition(position_);
        const float px = static_cast<float>(w / 2) * 0.5f + std::cos(theta) * 0.65f * r;
        // The sine is subtracted because y grows downwards, so growing angles turn anticlockwise.
        // With radius 24 the dot sits 15.6 pixels from the centre.
        const float py = static_cast<float>(h / 2) - std::sin(theta) * 0.65f * r;
        const float dot = static_cast<float>(std::min(w / 6, h / 6)) * 0.5f;
        renderer.fillCircle(fadeColour(pointerColor_, alpha), px, py, dot);
    }
    Window::draw(context);
}

void Knob::enabledChanged(bool enabled) { setAlpha(enabled ? 255 : kDisabledAlpha); }

// ---- mouse --------------------------------------------------------------------------------------------

bool Knob::mouseDown(Point position, std::uint32_t)
{
    Controller::FloatParam* param = getController();
    // Swaps the current value with the remembered one, so a second Shift-click undoes the first:
    // with 0.7 set and 0.2 remembered, the clicks give 0.2, then 0.7 again. Shift is tested before
    // Alt and wins when both are held.
    if (Keyboard::isShiftDown()) {
        const float current = param->Get();
        setValue(gestureStartValue_);
        gestureStartValue_ = current;
        commitEdit();
    } else if (Keyboard::isAltDown()) {
        // Remembers the value being replaced, so a Shift-click can bring it back after the reset.
        // The default is written without passing through filterValue.
        gestureStartValue_ = param->Get();
        setParamValue(defaultValue());
        commitEdit();
        resetSignal_.emit();
    } else if (Frame* frame = getFrame()) {
        // The capture brings later moves and the release here even outside the knob; mouseMove and
        // mouseUp act on nothing without it.
        frame->setCaptureWindow(this);
        grabParam();
        frame->setFocusWindow(this);
        gestureStartValue_ = param->Get();
        lastMousePoint_ = position;
        dragging_ = true;
        dragPosition_ = checked_value<int>(position_);
        // Compared in endDrag to tell a real drag from a plain click.
        gestureStartPosition_ = position_;
        dragStartedSignal_.emit();
    }
    return true;
}

bool Knob::mouseMove(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    // The right button captures this window too, so its moves arrive here; they are consumed
    // without editing.
    if ((flags & Frame::RightButtonFlag) != 0)
        return true;
    // Upward movement is positive because y grows downwards. With 128 positions, 10 pixels up give
    // 12.8, which moves the knob 13 positions; with the primary modifier they give 1.28, one
    // position.
    float delta = static_cast<float>(lastMousePoint_.y - position.y) * kDragFractionPerPixel
        * static_cast<float>(positionCount());
    if (Keyboard::isPrimaryModifierDown())
        delta *= kFineDragFactor;
    int p = clampPosition(roundHalfAway(static_cast<float>(dragPosition_.m_val) + delta));
    if (p != position_) {
        setPosition(p);
        userPositionChangedSignal_.emit(p);
        // Reads back where the knob really is after filtering, so that the next move continues
        // from there and not from the requested position.
        p = position_;
    }
    lastMousePoint_ = position;
    dragging_ = true;
    dragPosition_ = checked_value<int>(p);
    return true;
}

bool Knob::mouseUp(Point, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    frame->clearCaptureWindow();
    // Closes the parameter's gesture before endDrag announces the undo step.
    ungrabParam();
    endDrag();
    return true;
}

void Knob::endDrag()
{
    lastMousePoint_ = Point();
    dragging_ = false;
    dragPosition_ = {};
    dragEndedSignal_.emit();
    // A click that moved nothing leaves no undo step.
    if (gestureStartPosition_ != position_)
        commitEdit();
}

bool Knob::mouseDoubleClick(Point position, std::uint32_t flags)
{
    // A quick second Shift-click arrives as a double click; handing it to mouseDown keeps the
    // swapping going.
    if (Keyboard::isShiftDown())
        return mouseDown(position, flags);
    // gestureStartValue_ is left as the first click of the pair stored it, so a Shift-click can
    // return to the value before the reset.
    setParamValue(defaultValue());
    commitEdit();
    return true;
}

bool Knob::rightMouseDown(Point, std::uint32_t)
{
    // The left drag owns the capture until its own mouse up; the right button must not end it early.
    if (dragging_)
        return true;
    Frame* frame = getFrame();
    if (frame && frame->getCaptureWindow() != this) {
        // Captured so that the release comes back here, where the click is reported.
        frame->setCaptureWindow(this);
        invalidate();
    }
    return true;
}

bool Knob::rightMouseUp(Point, std::uint32_t)
{
    if (dragging_)
        return true;
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    // Released before the signal, so a listener that opens a window of its own finds the capture
    // free.
    frame->clearCaptureWindow();
    invalidate();
    rightClickSignal_.emit();
    return true;
}

bool Knob::mouseWheel(Point, int delta, std::uint32_t flags)
{
    // One notch with 200 positions and wheelFactor_ 1 is 200 * 0.025, so 5 positions; a delta
    // smaller than a notch gives a proportional part.
    float step = static_cast<float>(positionCount()) * kWheelFraction * wheelFactor_ * static_cast<float>(delta)
        / static_cast<float>(kWheelNotch);
    // Shift enlarges the step and Command shrinks it by the same factor, so both together cancel
    // out.
    if (isShiftFlag(flags))
        step *= coarseFactor_;
    if (isCommandFlag(flags))
        step /= coarseFactor_;
    const int p = clampPosition(roundHalfAway(static_cast<float>(position_) + step));
    if (p != position_) {
        setPosition(p);
        userPositionChangedSignal_.emit(p);
    }
    // The wheel has no release to wait for, so each event commits by itself, even at the end of
    // the range.
    commitEdit();
    return true;
}

// ---- keys ---------------------------------------------------------------------------------------------

bool Knob::keyDown(std::uint32_t key, std::uint32_t flags, bool)
{
    // A valid fixed delta replaces the 1 % step, which for 200 positions is 2. The modifiers below
    // apply to both.
    float step = fixedKeyDelta_.m_bValid ? fixedKeyDelta_.m_val : static_cast<float>(positionCount()) * kKeyFraction;
    if (isShiftFlag(flags))
        step *= coarseFactor_;
    if (isCommandFlag(flags))
        step /= coarseFactor_;
    // Repeats of a held key find the gesture active and keep the first start, so the whole run
    // becomes one undo step in endKeyGesture.
    if (!keyGestureActive_)
        keyStartPosition_ = position_;

    const auto stepped = [this](float by) { return clampPosition(roundHalfAway(static_cast<float>(position_) + by)); };
    switch (key) {
    // End goes to the lowest position and Home to the highest.
    case VirtualKey::End:
        setPosition(minPosition_);
        break;
    case VirtualKey::Home:
        setPosition(maxPosition_);
        break;
    case VirtualKey::PageUp:
    case VirtualKey::PageDown:
    case VirtualKey::Left:
    case VirtualKey::Up:
    case VirtualKey::Right:
    case VirtualKey::Down: {
        float by = step;
        // Multiplies on top of the modifiers: if coarseFactor_ is 10, a step of 2 becomes 20 with
        // Page Up and 200 with Shift as well.
        if (key == VirtualKey::PageUp || key == VirtualKey::PageDown)
            by *= coarseFactor_;
        if (key == VirtualKey::PageDown || key == VirtualKey::Left || key == VirtualKey::Down)
            by = -by;
        const int p = stepped(by);
        if (p != position_) {
            setPosition(p);
            userPositionChangedSignal_.emit(p);
        }
        break;
    }
    // Leaves before a gesture is opened, so an unhandled key can go elsewhere and its release has
    // nothing to end.
    default:
        return false;
    }
    if (!keyGestureActive_) {
        grabParam();
        keyGestureActive_ = true;
    }
    return true;
}

void Knob::endKeyGesture()
{
    // Both keyUp and focusLost come here, so the second of them must find nothing left to close.
    if (!keyGestureActive_)
        return;
    keyGestureActive_ = false;
    // A drag still under way keeps the gesture it opened; it ends at its own mouse up.
    if (!dragging_)
        ungrabParam();
    // Keys that brought the knob back to its starting position leave no undo step.
    if (keyStartPosition_ != position_)
        commitEdit();
}

bool Knob::keyUp(std::uint32_t, std::uint32_t)
{
    // The release of any key ends the gesture, even if another step key is still held; that key's
    // next repeat opens a new one.
    endKeyGesture();
    return true;
}

void Knob::focusLost()
{
    // Focus can move while a step key is held; its key up then goes elsewhere, and the host would never
    // hear the edit end.
    endKeyGesture();
}

// ---- edits --------------------------------------------------------------------------------------------

void Knob::commitEdit()
{
    // The undo step carries the text the user sees, including a plus sign or fixed text, and falls
    // back to the plain number when no readout is visible.
    announceEditUndoStep(*this, [this] {
        return readout_ && readout_->isVisible()
            ? readout_->getText()
            : String("%1").Arg(getController()->Get(), precision_, checked_value<char>('f'));
    });
}

Rect Knob::getEditRect()
{
    if (readout_ == nullptr)
        return Rect(0, editWidth_ - 1, 0, 0);
    const Rect r = readout_->getRect();
    // Centres a box of editWidth_ on the readout: a readout at 60, 30 wide, with an edit width of
    // 50 gives 60 + 15 - 25, so 50 to 99.
    const int left = r.left + readout_->getWidth() / 2 - editWidth_ / 2;
    return Rect(left, left + editWidth_ - 1, r.top, r.bottom);
}

std::vector<char> Knob::refusedCharacters(const char* extraAccepted)
{
    // Letters, punctuation, symbols and separators of the first 255 code points, and the white space
    // controls. Superscript digits, fractions and the soft hyphen are neither, so they pass.
    const auto refused = [](int code) {
        if ((code >= 9 && code <= 13) || code == 32)
            return true;
        if (code < 32 || (code >= 127 && code <= 159) || (code >= '0' && code <= '9'))
            return false;
        if (code == 173 || code == 178 || code == 179 || code == 185 || (code >= 188 && code <= 190))
            return false;
        return true;
    };
    std::vector<char> list;
    for (int code = 0; code <= 254; ++code) {
        // Comma, minus and point are needed to type numbers, so they stay accepted along with the
        // digits.
        if (!refused(code) || code == ',' || code == '-' || code == '.')
            continue;
        // Code 0 was skipped above as not refused; strchr would otherwise match it with the
        // string's terminator.
        if (extraAccepted && std::strchr(extraAccepted, code) != nullptr)
            continue;
        list.push_back(static_cast<char>(code));
    }
    return list;
}

checked_value<float> Knob::runEditor(const std::vector<char>& refused, bool& accepted)
{
    accepted = false;
    Frame* frame = getFrame();
    if (frame == nullptr || readout_ == nullptr)
        return {};
    const String original = readout_->getText();
    String text = original;
    const Rect box = getEditRect();
    const Point origin = getAbsolutePosition();
    // The box is relative to the knob and the editor wants its centre in absolute coordinates. The
    // + 1 allows for inclusive edges: 50 to 99 gives 75.
    const Point centre(origin.x + (box.left + box.right + 1) / 2, origin.y + (box.top + box.bottom + 1) / 2);
    // The knob can be destroyed while the editor is open. This local copy can still be asked
    // afterwards, when members can no longer be read.
    std::weak_ptr<bool> alive = aliveToken_;
    accepted = Native::runInlineEditor(frame, centre, text,
        checked_value<int>(roundHalfAway(kEditorWidthFactor * static_cast<float>(editWidth_))), refused, false, 1);
    // Has to come before any use of a member. accepted belongs to the caller, so writing it is
    // still valid here.
    if (alive.expired()) {
        accepted = false;
        return {};
    }
    // Confirming what was shown would write the rounded readout back over the exact value.
    if (!accepted || text == original)
        return {};
    const checked_value<float> parsed = parseValue(text.Trimmed().ToLower());
    // NaN fails every comparison, so the clamp in editInline would turn it into the top of the
    // range. accepted stays true here, which tells the caller that the user confirmed.
    if (!parsed.m_bValid || std::isnan(parsed.m_val))
        return {};
    return parsed;
}

void Knob::editValueInline() { editInline(nullptr, false); }

void Knob::editInline(const char* extraAccepted, bool startOnConfirm)
{
    std::weak_ptr<bool> alive = aliveToken_;
    bool accepted = false;
    const checked_value<float> parsed = runEditor(refusedCharacters(extraAccepted), accepted);
    // An empty result does not say whether the knob survived, so the token is tested again before
    // a member is touched.
    if (alive.expired())
        return;
    // Recorded before setValue overwrites the parameter. With startOnConfirm, confirming unchanged
    // or unreadable text records it as well, though nothing is set.
    if (parsed.m_bValid || (accepted && startOnConfirm))
        gestureStartValue_ = getController()->Get();
    if (parsed.m_bValid) {
        const value_range<float> range = valueRange();
        // Typed values beyond the range are pulled to its nearest end, so 150 in a range of 0 to
        // 100 becomes 100.
        setValue(std::max(range.min, std::min(range.max, parsed.m_val)));
        commitEdit();
    }
    // Returns the keyboard to the knob after a cancelled edit too.
    if (Frame* frame = getFrame())
        frame->setFocusWindow(this);
}

String Knob::formatClipboardValue(float value) { return ValueClipboard::text(value); }

checked_value<float> Knob::parseValue(const String& text) { return text.ToFloat(); }

// Command 0 copies, 1 pastes and 2 opens the inline editor; other numbers do nothing.
void Knob::handleMenuCommand(int command)
{
    Controller::FloatParam* param = getController();
    if (command == 0) {
        const float value = param->Get();
        ValueClipboard::copy(clipboardTypeId_, value, formatClipboardValue(value));
    } else if (command == 1) {
        // Text goes through the same parseValue as typed input. If nothing usable comes back, the
        // parameter and the remembered value stay as they are.
        const checked_value<float> value = ValueClipboard::paste(
            clipboardTypeId_, kMaxClipboardBytes, [this](const String& text) { return parseValue(text); });
        if (!value.m_bValid)
            return;
        // Stored before the paste is applied, so a Shift-click can restore the value it replaced.
        gestureStartValue_ = param->Get();
        const value_range<float> range = valueRange();
        setValue(std::max(range.min, std::min(range.max, value.m_val)));
        commitEdit();
    } else if (command == 2) {
        Frame* frame = getFrame();
        if (frame && frame->getMenuWindow()) {
            // Hidden first, because editValueInline does not return until the editor is done and
            // the menu would stay up meanwhile.
            frame->getMenuWindow()->hide();
            editValueInline();
        }
    }
}

} // namespace UI
