#pragma once

#include "ui/widgets/controls/SliderGroup.h"

#include <utility>

namespace UI {

/// The toolkit's plain slider group: a plain slider filling the group, a label (split over two lines at
/// a line feed) and a unit label as text windows beside the group in its parent, and a fixed default size
/// per orientation. Bound to a parameter with a minus-infinity floor, position 0 reads "-Inf". Main
/// thread only, inside the UI code token.
class SimpleSliderGroup : public SliderGroup {
public:
    static inline const String kLabelProperty{"Label"};
    static constexpr Size kHorizontalSize{100, 21};
    static constexpr Size kVerticalSize{41, 100};

    SimpleSliderGroup(Frame* frame, Window* parent, String name, String labelText, Orientation orientation,
        Controller::FloatParam* controller);
    ~SimpleSliderGroup() override;

    /// A click on the label; the slider takes the keyboard focus as well.
    Signal<>& labelClickedSignal() { return labelClicked_; }
    /// The labels take the group's colour, as the layout kind's do.
    void setLabelsFollowColor(bool follow) { labelsFollowColor_ = follow; }
    /// Replaces the parameter's range while its maximum is at least its minimum.
    void setRangeOverride(std::pair<float, float> range) { rangeOverride_ = range; }

    String getLabelText() override;
    String getBoundParameterName() override { return getLabelText(); }
    value_range<float> getValueRange() override;
    void controllerChanged() override { updateMinimumReadout(); }
    virtual void updateMinimumReadout();

    void resized() override;
    void colorChanged() override;
    void reloadStyle() override;

private:
    void updateLabel();
    Text* makeText(const char* suffix, const String& text);

    Signal<> labelClicked_;
    std::pair<float, float> rangeOverride_{1.0f, 0.0f};
    bool labelsFollowColor_ = false;
};

} // namespace UI
