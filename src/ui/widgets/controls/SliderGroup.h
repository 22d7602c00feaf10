#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "controller/SliderScale.h"
#include "controller/ValueRange.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Window.h"
#include "ui/widgets/controls/ParamView.h"

#include <vector>

namespace Controller {
class EnumParam;
}

namespace UI {

class Slider;
class Text;

/// The window and parameter binding every slider group shares; skins supply the label text and the slider.
/// Main thread only, inside the UI code token.
class SliderGroupBase : public Window, public ParamView<float> {
public:
    SliderGroupBase(Frame* frame, Window* parent, String name, Controller::FloatParam* controller);
    ~SliderGroupBase() override;

    virtual String getLabelText() = 0;
    virtual Slider* getSlider() = 0;
    /// A change outside any gesture; skins may route it elsewhere.
    virtual void setParamValue(float value) { ParamView<float>::setParamValue(value); }
    bool hasAccessibleChildren() override { return false; }
};

/// The editor's linear parameter control: a slider with a label, an optional second label line, a units
/// text and the slider's readout, bound to one float parameter. It maps slider positions to values through
/// the scale type and back, turns presses, drags, fine drags, key steps, wheel steps, typed readout texts
/// and pastes into parameter changes inside gestures, formats the readout and describes each completed
/// edit for the undo history. It makes no children: a skin creates the label, units and slider, hands the
/// texts over with `adoptLabel` and friends, and calls `connectChildren`. Main thread only, inside the UI
/// code token.
class SliderGroup : public SliderGroupBase {
public:
    static inline const String kLabelFontProperty{"Label Font"};
    static inline const String kLabelXOffsetProperty{"Label X Offset"};
    static inline const String kLabelYOffsetProperty{"Label Y Offset"};
    static inline const String kReadoutXOffsetProperty{"Readout X Offset"};
    static inline const String kReadoutYOffsetProperty{"Readout Y Offset"};
    static inline const String kUnitLabelXOffsetProperty{"Unit Label X Offset"};
    static inline const String kUnitLabelYOffsetProperty{"Unit Label Y Offset"};
    static inline const String kOrientationProperty{"Orientation"};
    static inline const String kScaleTypeProperty{"Scale Type"};
    static inline const String kInverseRatioPercentProperty{"Inverse Ratio Percent"};
    static inline const String kInlineEditDecimalsProperty{"Inline Edit Decimal Precision"};
    static inline const String kFixedKeyAdjustDeltaProperty{"Fixed Key Adjust Delta"};
    static inline const String kSnapToIntegerProperty{"Snap To Integer"};
    static inline const String kReadoutEnumControllerProperty{"Readout Enum Controller"};
    static inline const String kClipboardTypeName{"Halvorn_Audio_SliderValue"};
    /// "HvAS", first character in the most significant byte.
    static constexpr std::uint32_t kClipboardCode = 0x48764153u;
    static constexpr std::uint8_t kDisabledTextAlpha = 90;

    enum MenuAction : unsigned { Copy = 0, Paste = 1, Edit = 2 };
    struct MenuItem {
        String text;
        MenuAction action;
    };

    SliderGroup(Frame* frame, Window* parent, String name, String styleClass, Orientation orientation,
        Controller::FloatParam* controller);
    ~SliderGroup() override;

    Signal<>& valueChangedSignal() { return valueChanged_; }
    Signal<>& focusGainedSignal() { return focusGained_; }
    Signal<>& focusLostSignal() { return focusLost_; }
    Signal<>& editReadoutRequestedSignal() { return editReadoutRequested_; }
    Signal<>& interactionSignal() { return interaction_; }
    Signal<SliderGroup*>& resetSignal() { return reset_; }

    Slider* getSlider() override { return slider_; }
    Text* getLabelWindow() const { return label_; }
    Text* getUnitsText() const { return units_; }
    Text* getSecondLabel() const { return secondLabel_; }

