/*
 * Holds a float with its range and default, clamping on Set and signalling after the new value is
 * stored.
 */
#include "controller/FloatParamMemory.h"

#include <utility>

namespace Controller {

FloatParamMemory::FloatParamMemory(String units, float defaultValue, value_range<float> range)
    : default_(defaultValue)
    , range_(range)
    , value_(defaultValue)
    , units_(std::move(units))
{
}

void FloatParamMemory::Set(const float& value)
{
    float clamped = value;
    // NaN fails both comparisons and so passes unclamped; it also never equals value_, so it is
    // announced each time.
    if (value < range_.min)
        clamped = range_.min;
    else if (value > range_.max)
        clamped = range_.max;
    if (clamped == value_)
        return;
    value_ = clamped;
    EmitValueChanged(value_);
}

void FloatParamMemory::SetRange(value_range<float> range)
{
    // A value of 0.8 stays 0.8 when the range shrinks to 0 to 0.5, until the next Set.
    range_ = range;
    EmitRangeChanged(range_);
}

void FloatParamMemory::SetDefault(float defaultValue)
{
    if (defaultValue >= range_.min && defaultValue <= range_.max)
        default_ = defaultValue;
}

} // namespace Controller
