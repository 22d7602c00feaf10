/*
 * Draws a knob as one frame of a vertical film strip with a label, or a readout with units, below
 * it, and turns mouse and wheel movement into steps of the position. Property handlers copy
 * settings into fields, which drawing, layout and input read. Entering the knob captures the mouse
 * and starts a timer that swaps the label for the readout; leaving it or releasing the button
 * starts a timer that swaps back, unless a drag or hover is under way. Showing the readout needs
 * the capture, so the capture and the timers must stay in step.
 */
#include "ui/product/PixmapKnob.h"

#include "base/SimpleTimer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/MouseWheel.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/TickClock.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"
#include "ui/product/EnabledController.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

const String kAutoResizeProperty("Auto-resize");
const String kReadoutHeightProperty("Readout Height");
const String kSensitivityProperty("Sensitivity");
const String kKnobImageDisabledProperty("KnobImage Disabled");
const String kXPaddingProperty("X Padding (number of extra pixels on each side)");
const String kLabelXOffsetProperty("Label X Offset");
const String kLabelYOffsetProperty("Label Y Offset");
const String kTextColourProperty("Readout/Label Color");
const String kTextColourDisabledProperty("Readout/Label Color Disabled");
const String kReadoutUnitsProperty("Readout Units");
const String kFontProperty("Font");
const String kUnitSpacingProperty("Readout Unit Spacing");
const String kDecimalsProperty("Num Decimals");
const String kColorProperty("Color");

// 130 steps of the strip; a strip with more frames never shows more than this many.
constexpr float kLastStep = 129.0f;
constexpr float kFineDragFactor = 0.1f;
constexpr float kDragFractionPerPixel = 0.01f;
constexpr float kWheelFraction = 0.025f;
// Half of each timer's period: the first tick comes at once, so the switch lands on the second.
constexpr std::uint32_t kHoverDelayMs = 125;
constexpr std::uint32_t kLeaveDelayMs = 50;
constexpr std::uint32_t kReleaseDelayMs = 1000;

std::uint32_t now() { return tickMilliseconds(); }

// The unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
// it gives 32. A time that was never set counts as now, so the result is 0 and a waiting timer
// goes on waiting.
std::uint32_t elapsedSince(const checked_value<std::uint32_t>& since)
{
    const std::uint32_t t = now();
    return t - (since.m_bValid ? since.m_val : t);
}

} // namespace

PixmapKnob::PixmapKnob(Frame* frame, Window* parent, const String& name)
    : Knob(frame, parent, name, String(), 0)
{
    AddStyleClass(String("PixmapKnob"));
    setTracksMouse(true);
    enabledController_ = std::make_unique<EnabledController>(this);
    declareProperties();
    // Keeps the last announced position for draw, which falls back on the parameter's value until
    // the first announcement.
    positionChangedSignal_.connect(this, [this](int) { latchedPosition_ = checked_value<int>(position_); });
    showLabelMode();
}

