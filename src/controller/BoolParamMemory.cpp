/*
 * Holds a switch's value and signals real changes only, storing the value first so that handlers
 * calling Get see the new one.
 */
#include "controller/BoolParamMemory.h"

namespace Controller {

BoolParamMemory::BoolParamMemory(bool defaultValue)
    : default_(defaultValue)
    , value_(defaultValue)
{
}

void BoolParamMemory::Set(const bool& value)
{
    if (value == value_)
        return;
    value_ = value;
    EmitValueChanged(value_);
}

} // namespace Controller