    void setUnitsText(const String& text);
    Orientation getOrientation() const;
    void setOrientation(Orientation orientation);
    void setUnitLabelOffset(int x, int y);
    void setLabelOffset(int x, int y);
    void setReadoutPrecision(int decimals);
    int getReadoutPrecision() const { return readoutPrecision_; }
    void setReadoutMaxDecimals(int decimals);
    /// The value of position 0 (minus infinity, say) and the text shown and accepted for it.
    void setMinimumReadoutText(checked_value<float> value, const String& text);
    /// Position 0 reads "-Inf" while the parameter's minimum stands for minus infinity, and nothing else
    /// is special about it otherwise.
    void followMinusInfinityFloor();
    float getGestureStartValue() const { return gestureStartValue_; }
    /// The right button's items: Copy, Paste while the pasteboard holds a usable value, Edit.
    std::vector<MenuItem> contextMenuItems() const;

    // ---- virtual interface ----------------------------------------------------------------------
    virtual Window* getLabel();
    virtual float positionToValue(unsigned position);
    virtual unsigned valueToPosition(float value);
    virtual void setReadoutVisible(bool visible);
    virtual void onSliderPressStarted();
    virtual void onSliderPositionChanged(unsigned position);
    virtual void onSliderFineDrag(unsigned startPosition, int delta);
    virtual void onSliderPositionSetByUser(unsigned position) { }
    virtual void onSliderMouseReleased();
    virtual void onReadoutTextEntered(const String& text);
    virtual void onMenuAction(unsigned action);
    virtual void updateChildVisibility();
    virtual void commitEdit();
    virtual void refresh();
    virtual void updateSliderPosition();
    virtual void updateReadout();
    virtual void updateSliderMarker() { }
    virtual void scaleTypeChanged() { }
    virtual void resetToDefault();
    virtual void grabForGesture() { grabParam(); }
    virtual void ungrabForGesture() { ungrabParam(); }
    virtual void onKeyStep(bool up, const checked_value<unsigned>& steps, bool repeat);
    virtual void onKeyReleased();
    virtual void focusSlider();
    virtual value_range<float> getValueRange();
    virtual void connectChildren();
    virtual void setValueFromUser(float value);

    // ---- parameter view and window --------------------------------------------------------------
    void valueChanged(float value) override;
    Window* getFocusProxy() override;
    String getTypeName() override { return String("SliderGroup"); }
    String getBoundParameterName() override { return String(); }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    void colorChanged() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    void metricChanged(unsigned index, int value) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;

protected:
    /// The texts beside the slider belong to the group, which deletes them; their parent windows must not.
    void adoptLabel(Text* text) { adopt(label_, text); }
    void adoptSecondLabel(Text* text) { adopt(secondLabel_, text); }
    void adoptUnits(Text* text) { adopt(units_, text); }
    /// The slider the skin made, as a child window of the group.
    void setSliderWindow(Slider* slider) { slider_ = slider; }
    int labelOffsetX_ = 0;
    int labelOffsetY_ = 0;
    int unitLabelOffsetX_ = 0;
    int unitLabelOffsetY_ = 0;

private:
    void init(Orientation orientation);
    void adopt(Text*& field, Text* text);
    bool isRatio() const;
    int decimals() const { return readoutPrecision_ > 0 ? readoutPrecision_ : 0; }
    float currentValue();
    float clampToRange(float value);
    void takeOverFixedSize();
    void setIntProperty(const String& name, int value);

    Signal<> valueChanged_;
    Signal<> focusGained_;
    Signal<> focusLost_;
    Signal<> editReadoutRequested_;
    Signal<> interaction_;
    Signal<SliderGroup*> reset_;
    // While set, the slider's own position changes do not reach the parameter: they echo it.
    bool sliderPositionBlocked_ = false;
    unsigned clipboardTypeId_ = 0;
    float gestureStartValue_ = 0.0f;
    checked_value<float> floorValue_;
    String floorText_;
    int readoutPrecision_ = 1;
    int readoutMaxDecimals_ = 2;
    bool keyGestureActive_ = false;
    bool snapToInteger_ = false;
    checked_value<unsigned> readoutEditDecimals_;
    Controller::EnumParam* readoutEnumController_ = nullptr;
    SliderScaleType scaleType_ = SliderScaleType::Linear;
    float inverseRatioPercent_ = 50.0f;
    Text* label_ = nullptr;
    Text* secondLabel_ = nullptr;
    Text* units_ = nullptr;
    Slider* slider_ = nullptr;
};

} // namespace UI
