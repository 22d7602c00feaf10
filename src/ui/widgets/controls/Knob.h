#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/SliderScale.h"
#include "controller/ValueRange.h"
#include "ui/core/Window.h"
#include "ui/widgets/controls/ParamView.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class Text;

/// The rotary control: shows one float parameter as a pointer on a circle with a readout, a label and a
/// units text, and changes it by vertical drags, the wheel, the step keys, a typed value, copy and paste,
/// and resets to the default. It works on integer positions that its scale type maps onto the parameter's
/// values; the parameter's echo moves the position, so outside changes and its own look the same.
/// The skinned knobs derive from it and replace the drawing and parts of the input. UI thread only.
class Knob : public Window, public ParamView<float> {
public:
    static inline const String kScaleTypeProperty{"Scale Type"};
    static inline const String kLeadingPlusProperty{"Leading Plus In Readout"};
    static inline const String kClipboardTypeName{"Halvorn_Audio_KnobValue"};
    /// "HvAK", first character in the most significant byte.
    static constexpr std::uint32_t kClipboardCode = 0x4876414Bu;
    static constexpr int kMinPosition = 1;
    static constexpr int kMaxPosition = 20000;

    Knob(Frame* frame, Window* parent, String name, String label, int precision);
    ~Knob() override;

    Signal<int>& positionChangedSignal() { return positionChangedSignal_; }
    Signal<int>& userPositionChangedSignal() { return userPositionChangedSignal_; }
    Signal<>& resetSignal() { return resetSignal_; }
    Signal<>& defaultRestoredSignal() { return defaultRestoredSignal_; }
    Signal<>& rightClickSignal() { return rightClickSignal_; }
    Signal<>& dragStartedSignal() { return dragStartedSignal_; }
    Signal<>& dragEndedSignal() { return dragEndedSignal_; }

    virtual void setLabelText(const String& text);
    virtual void setPositionIfChanged(int position);
    virtual Rect getEditRect();
    virtual void refreshFromParam();
    virtual void setPosition(int position);
    virtual void setValue(float value);
    virtual float filterValue(float value) { return value; }
    virtual void updateReadout();
    virtual void editValueInline();
    /// 0 copy, 1 paste, 2 edit.
    virtual void handleMenuCommand(int command);
    virtual String formatClipboardValue(float value);
    virtual checked_value<float> parseValue(const String& text);
    virtual void commitEdit();
    virtual bool isDragging() const { return dragging_; }

    void valueChanged(float value) override;

    void draw(DrawContext& context) override;
    bool isValueControl() const { return true; }
    String getTypeName() override { return String("Knob"); }
    bool hasAccessibleChildren() override { return false; }
    void enabledChanged(bool enabled) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool rightMouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t flags) override;
    void focusLost() override;

    void updateFromValue();
    float angleForPosition(int position) const;
    float angleForValue(float value);
    void stepPosition(float delta);
    void stepPositionFrom(int base, float delta);
    void setReadoutText(const String& text);
    void setLabelVisible(bool visible);
    void setReadoutVisible(bool visible);

    int getPosition() const { return position_; }
    int getMinPosition() const { return minPosition_; }
    int getMaxPosition() const { return maxPosition_; }
    SliderScaleType getScaleType() const { return scaleType_; }
    Text* getReadout() const { return readout_; }
    Text* getLabel() const { return label_; }
    Text* getUnits() const { return units_; }
    bool isKeyGestureActive() const { return keyGestureActive_; }

    /// The value range the mappings use: the override when set, else the parameter's.
    value_range<float> valueRange();
    /// The value a reset restores: the override when set, else the parameter's default.
    float defaultValue();
    /// Position and value through the scale type. The ratio-linear and square-root tapers have no knob
    /// form of their own, so they map as the sliders do.
    float positionToValue(int position);
    int valueToPosition(float value);

protected:
    /// Positions in the range between the ends, 0 when the range is empty.
    int positionCount() const;
    int clampPosition(int position) const;
    /// The readout text of a value with the knob's precision.
    String formatValue(float value) const;
    /// Forgets the drag once the mouse is released, tells the listeners, and commits the edit when the
    /// drag moved the knob.
    void endDrag();
    /// Ends a key gesture (focus moved away or a key went up).
    void endKeyGesture();
    /// Characters the inline editor refuses; `extraAccepted` lists further ones it takes.
    static std::vector<char> refusedCharacters(const char* extraAccepted);
    /// Runs the inline editor; sets `accepted` and returns the parsed text (unset when it did not parse,
    /// was refused, or came back as it went in).
    checked_value<float> runEditor(const std::vector<char>& refused, bool& accepted);
    /// Runs the inline editor and sets what it parsed, clamped to the range, then takes the focus back. The
    /// gesture starts from the value before when the text parsed, or already when the editor was confirmed
    /// at all with `startOnConfirm`.
    void editInline(const char* extraAccepted, bool startOnConfirm);
    void placeChildren();

    Signal<int> positionChangedSignal_;
    Signal<int> userPositionChangedSignal_;
    Signal<> resetSignal_;
    Signal<> defaultRestoredSignal_;
    Signal<> rightClickSignal_;
    Signal<> dragStartedSignal_;
    Signal<> dragEndedSignal_;

    String labelString_;
    int position_ = 0;
    int minPosition_ = kMinPosition;
    int maxPosition_ = kMaxPosition;
    float startAngle_ = 3.92699f;
    float endAngle_ = -0.785398f;
    float gestureStartValue_ = 0.0f;
    float scaleParameter_ = 50.0f;
    checked_value<value_range<float>> valueRangeOverride_;
    checked_value<float> defaultValueOverride_;
    String fixedReadoutText_;
    SliderScaleType scaleType_ = SliderScaleType::Linear;
    Point lastMousePoint_;
    bool dragging_ = false;
    checked_value<int> dragPosition_;
    int gestureStartPosition_ = 0;
    int keyStartPosition_ = 0;
    bool keyGestureActive_ = false;
    float wheelFactor_ = 1.0f;
    float coarseFactor_ = 10.0f;
    checked_value<float> fixedKeyDelta_;
    bool leadingPlus_ = false;
    Text* readout_ = nullptr;
    Text* label_ = nullptr;
    Text* units_ = nullptr;
    std::uint32_t pointerColor_ = 0xFFFFFFFFu;
    std::uint32_t ringColor_ = 0xFFFFFFFFu;
    std::uint32_t bodyColor_ = 0xFF212121u;
    int precision_ = 0;
    int editWidth_ = 50;
    checked_value<int> readoutGap_;
    std::uint32_t clipboardTypeId_ = kClipboardCode;
    bool directDragPositioning_ = false;
    // Expires with the knob: the inline editor's nested loop may delete it.
    std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);

private:
    void initDefaults();
    Text* makeChild(const char* suffix);
};

} // namespace UI