PixmapKnob::~PixmapKnob()
{
    // The controller and the timers call back into this window, so they go first. The capture is
    // then given up, or the frame would be left pointing at a destroyed window.
    enabledController_.reset();
    releaseTimer_.reset();
    leaveTimer_.reset();
    hoverTimer_.reset();
    if (Frame* frame = getFrame(); frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
}

// Adds the properties with their defaults and connects handlers that copy changes into fields. A
// handler is connected after its property is added and so cannot count on hearing of the default;
// that is why text colour, font, unit spacing and decimals are also applied directly.
void PixmapKnob::declareProperties()
{
    const auto connect = [this](const String& property, auto handler) {
        ObtainSignal(GetPropertySignal(property)).connect(this, handler);
    };
    AddStyledProperty<bool>(kAutoResizeProperty, PropertyType::kBool, true);

    AddStyledProperty<int>(kFrameHeightProperty, PropertyType::kInt, 40);
    connect(kFrameHeightProperty, [this] {
        frameHeight_ = GetValue<int>(kFrameHeightProperty).m_val;
        // The strip may have come first: count its frames again at the new height.
        countFrames();
        resized();
        invalidate();
    });
    AddStyledProperty<unsigned>(kReadoutHeightProperty, PropertyType::kUInt, 15u);
    connect(kReadoutHeightProperty, [this] {
        readoutHeight_ = GetValue<unsigned>(kReadoutHeightProperty).m_val;
        fitSize();
        resized();
        invalidate();
    });
    AddStyledProperty<float>(kSensitivityProperty, PropertyType::kFloat, 0.4f);
    connect(kSensitivityProperty, [this] { sensitivity_ = GetValue<float>(kSensitivityProperty).m_val; });
    AddStyledProperty<String>(kKnobImageProperty, PropertyType::kImage, String());
    connect(kKnobImageProperty, [this] {
        // A new strip can change both the number of frames and the window's width, so both are
        // worked out again before the texts are placed.
        stripImage_ = Image::create(GetValue<String>(kKnobImageProperty).m_val);
        countFrames();
        fitSize();
        resized();
        invalidate();
    });
    AddStyledProperty<String>(kKnobImageDisabledProperty, PropertyType::kImage, String());
    connect(kKnobImageDisabledProperty, [this] {
        disabledStripImage_ = Image::create(GetValue<String>(kKnobImageDisabledProperty).m_val);
        // This flag, not the image pointer, is what makes draw choose the disabled strip.
        disabledStripSet_ = true;
    });
    AddStyledProperty<int>(kXPaddingProperty, PropertyType::kInt, 3);
    connect(kXPaddingProperty, [this] {
        xPadding_ = GetValue<int>(kXPaddingProperty).m_val;
        fitSize();
        resized();
        invalidate();
    });
    AddStyledProperty<int>(kLabelXOffsetProperty, PropertyType::kInt, 0);
    connect(kLabelXOffsetProperty, [this] {
        labelXOffset_ = GetValue<int>(kLabelXOffsetProperty).m_val;
        resized();
    });
    AddStyledProperty<int>(kLabelYOffsetProperty, PropertyType::kInt, 0);
    connect(kLabelYOffsetProperty, [this] {
        labelYOffset_ = GetValue<int>(kLabelYOffsetProperty).m_val;
        resized();
    });
    AddStyledProperty<unsigned>(kTextColourProperty, PropertyType::kColor, 0xFFFFFFFFu);
    // Going through enabledChanged applies the colour for the current state, so changing the other
    // state's colour does not show until the state changes.
    connect(kTextColourProperty, [this] { enabledChanged(isEnabled()); });
    applyTextColour(kTextColourProperty);
    AddStyledProperty<unsigned>(kTextColourDisabledProperty, PropertyType::kColor, 0xFFFFFFFFu);
    connect(kTextColourDisabledProperty, [this] { enabledChanged(isEnabled()); });
    AddStyledProperty<String>(kReadoutUnitsProperty, PropertyType::kString, String());
    connect(kReadoutUnitsProperty, [this] {
        if (units_)
            units_->setText(GetValue<String>(kReadoutUnitsProperty).m_val);
        resized();
        invalidate();
    });
    // While this is set, mouseLeave keeps the capture and the leave and release timers keep the
    // readout up.
    dragStartedSignal_.connect(this, [this] { dragActive_ = true; });
    dragEndedSignal_.connect(this, [this] { dragActive_ = false; });

    // The enum's type has to be known to the serializer before the property below uses its name.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<DefaultFont>(*canvas->propertySerializer);
    AddStyledProperty<DefaultFont>(kFontProperty, EnumPropertyType<DefaultFont>::typeName, DefaultFont::Normal);
    const auto applyFont = [this] {
        const checked_value<DefaultFont> font = GetValue<DefaultFont>(kFontProperty);
        // A font property without a valid value falls back on Normal.
        const checked_value<unsigned> id(static_cast<unsigned>(font.m_bValid ? font.m_val : DefaultFont::Normal));
        for (Text* text : {readout_, units_, label_})
            if (text)
                text->setFont(id);
    };
    connect(kFontProperty, [this, applyFont] {
        applyFont();
        resized();
    });
    applyFont();
    AddStyledProperty<unsigned>(kUnitSpacingProperty, PropertyType::kUInt, 0u);
    connect(kUnitSpacingProperty, [this] {
        readoutGap_ = checked_value<int>(static_cast<int>(GetValue<unsigned>(kUnitSpacingProperty).m_val));
        resized();
        invalidate();
    });
    readoutGap_ = checked_value<int>(static_cast<int>(GetValue<unsigned>(kUnitSpacingProperty).m_val));
    AddStyledProperty<unsigned>(kDecimalsProperty, PropertyType::kUInt, 0u);
    connect(kDecimalsProperty, [this] {
        precision_ = static_cast<int>(GetValue<unsigned>(kDecimalsProperty).m_val);
        updateReadout();
        invalidate();
    });
    precision_ = static_cast<int>(GetValue<unsigned>(kDecimalsProperty).m_val);
    AddStyledProperty<String>(kLabelTextProperty, PropertyType::kString, String());
    connect(kLabelTextProperty, [this] {
        if (label_)
            label_->setText(GetValue<String>(kLabelTextProperty).m_val);
        resized();
        invalidate();
    });
    AddStyledProperty<bool>(kShowReadoutProperty, PropertyType::kBool, true);
    connect(kShowReadoutProperty, [this] {
        showReadout_ = GetValue<bool>(kShowReadoutProperty).m_val;
        setReadoutVisible(showReadout_);
        invalidate();
    });
}

// ---- strip ----------------------------------------------------------------------------------------------

void PixmapKnob::countFrames()
{
    // A height of no pixels, or a strip shorter than one frame, has no whole frame to show.
    if (!stripImage_ || frameHeight_ <= 0 || stripImage_->getHeight() <= 0) {
        frameCount_ = 0;
        return;
    }
    // A partial frame at the end is dropped: a strip 5230 high with frames of 40 counts 130
    // frames.
    frameCount_ = static_cast<unsigned>(std::floor(static_cast<double>(stripImage_->getHeight()) / frameHeight_));
}

// The strip's width plus padding on both sides, and one frame's height plus the readout's. A strip
// 40 wide with padding 3, frames of 40 and a readout of 15 makes a window of 46 by 55.
void PixmapKnob::fitSize()
{
    if (autoResize_ && stripImage_)
        setSize(stripImage_->getWidth() + 2 * xPadding_, static_cast<int>(readoutHeight_) + frameHeight_);
}

// With first no greater than last, the value moves through these frames, both ends included. A
// first greater than last means no range, and frameIndexFor uses the whole strip.
void PixmapKnob::setFrameRange(unsigned int first, unsigned int last)
{
    frameRangeFirst_ = first;
    frameRangeLast_ = last;
    invalidate();
}

// Has two ways to pick a frame. Without a frame range the position is turned into a step from 0 to
// 129 and scaled to the strip; with one, the position is ignored and the parameter's value is
// mapped onto the range.
int PixmapKnob::frameIndexFor(int position)
{
    // Stays 0 when the position has no room to move, which also avoids a division by zero.
    float step = 0.0f;
    if (maxPosition_ != minPosition_)
        step = static_cast<float>(roundHalfAway(
            kLastStep * static_cast<float>(position - minPosition_) / static_cast<float>(maxPosition_ - minPosition_)));
    step = std::max(0.0f, std::min(kLastStep, step));

    if (frameRangeFirst_ > frameRangeLast_) {
        const float t = step / kLastStep;
        const int n = static_cast<int>(frameCount_);
        const int o = static_cast<int>(static_cast<float>(n) * t);
        // With 130 frames, step 65 gives 65 and returns 64, while step 129 gives 130 and is held
        // to the last frame, 129. A strip without frames returns -1, which draw skips.
        if (o >= n)
            return n - 1;
        return o >= 2 ? o - 1 : o;
    }
    Controller::FloatParam* param = getController();
    const value_range<float> range = valueRange();
    // A parameter with a single value would divide by zero below, so it shows the first frame.
    if (range.min == range.max)
        return static_cast<int>(frameRangeFirst_);
    const float first = static_cast<float>(frameRangeFirst_);
    const float last = static_cast<float>(frameRangeLast_);
    // For frames 3 to 7 and a parameter from 0 to 1, a value of 0.6 gives 3 + 4 * 0.6 = 5.4 and so
    // frame 5.
    return roundHalfAway(first + (last - first) * (param->Get() - range.min) / (range.max - range.min));
}

void PixmapKnob::draw(DrawContext& context)
{
    const int p = latchedPosition_.m_bValid ? latchedPosition_.m_val : static_cast<int>(getController()->Get());
    lastFrameIndex_ = frameIndexFor(p);
    const bool useDisabled = !isEnabled() && disabledStripSet_;
    const std::shared_ptr<Image>& image = useDisabled ? disabledStripImage_ : stripImage_;
    // The disabled strip is drawn at full strength; the normal strip follows the window's alpha.
    const std::uint8_t alpha = useDisabled ? 255 : getDrawAlpha();
    // frameCount_ belongs to the normal strip, so the disabled one is counted here. The index
    // still comes from the normal strip's count, and one beyond the disabled strip's end draws no
    // frame.
    const unsigned frames = useDisabled && image && frameHeight_ > 0
        ? static_cast<unsigned>(image->getHeight() / frameHeight_)
        : frameCount_;
    // The sign is tested before the cast, because -1 as unsigned would be a huge index.
    if (image && lastFrameIndex_ >= 0 && static_cast<unsigned>(lastFrameIndex_) < frames) {
        // Frame 5 of height 40 covers rows 200 to 239; the rectangle's bounds are inclusive.
        const int top = frameHeight_ * lastFrameIndex_;
        context.drawImagePart(
            *image, Rect(0, image->getWidth() - 1, top, top + frameHeight_ - 1), Point(xPadding_, 0), alpha);
    }
    // Calls Window directly and so passes over any drawing Knob would do.
    Window::draw(context);
}

// ---- texts --------------------------------------------------------------------------------------------

void PixmapKnob::resized()
{
    // Property handlers call this too, so it has to cope with texts that do not exist.
    if (!readout_ || !label_ || !units_)
        return;
    const int w = getWidth();
    const int y = labelYOffset_ + frameHeight_;
    const int gap = readoutGap_.m_bValid ? readoutGap_.m_val : 0;
    const int wL = label_->getWidth();
    const int wR = readout_->getWidth();
    const int wU = units_->getWidth();
    label_->setRect((w - wL) / 2, y, wL, label_->getHeight());
    // The readout moves left to make room for the units. In a window 60 wide, a readout of 20,
    // units of 10 and a gap of 2 put the readout at 20 - 5 - 2 = 13 and the units at 35.
    const int readoutX = (w - wR) / 2 - wU / 2 - gap;
    readout_->setRect(readoutX, y, wR, readout_->getHeight());
    // The units follow the readout on its right, so the two read as one text.
    units_->setRect(readoutX + wR + gap, y, wU, units_->getHeight());
}

void PixmapKnob::layoutLoaded() { resized(); }

void PixmapKnob::applyTextColour(const String& propertyName)
{
    const checked_value<unsigned> colour = GetValue<unsigned>(propertyName);
    if (!colour.m_bValid)
        return;
    for (Text* text : {label_, readout_, units_}) {
        if (!text)
            continue;
        text->SetValue<unsigned>(kColorProperty, colour.m_val);
        // The top byte of the colour is its alpha and becomes the text's own alpha: 0x80FFFFFF
        // gives 128.
        text->setLocalAlpha(static_cast<std::uint8_t>(colour.m_val >> 24));
    }
}

void PixmapKnob::enabledChanged(bool enabled)
{
    Knob::enabledChanged(enabled);
    applyTextColour(enabled ? kTextColourProperty : kTextColourDisabledProperty);
}

void PixmapKnob::shown() { showLabelMode(); }

void PixmapKnob::hidden()
{
    setLabelVisible(false);
    setReadoutVisible(false);
}

bool PixmapKnob::holdsCapture() const
{
    const Frame* frame = getFrame();
    return frame && frame->getCaptureWindow() == this;
}

void PixmapKnob::showReadoutMode()
{
    // A late hover tick, or a call after another window has taken the mouse, must not bring the
    // readout up.
    if (!holdsCapture())
        return;
    setLabelVisible(false);
    setReadoutVisible(showReadout_);
    if (units_)
        units_->show();
    setCursor(Cursor(Cursor::Type::ResizeUpDown));
    readoutModeSignal_.emit(true);
    readoutShown_ = true;
}

void PixmapKnob::showLabelMode()
{
    // The timers can call this after the knob was hidden, and the label that hidden() put away has
    // to stay away.
    if (isVisible())
        setLabelVisible(true);
    setReadoutVisible(false);
    if (units_)
        units_->hide();
    setCursor(Cursor(Cursor::Type::Arrow));
    readoutModeSignal_.emit(false);
    readoutShown_ = false;
}

// ---- hover and timers ---------------------------------------------------------------------------------

std::unique_ptr<SimpleTimer> PixmapKnob::startTimer(int periodMs, void (PixmapKnob::*tick)())
{
    // Callers store the matching start time before they call this, because the first tick may come
    // at once and reads it. The tick runs under the canvas's UI token if there is a canvas.
    Canvas* canvas = getCanvas();
    return std::make_unique<SimpleTimer>([this, tick] { (this->*tick)(); }, periodMs, SimpleTimer::LockMode::Wait,
        canvas ? canvas->getUICodeToken() : nullptr);
}

void PixmapKnob::mouseEnter()
{
    Frame* frame = getFrame();
    // While a window holds the capture, such as another knob in mid-drag, entering this one does
    // nothing.
    if (frame == nullptr || frame->getCaptureWindow() != nullptr)
        return;
    // Taken on hover, before any press, because showReadoutMode refuses to switch without it.
    frame->setCaptureWindow(this);
    // Entering again while already hovering does not restart the delay.
    if (!hovering_) {
        setCursor(Cursor(Cursor::Type::ResizeUpDown));
        enterTime_ = checked_value<std::uint32_t>(now());
        hoverTimer_ = startTimer(kHoverPeriodMs, &PixmapKnob::onHoverTimer);
    }
    hovering_ = true;
}

void PixmapKnob::onHoverTimer()
{
    if (elapsedSince(enterTime_) < kHoverDelayMs)
        return;
    // Deleting the timer inside its own tick is safe: the tick keeps what it runs alive.
    hoverTimer_.reset();
    // The mouse may have left during the delay, in which case the label stays.
    if (hovering_)
        showReadoutMode();
}

void PixmapKnob::mouseLeave()
{
    Frame* frame = getFrame();
    if (frame == nullptr)
        return;
    // With the capture elsewhere, the mouse belongs to that window and this leave is ignored.
    if (frame->getCaptureWindow() != nullptr && frame->getCaptureWindow() != this)
        return;
    // Cleared before the drag test, so that after a drag that ends outside the knob the release
    // timer finds no hover and can bring the label back.
    hovering_ = false;
    if (dragActive_)
        return;
    setCursor(Cursor(Cursor::Type::Arrow));
    if (frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    leaveTime_ = checked_value<std::uint32_t>(now());
    leaveTimer_ = startTimer(kLeavePeriodMs, &PixmapKnob::onLeaveTimer);
}

void PixmapKnob::onLeaveTimer()
{
    // Returning early leaves the timer running, so the test is repeated on the next tick. Coming
    // back onto the knob within the delay therefore keeps the readout up without a flicker.
    if (elapsedSince(leaveTime_) < kLeaveDelayMs || dragActive_ || hovering_)
        return;
    showLabelMode();
    leaveTimer_.reset();
}

void PixmapKnob::onReleaseTimer()
{
    // The same test as for leaving, but with a full second's delay, so the final value stays
    // readable after the button is let go. If the mouse then leaves, the leave timer can bring the
    // label back sooner.
    if (elapsedSince(releaseTime_) < kReleaseDelayMs || dragActive_ || hovering_)
        return;
    showLabelMode();
    releaseTimer_.reset();
}

// ---- mouse --------------------------------------------------------------------------------------------

bool PixmapKnob::mouseDown(Point position, std::uint32_t flags)
{
    showReadoutMode();
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    Controller::FloatParam* param = getController();
    // Serves both as the value to remember and as the test for whether the click changed anything.
    const float before = param->Get();
    if (Keyboard::isShiftDown()) {
        // Swaps the current and the remembered value: at 0.7 with 0.2 remembered, the click sets
        // 0.2 and remembers 0.7, so a second one goes back. With nothing remembered yet, the click
        // just stores the current value.
        if (savedValue_.m_bValid)
            setValue(savedValue_.m_val);
        savedValue_ = checked_value<float>(before);
        if (param->Get() != before)
            userPositionChangedSignal_.emit(position_);
        return true;
    }
    if (Keyboard::isAltDown()) {
        // The owner decides what the click means, so neither the value nor the remembered one is
        // touched here.
        if (optionClickAsSignal_) {
            optionClickedSignal_.emit();
            return true;
        }
        // Remembered before the reset, so that a Shift-click can undo it.
        savedValue_ = checked_value<float>(before);
        setValue(defaultValue());
        defaultRestoredSignal_.emit();
        if (param->Get() != before)
            userPositionChangedSignal_.emit(position_);
        return true;
    }
    // An ordinary press remembers its starting value, so a Shift-click after the drag returns to
    // it.
    savedValue_ = checked_value<float>(before);
    return Knob::mouseDown(position, flags);
}

bool PixmapKnob::mouseMove(Point position, std::uint32_t flags)
{
    if (!holdsCapture())
        return false;
    // The move still counts as handled, because the capture is held here even when nothing is
    // being dragged.
    if ((flags & Frame::RightButtonFlag) != 0 || !isDragging())
        return true;
    if (!readoutShown_)
        showReadoutMode();
    // Upward movement is positive, as y grows downward. With 130 positions and a sensitivity of
    // 0.4, a move of 10 pixels gives 10 * 0.01 * 130 * 0.4 = 5.2 positions.
    float delta = static_cast<float>(lastMousePoint_.y - position.y) * kDragFractionPerPixel
        * static_cast<float>(positionCount()) * sensitivity_;
    if (Keyboard::isPrimaryModifierDown())
        delta *= kFineDragFactor;
    if (invertDrag_)
        delta = -delta;
    stepPositionFrom(dragPosition_.m_val, delta);
    // The next move is measured from this point and from the position the step actually reached,
    // not from where the drag began.
    lastMousePoint_ = position;
    dragging_ = true;
    dragPosition_ = checked_value<int>(position_);
    return true;
}

bool PixmapKnob::mouseUp(Point, std::uint32_t)
{
    releaseTime_ = checked_value<std::uint32_t>(now());
    releaseTimer_ = startTimer(kReleasePeriodMs, &PixmapKnob::onReleaseTimer);
    // The timer's first tick runs at once; it may already have brought the label back.
    if (Frame* frame = getFrame(); frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    // Shift and Option presses return before Knob::mouseDown, so a release may come without a grab
    // to undo.
    if (isParamGrabbed())
        ungrabParam();
    endDrag();
    return true;
}

bool PixmapKnob::mouseDoubleClick(Point position, std::uint32_t flags)
{
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    if (doubleClickAsSignal_) {
        doubleClickedSignal_.emit();
        return true;
    }
    // The strip of texts below the picture opens the inline editor; a double click on the picture
    // itself goes to Knob.
    if (position.x >= 0 && position.x <= getWidth() - 1 && position.y >= frameHeight_
        && position.y <= getHeight() - 1) {
        if (label_)
            label_->hide();
        // The knob may be destroyed while the value is being edited. The weak pointer is a local,
        // so it can still be asked afterwards, and no member may be touched once it has expired.
        std::weak_ptr<bool> alive = aliveToken_;
        editValueInline();
        if (alive.expired())
            return true;
        showReadoutMode();
        return true;
    }
    return Knob::mouseDoubleClick(position, flags);
}

bool PixmapKnob::rightMouseDown(Point, std::uint32_t)
{
    rightClickSignal_.emit();
    return false;
}

bool PixmapKnob::mouseWheel(Point, int delta, std::uint32_t flags)
{
    // One notch with 200 positions, a wheel factor of 1 and a sensitivity of 0.4 gives 200 * 0.025
    // * 0.4 = 2 positions. A wheel that reports parts of a notch moves in proportion.
    float step = static_cast<float>(positionCount()) * kWheelFraction * wheelFactor_ * static_cast<float>(delta)
        / static_cast<float>(kWheelNotch) * sensitivity_;
    // Shift enlarges the step and Command shrinks it by the same factor, so holding both cancels
    // out.
    if ((flags & Frame::ShiftFlag) != 0)
        step *= coarseFactor_;
    if ((flags & Frame::CommandFlag) != 0)
        step /= coarseFactor_;
    stepPosition(step);
    return true;
}

bool PixmapKnob::keyDown(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    // The owner gets the key, repeats included, and Knob does not see it. The key counts as
    // handled whatever the listener does with it.
    if (keysAsSignal_) {
        keyPressedSignal_.emit(key);
        return true;
    }
    return Knob::keyDown(key, flags, repeat);
}

} // namespace UI
