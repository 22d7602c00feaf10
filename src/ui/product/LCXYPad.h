#pragma once

#include "base/Signal.h"
#include "controller/Param.h"
#include "ui/widgets/controls/XYPad.h"

namespace UI {

/// The product's XY pad: its axes are bound by the editor directly, and it reports the node's place on each
/// axis in percent after every move of the node, whatever moved it. UI thread only.
class LCXYPad : public XYPad {
public:
    LCXYPad(Frame* frame, Window* parent, String name);
    ~LCXYPad() override;

    /// Binds axis 0 (X) or any other (Y) without the key-path properties; null unbinds.
    void SetAxisController(unsigned int axis, Controller::FloatParam* param);

    void setNodePosition(const Point& point) override;
    void updateNodeFromParam(Axis axis) override;

    Signal<float>& xPercentChanged() { return xPercentChanged_; }
    Signal<float>& yPercentChanged() { return yPercentChanged_; }

    /// The node's place on an axis in percent, 0 at the axis's minimum end.
    float percentOf(Axis axis);

private:
    void reportPercentages();

    Signal<float> xPercentChanged_;
    Signal<float> yPercentChanged_;
};

} // namespace UI
