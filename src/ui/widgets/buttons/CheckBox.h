#pragma once

#include "base/Signal.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/buttons/PulseOverlayTimer.h"
#include "ui/widgets/controls/ParamView.h"

#include <memory>

namespace UI {

class MultiText;

/// A box that shows and edits a bool parameter, with a text label beside it. A click on the box or the label
/// flips the parameter in one gesture; Option-click resets it to its default. The label is a window of its
/// own in the same parent, owned by the check box. Main thread only, inside the UI code token.
class CheckBox : public Button, public ParamView<bool>, public PulseOverlayTimerClient {
public:
    static inline const String kLabelProperty{"Label"};
    static constexpr int kDefaultLabelGap = 4;
    static constexpr std::uint8_t kDisabledDrawAlpha = 68;

    /// `keepOptionClick` true leaves Option-click on the box alone.
    CheckBox(Frame* frame, Window* parent, String name, const String& label, Controller::BoolParam* controller,
        bool keepOptionClick = false);
    ~CheckBox() override;

    bool isChecked() const;
    /// Writes only a different value; tells `checkedChangedSignal`, not the user signal.
    void setChecked(bool checked);
    void toggle();
    void resetToDefault();
    void setLabelGap(int gap);
    MultiText* getLabel() const { return label_.get(); }

    /// After the user changed the value.
    Signal<>& userChangedSignal();
    /// After any change the check box itself made.
    Signal<>& checkedChangedSignal();

    void draw(DrawContext& context) override;
    Rect getFocusRect() override;
    String getTypeName() override { return String("CheckBox"); }
    bool hasAccessibleChildren() override { return false; }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    void colorChanged() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    void scaleFactorChanged() override { relayout(); }
    void valueChanged(bool value) override { controllerValueChanged(); }
    void pulseOverlayChanged(unsigned phase, std::uint8_t alpha) override { pulse(static_cast<int>(phase), alpha); }

    /// Nothing gives a check box a pulse; a pulse would only redraw it.
    virtual void pulse(int state, std::uint8_t alpha) { invalidate(); }
    virtual void labelChanged();
    virtual void notifyUserChange();
    virtual void pulseStateChanged() { }
    virtual void relayout();
    virtual void controllerValueChanged();

private:
    void onLabelClicked();
    void recolourLabel();

    std::unique_ptr<Signal<>> userChanged_;
    std::unique_ptr<Signal<>> checkedChanged_;
    // Beside the check box in its parent; the check box deletes it.
    std::unique_ptr<MultiText> label_;
    int labelOffsetX_ = 0;
    int labelOffsetY_ = 0;
    int labelGap_ = kDefaultLabelGap;
};

} // namespace UI
