#pragma once

#include "base/String.h"
#include "ui/core/Window.h"
#include "ui/widgets/controls/ParamView.h"

#include <cstdint>

namespace UI {

class PixmapKnob;

/// Shows a choice parameter as a film-strip knob that stops at one picture per value. A child film-strip
/// knob draws and takes all input on a private float of its own; this window translates between that float
/// and the choice's index both ways, ties the child's frames to a block of one frame per value around a
/// centre frame, shows the value's name in the child's readout and label, and answers the child's
/// Option-click, double click and keys itself. UI thread only.
class LCSnapKnob : public Window, public ParamView<unsigned int> {
public:
    static inline const String kImageProperty{"Snap Knob Image"};
    static inline const String kCenterFrameProperty{"Snap Knob Center Frame"};
    static inline const String kShowReadoutProperty{"Snap Knob Show Readout"};
    static inline const String kInvertMouseProperty{"Snap Knob Invert Mouse"};
    static inline const String kInvertParamsProperty{"Snap Knob Invert Params"};
    static inline const String kOverrideLabelProperty{"Snap Knob Override Label With Readout"};
    static inline const String kLabelProperty{"Snap Knob Label (in non-override mode)"};

    LCSnapKnob(Frame* frame, Window* parent, const String& name, String label);
    ~LCSnapKnob() override;

    PixmapKnob* getChildKnob() const { return childKnob_; }
    unsigned getCenterFrame() const { return centerFrame_; }

    void updateFrameRange();
    /// Moves the child to the value that stands for `index`; an index outside the choice's range is ignored.
    void syncChildFromIndex(unsigned int index);

    void controllerChanged() override;
    void valueChanged(unsigned int index) override;

    void layoutLoaded() override;
    void draw(DrawContext& context) override;
    void enabledChanged(bool enabled) override;

private:
    void init();
    void declareProperties();
    void onChildOptionClick();
    void onChildDoubleClick();
    void onChildKey(unsigned int key);
    void onChildValueChanged(float value);
    void setToDefault();
    /// The choice's range as (first, last) and its count of values.
    value_range<unsigned int> choiceRange();
    unsigned int choiceCount();

    String nonOverrideLabel_;
    PixmapKnob* childKnob_ = nullptr;
    unsigned int centerFrame_ = 3;
    bool overrideLabelWithReadout_ = true;
    bool invertParams_ = false;
    // Set while this window moves the child itself, so the child's change is not taken for the user's.
    bool movingChild_ = false;
};

} // namespace UI
