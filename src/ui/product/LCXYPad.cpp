/*
 * Turns the node's pixel place into percentages and emits both axes after a move, even if one axis
 * alone changed. The overrides call the base class first, so the percentages come from the new
 * place.
 */
#include "ui/product/LCXYPad.h"

namespace UI {

LCXYPad::LCXYPad(Frame* frame, Window* parent, String name)
    : XYPad(frame, parent, std::move(name))
{
}

LCXYPad::~LCXYPad() = default;

void LCXYPad::SetAxisController(unsigned int axis, Controller::FloatParam* param)
{
    const Axis which = axis == 0 ? Axis::X : Axis::Y;
    getAxis(which).param = param;
    rebindAxis(which);
}

float LCXYPad::percentOf(Axis axis)
{
    const float lo = static_cast<float>(getAxisMin(axis));
    const float hi = static_cast<float>(getAxisMax(axis));
    const bool invert = getAxis(axis).invert;
    // An axis without length would divide by zero, so it reports its minimum end.
    if (lo == hi)
        return invert ? 100.0f : 0.0f;
    const Point node = getNodePosition();
    const float p = static_cast<float>(axis == Axis::X ? node.x : node.y);
    // On an axis from 10 to 210, a node at 60 gives 25, or 75 when inverted.
    const float percent = (p - lo) / (hi - lo) * 100.0f;
    return invert ? 100.0f - percent : percent;
}

void LCXYPad::reportPercentages()
{
    xPercentChanged_.emit(percentOf(Axis::X));
    yPercentChanged_.emit(percentOf(Axis::Y));
}

void LCXYPad::setNodePosition(const Point& point)
{
    XYPad::setNodePosition(point);
    reportPercentages();
}

void LCXYPad::updateNodeFromParam(Axis axis)
{
    XYPad::updateNodeFromParam(axis);
    reportPercentages();
}

} // namespace UI
