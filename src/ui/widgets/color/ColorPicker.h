#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Controller {
class FloatParamMemory;
}

namespace UI {

class Box;
class ButtonGroup;
class ColorPickerGradient1D;
class ColorPickerGradient2D;
class ComboBox;
class Edit;
class MultiText;
class RadioButton;
class RGBASliderGroup;
class SimplePushButton;
class Text;

namespace Native {
class HostWindowBase;
}

/// The toolkit's colour chooser for the design tools and the palette editor. One ARGB colour is shown and
/// edited through several views kept in step: an HSV field and strip, four channel sliders, hexadecimal
/// colour and alpha edits, three buttons that choose the strip's HSV channel, a swatch over a
/// checkerboard, a list of preset swatches and a choice between the field and the sliders.
///
/// The colour is held twice: as four channel parameters (0 to 255) and as an HSV triple. Each change to
/// one recomputes the other, so HSV shows only as precisely as 8-bit channels and the pixel grids allow;
/// the channels and the colour edit are exact. Main thread only, inside the UI code token.
class ColorPicker : public Window {
public:
    /// A preset swatch: the colour, and a word the picker does not use.
    struct Swatch {
        std::uint32_t color = 0;
        std::uint32_t spare = 0;
    };
    enum ControlMode : unsigned { Gradient = 0, Sliders = 1 };
    static constexpr int kWarningMinHeight = 326;

    /// Makes a picker in a hidden tool window of its own ("Choose Color"). Accept, Cancel and the close
    /// button only hide that window, so the caller can show the same picker again; the caller owns the
    /// window, which owns the picker. Both are null when no window can be made.
    static void open(
        Canvas* canvas, const std::vector<Swatch>& swatches, Native::HostWindowBase*& hostWindow, ColorPicker*& picker);

    ColorPicker(Frame* frame, Window* parent, String name, const std::vector<Swatch>& swatches);
    ~ColorPicker() override;

    Signal<>& acceptedSignal() { return accepted_; }
    Signal<>& rejectedSignal() { return rejected_; }
    /// The colour after every change.
    Signal<unsigned>& colorUpdatedSignal() { return colorUpdated_; }
    /// The colour after user actions and channel changes.
    Signal<unsigned>& colorChangedSignal() { return colorChanged_; }

    virtual unsigned getColor();
    virtual void setColor(unsigned argb) { applyColor(argb, false); }

    void applyColor(unsigned argb, bool user);
    void setHSVChannel(unsigned channel);
    unsigned getHSVChannel() const { return channel_; }
    const std::array<double, 3>& getHSV() const { return hsv_; }

    // The parts, for owners that style them and for tests.
    ColorPickerGradient1D* getStrip() const { return strip_; }
    ColorPickerGradient2D* getField() const { return field_; }
    RGBASliderGroup* getSliderGroup(unsigned channel) const { return sliderGroups_.at(channel); }
    Controller::FloatParamMemory& getChannelParam(unsigned channel) const { return *channelParams_.at(channel); }
    Box* getSwatch() const { return swatch_; }
    Edit* getColorEdit() const { return colorEdit_; }
    Edit* getAlphaEdit() const { return alphaEdit_; }
    RadioButton* getHSVButton(unsigned channel) const { return hsvButtons_.at(channel); }
    MultiText* getHSVWarning() const { return hsvWarning_; }
    ComboBox* getSwatchList() const { return swatchList_; }
    ComboBox* getControlModeBox() const { return controlMode_; }
    SimplePushButton* getAcceptButton() const { return acceptButton_; }
    SimplePushButton* getCancelButton() const { return cancelButton_; }

    void resized() override;

    // Handlers, public so that owners can drive the picker as its controls do.
    void onEditCommitted();
    void onSwatchSelected();
    void onControlModeChanged();

private:
    void refreshFromHSV(bool applyToChannels);
    void refreshEdits(unsigned colour);
    void placeMarkers();
    void onChannelChanged();
    void onStripChanged(double value, bool user);
    void onFieldChanged(double x, double y, bool user);
    void emitColour(bool user);
    /// The field's horizontal and vertical channels for the strip's channel.
    unsigned fieldXChannel() const;
    unsigned fieldYChannel() const;

    Signal<> accepted_;
    Signal<> rejected_;
    Signal<unsigned> colorUpdated_;
    Signal<unsigned> colorChanged_;
    ColorPickerGradient1D* strip_ = nullptr;
    ColorPickerGradient2D* field_ = nullptr;
    std::vector<RGBASliderGroup*> sliderGroups_;
    Box* swatch_ = nullptr;
    std::vector<Box*> checkers_;
    Edit* colorEdit_ = nullptr;
    Edit* alphaEdit_ = nullptr;
    Text* alphaLabel_ = nullptr;
    ButtonGroup* hsvGroup_ = nullptr;
    std::vector<RadioButton*> hsvButtons_;
    MultiText* hsvWarning_ = nullptr;
    ComboBox* swatchList_ = nullptr;
    ComboBox* controlMode_ = nullptr;
    SimplePushButton* acceptButton_ = nullptr;
    SimplePushButton* cancelButton_ = nullptr;
    unsigned channel_ = 0;
    bool writingChannels_ = false;
    std::array<double, 3> hsv_{0.0, 0.0, 0.0};
    // Declared after the slider groups' pointers but destroyed before the windows: the groups are
    // unbound from them in the destructor first.
    std::vector<std::shared_ptr<Controller::FloatParamMemory>> channelParams_;
    std::vector<unsigned> swatches_;
};

} // namespace UI
