#include "ui/widgets/Button.h"

#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"

#include <memory>

namespace UI {

namespace {
const String kButtonStyleClass("Button");
const String kCommandIDProperty("CommandID");
const String kExecuteOnEnterProperty("Execute on Enter/Return Keypress");
constexpr std::uint8_t kEnabledAlpha = 255;
} // namespace

Button::Button(Frame* frame, Window* parent, String name, Mode mode)
    : Window(frame, parent, std::move(name))
    , mode_(mode)
{
    AddStyleClass(kButtonStyleClass);
    // First in line, so the command runs before anything connected later hears of the click.
    clicked_.connect(this, &Button::executeCommand);
    AddStyledProperty<String>(kCommandIDProperty, PropertyType::kCommandID, String());
    // The style sheet's value is the property's default only: Return starts counting once the property
    // changes.
    AddStyledProperty<bool>(kExecuteOnEnterProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kExecuteOnEnterProperty)).connect(this, &Button::executeOnEnterChanged);
}

void Button::executeOnEnterChanged()
{
    const checked_value<bool> execute = GetValue<bool>(kExecuteOnEnterProperty);
    if (execute.m_bValid)
        executeOnEnter_ = execute.m_val;
}

// ---- state -----------------------------------------------------------------------------------------

void Button::changePressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    pressedChanged();
    invalidate();
}

void Button::setPressed(bool pressed) { changePressed(pressed); }

void Button::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    invalidate();
}

bool Button::holdsCapture() const { return getFrame() && getFrame()->getCaptureWindow() == this; }

void Button::capture()
{
    if (getFrame())
        getFrame()->setCaptureWindow(this);
}

void Button::releaseCapture()
{
    if (getFrame())
        getFrame()->clearCaptureWindow();
}

bool Button::hitTest(const Point& point)
{
    const Rect area = hitRect_.isEmpty() ? Rect(0, getWidth() - 1, 0, getHeight() - 1) : hitRect_;
    return area.contains(point);
}

void Button::click()
{
    const Point centre(getRect().width() / 2, getRect().height() / 2);
    const std::weak_ptr<void> alive = TrackingToken();
    mouseDown(centre, 0);
    if (!alive.expired())
        mouseUp(centre, 0);
}

void Button::executeCommand()
{
    const checked_value<String> command = GetValue<String>(kCommandIDProperty);
    if (command.m_bValid && !command.m_val.IsEmpty())
        invokeCommand(command.m_val, this);
}

// ---- mouse -----------------------------------------------------------------------------------------

bool Button::mouseDown(Point position, std::uint32_t flags)
{
    if (holdsCapture())
        return true;
    if (!hitTest(position))
        return false;
    if (focusOnClick_)
        setFocus();
    if (Keyboard::isAltDown()) {
        altClicked_.emit();
        return true;
    }
    switch (mode_) {
    case Mode::Sticky:
        if (pressed_)
            return true;
        [[fallthrough]];
    case Mode::Default:
        capture();
        changePressed(true);
        break;
    case Mode::EmitOnMousePress:
        clicked_.emit();
        return true;
    case Mode::ToggleOnMousePress:
        changePressed(!pressed_);
        clicked_.emit();
        return true;
    case Mode::ToggleOnMouseRelease:
        pressedAtPress_ = pressed_;
        capture();
        break;
    default:
        return false;
    }
    if (pressSignalsEnabled_)
        pressStarted_.emit();
    return true;
}

bool Button::mouseUp(Point position, std::uint32_t flags)
{
    if (!holdsCapture())
        return false;
    releaseCapture();
    rightPressed_ = false;
    const std::weak_ptr<void> alive = TrackingToken();
    if (pressSignalsEnabled_) {
        pressEnded_.emit();
        if (alive.expired())
            return true;
    }
    const bool inside = hitTest(position);
    switch (mode_) {
    case Mode::Default:
        changePressed(false);
        break;
    case Mode::Sticky:
    case Mode::EmitOnMousePress:
        break;
    case Mode::ToggleOnMouseRelease:
        // Inside, the press inverts the state it started from; outside, it takes nothing back but that state.
        changePressed(inside ? !pressedAtPress_ : pressedAtPress_);
        break;
    default:
        return false;
    }
    if (inside)
        clicked_.emit();
    return true;
}

bool Button::mouseDoubleClick(Point position, std::uint32_t flags)
{
    if (!doubleClickEnabled_) {
        // Treated as one more press, but left for the windows beneath as well.
        mouseDown(position, flags);
        return false;
    }
    if (holdsCapture())
        return true;
    if (!hitTest(position))
        return false;
    if (focusOnClick_)
        setFocus();
    pressedAtPress_ = pressed_;
    capture();
    changePressed(true);
    doubleClicked_.emit();
    return true;
}

bool Button::rightMouseDown(Point position, std::uint32_t flags)
{
    if (holdsCapture())
        return true;
    if (!rightClickEnabled_ || !hitTest(position))
        return false;
    capture();
    rightPressed_ = true;
    if (focusOnClick_)
        setFocus();
    invalidate();
    return true;
}

bool Button::rightMouseUp(Point position, std::uint32_t flags)
{
    if (!rightClickEnabled_ || !holdsCapture())
        return false;
    releaseCapture();
    rightPressed_ = false;
    invalidate();
    changePressed(false);
    if (hitTest(position))
        secondaryClicked_.emit();
    return true;
}

bool Button::mouseMove(Point position, std::uint32_t flags)
{
    if (!holdsCapture())
        return false;
    switch (mode_) {
    case Mode::Default:
    case Mode::Sticky:
        changePressed(hitTest(position));
        return true;
    case Mode::ToggleOnMouseRelease:
        // The release alone decides; the state shown stays that of the press.
        return true;
    default:
        return false;
    }
}

// ---- keys and focus -------------------------------------------------------------------------------

bool Button::keyDown(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    if (key != kEnterKey && !(key == kReturnKey && executeOnEnter_))
        return false;
    switch (mode_) {
    case Mode::Default:
    case Mode::EmitOnMousePress:
        setHighlighted(true);
        if (flags & Frame::ShiftFlag)
            secondaryClicked_.emit();
        else
            clicked_.emit();
        return true;
    case Mode::Sticky:
        if (pressed_)
            return true;
        changePressed(true);
        setHighlighted(true);
        clicked_.emit();
        return true;
    case Mode::ToggleOnMousePress:
    case Mode::ToggleOnMouseRelease:
        changePressed(!pressed_);
        setHighlighted(pressed_);
        clicked_.emit();
        return true;
    default:
        return false;
    }
}

bool Button::keyUp(std::uint32_t key, std::uint32_t flags)
{
    setHighlighted(false);
    return true;
}

void Button::enabledChanged(bool enabled)
{
    if (enabled) {
        setAlpha(kEnabledAlpha);
        return;
    }
    setHighlighted(false);
    setAlpha(getDisabledAlpha());
}

void Button::focusGained() { focusGained_.emit(); }

void Button::focusLost()
{
    const std::weak_ptr<void> alive = TrackingToken();
    focusLost_.emit();
    if (!alive.expired())
        setHighlighted(false);
}

} // namespace UI
