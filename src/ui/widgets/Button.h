#pragma once

#include "base/Signal.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"

namespace UI {

/// The base of every button-like widget. It draws nothing itself: it turns mouse and key input into a
/// pressed state, a key highlight and notification signals according to its mode, and runs the command
/// named by its "CommandID" property when clicked. Subclasses draw the states. Main thread only, inside
/// the UI code token.
class Button : public Window {
public:
    using Mode = ButtonMode;

    /// The Enter key as the toolkit reports it; Return (13) counts only with `setExecuteOnEnter`.
    static constexpr std::uint32_t kEnterKey = VirtualKey::Enter;
    static constexpr std::uint32_t kReturnKey = VirtualKey::Return;
    static constexpr std::uint8_t kDisabledAlpha = 135;

    Button(Frame* frame, Window* parent, String name, Mode mode);

    void draw(DrawContext& context) override = 0;

    /// Presses or releases from outside (groups, subclasses); runs `pressedChanged` on a change.
    void setPressed(bool pressed);
    bool isPressed() const { return pressed_; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    bool isRightPressed() const { return rightPressed_; }

    Mode getMode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }
    /// An empty rectangle (the default) makes the whole window hit.
    void setHitRect(const Rect& rect) { hitRect_ = rect; }
    const Rect& getHitRect() const { return hitRect_; }
    void setRightClickEnabled(bool enabled) { rightClickEnabled_ = enabled; }
    void setFocusOnClick(bool focus) { focusOnClick_ = focus; }
    bool getFocusOnClick() const { return focusOnClick_; }
    void setPressSignalsEnabled(bool enabled) { pressSignalsEnabled_ = enabled; }
    void setExecuteOnEnter(bool execute) { executeOnEnter_ = execute; }
    bool getExecuteOnEnter() const { return executeOnEnter_; }
    void setDoubleClickEnabled(bool enabled) { doubleClickEnabled_ = enabled; }

    Signal<>& clickedSignal() { return clicked_; }
    Signal<>& doubleClickedSignal() { return doubleClicked_; }
    /// A right-button release inside, or Shift with the Enter key.
    Signal<>& secondaryClickedSignal() { return secondaryClicked_; }
    /// A left press with Option held; nothing else happens then.
    Signal<>& altClickedSignal() { return altClicked_; }
    Signal<>& pressStartedSignal() { return pressStarted_; }
    Signal<>& pressEndedSignal() { return pressEnded_; }
    Signal<>& focusGainedSignal() { return focusGained_; }
    Signal<>& focusLostSignal() { return focusLost_; }

    // ---- window overrides ----------------------------------------------------------------------
    String getTypeName() override { return String("Button"); }
    String getBoundParameterName() override { return String(); }
    bool hasAccessibleChildren() override { return false; }
    void enabledChanged(bool enabled) override;
    void focusGained() override;
    void focusLost() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool rightMouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t flags) override;
    bool keyChar(std::uint32_t character, std::uint32_t flags, bool repeat) override { return false; }

    // ---- button operations -----------------------------------------------------------------------
    /// A press and release at the centre, as an accessibility client's press action.
    virtual void click();
    virtual std::uint8_t getDisabledAlpha() { return kDisabledAlpha; }
    /// Runs after every change of the pressed state.
    virtual void pressedChanged() { }
    /// The point is in the button's own coordinates.
    virtual bool hitTest(const Point& point);
    /// Invokes the "CommandID" command, with this button as the argument.
    virtual void executeCommand();

private:
    bool holdsCapture() const;
    void capture();
    void releaseCapture();
    /// Stores a pressed state; runs the hook and invalidates only on a change.
    void changePressed(bool pressed);
    void executeOnEnterChanged();

    Signal<> clicked_;
    Signal<> doubleClicked_;
    Signal<> secondaryClicked_;
    Signal<> altClicked_;
    Signal<> pressStarted_;
    Signal<> pressEnded_;
    Signal<> focusGained_;
    Signal<> focusLost_;
    bool pressed_ = false;
    bool highlighted_ = false;
    bool rightPressed_ = false;
    Mode mode_ = Mode::Default;
    Rect hitRect_;
    bool rightClickEnabled_ = false;
    bool focusOnClick_ = true;
    bool pressSignalsEnabled_ = false;
    bool executeOnEnter_ = false;
    bool doubleClickEnabled_ = false;
    // A toggle-on-release press decides on the state it started from, whatever moves happen meanwhile.
    bool pressedAtPress_ = false;
};

} // namespace UI
