#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Window.h"
#include "ui/widgets/controls/ParamView.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace UI {

class DIBits;

/// A number that is its own control: it shows one float parameter as text and changes it by dragging over
/// it, the wheel, the step keys, a typed value in the inline editor, Shift-clicks that swap between the
/// current and the previous value, Option-click for the default, and copy and paste. Drags and runs of
/// held keys are gestures; every other change is a one-shot set. List rows and tool panels use it where a
/// knob would not fit. UI thread only, inside the UI code token.
class ScrubText : public Window, public ParamView<float> {
public:
    static inline const String kWheelMultiplierProperty{"Wheel Delta Multiplier"};
    static inline const String kInlineEditDecimalsProperty{"Inline Edit Decimal Precision"};
    static inline const String kClipboardTypeName{"Halvorn_Audio_ScrubTextValue"};
    /// "HvAT", first character in the most significant byte.
    static constexpr std::uint32_t kClipboardCode = 0x48764154u;

    enum MenuAction : unsigned { Copy = 0, Paste = 1 };
    struct MenuItem {
        String text;
        MenuAction action;
    };

    ScrubText(Frame* frame, Window* parent, String name, Controller::FloatParam* controller);
    ~ScrubText() override;

    Signal<>& valueEditedSignal() { return valueEdited_; }
    Signal<>& pressedSignal() { return pressed_; }
    Signal<>& dragEndedSignal() { return dragEnded_; }
    Signal<>& dragStartedSignal() { return dragStarted_; }
    Signal<>& wheelChangedSignal() { return wheelChanged_; }
    Signal<>& keyEditEndedSignal() { return keyEditEnded_; }
    Signal<>& gotFocusSignal() { return gotFocus_; }

    // ---- settings owners change after construction ----------------------------------------------
    bool takeFocusOnClick = true;
    bool wheelEnabled = true;
    checked_value<float> keyStep;
    float defaultKeyStep = 1.0f;
    /// 0 left, 1 centred, 2 right.
    int alignment = 0;
    /// Logarithmic scrubbing for drags, wheel and keys, with decimals that follow the magnitude.
    bool logScale = false;
    /// Logarithmic scrubbing for drags only.
    bool logDrag = false;
    bool autoDecimals = false;
    /// Values below 1 read as their reciprocal in parentheses.
    bool reciprocalBelowOne = false;
    /// The span units over which the logarithmic range is laid out; first above last means 0 to 100.
    std::pair<float, float> logSpan{1.0f, 0.0f};
    int maxDecimals = 2;
    /// The focus box's width in place of the text's.
    checked_value<int> fixedWidth;
    bool underline = false;
    bool hideTextWhenDisabled = false;
    bool preRendered = false;
    unsigned fontId = 0;

    const String& getText() const { return text_; }
    int getDecimals() const { return decimals_; }
    float getDragStep() const { return dragStep_; }
    checked_value<float> getGestureStartValue() const { return gestureStartValue_; }
    std::uint32_t getClipboardType() const { return clipboardType_; }

    /// Fixes the decimals, until the next range change.
    void setDecimals(int count);
    /// The undo description of the last edit, when the window has an "UndoPrefix".
    void commitEdit();
    void preRenderText();
    /// The right button's items: Copy, and Paste while the clipboard holds a usable value. Each is
    /// answered by `onContextMenuItem`; a right click shows them in the frame's context menu.
    std::vector<MenuItem> contextMenuItems() const;
    void onContextMenuItem(unsigned action);

    // ---- virtual interface ----------------------------------------------------------------------
    virtual void updateText();
    virtual void beginInlineEdit();
    virtual float combineDragDelta(float horizontal, float vertical) { return horizontal + vertical; }
    /// Adds to the value and clamps; true when the value changed.
    virtual bool addDelta(float delta);
    virtual void commitTypedText(const String& typed);
    virtual void resetToDefault();
    /// Decimals and drag step from the parameter's range.
    virtual void applyRange();
    virtual void refresh();

    /// A value change of `delta` span units turned into value units on the logarithmic layout of the
    /// range; ranges reaching 0 or below are shifted to start at 1 first.
    static float mapLogDelta(float min, float max, std::pair<float, float> span, float delta, float value);

    // ---- parameter view and window --------------------------------------------------------------
    void controllerChanged() override { applyRange(); }
    void valueChanged(float value) override;
    void draw(DrawContext& context) override;
    Rect getFocusRect() override;
    String getBoundParameterName() override { return getName(); }
    void enabledChanged(bool enabled) override;
    void focusGained() override;
    void focusLost() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t flags) override;

private:
    void init();
    void refreshInlineEditPrecision();
    /// Set alone inside a gesture, else a whole grab, set and ungrab.
    void setSafely(float value);
    float currentValue() { return getController()->Get(); }
    int textWidth(float scale) const;
    int textOffset(int width) const;
    float frameScale() const;

    Signal<> valueEdited_;
    Signal<> pressed_;
    Signal<> dragEnded_;
    Signal<> dragStarted_;
    Signal<> wheelChanged_;
    Signal<> keyEditEnded_;
    Signal<> gotFocus_;
    bool keyGestureOpen_ = false;
    checked_value<float> gestureStartValue_;
    String text_;
    checked_value<Point> lastMousePoint_;
    float dragStep_ = 0.1f;
    int decimals_ = 1;
    bool decimalsFixed_ = false;
    std::uint32_t clipboardType_ = 0;
    std::shared_ptr<DIBits> preRenderedBitmap_;
    checked_value<unsigned> inlineEditPrecision_{0u};
    // Lets a caller notice that the window went while a modal editor ran.
    std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);
};

} // namespace UI
