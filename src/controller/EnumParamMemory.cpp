/*
 * Keeps a chosen index within a range, with optional names for the indices. Set clamps, then
 * stores and signals only if the index differs from the current one. Names are stored from
 * position 0, whatever index the range starts at.
 */
#include "controller/EnumParamMemory.h"

#include <algorithm>
#include <utility>

namespace Controller {

namespace {

unsigned int indexCount(value_range<unsigned int> range) { return range.IsEmpty() ? 0u : range.max - range.min + 1u; }

value_range<unsigned int> rangeForNames(std::size_t count)
{
    // A minimum above the maximum marks an empty range; count - 1 would wrap around for zero
    // names.
    if (count == 0)
        return {1, 0};
    return {0, static_cast<unsigned int>(count - 1)};
}

} // namespace

EnumParamMemory::EnumParamMemory(unsigned int defaultValue, value_range<unsigned int> range, std::vector<String> names)
    : default_(defaultValue)
    , range_(range)
    , value_(defaultValue)
{
    if (names.size() == indexCount(range))
        names_ = std::move(names);
}

// Members initialise in declaration order, so range_ reads the name count before names_ takes the
// vector over.
EnumParamMemory::EnumParamMemory(unsigned int defaultValue, std::vector<String> names)
    : default_(defaultValue)
    , range_(rangeForNames(names.size()))
    , names_(std::move(names))
    , value_(defaultValue)
{
}

void EnumParamMemory::Set(const unsigned int& value)
{
    const unsigned int clamped = value < range_.min ? range_.min : std::min(value, range_.max);
    if (clamped == value_)
        return;
    value_ = clamped;
    EmitValueChanged(value_);
}

String EnumParamMemory::GetValueName(unsigned int index) const
{
    if (names_.empty() || index < range_.min || index > range_.max)
        return {};
    // In the range 3 to 5, index 4 has offset 1 and gets the second name.
    const unsigned int offset = index - range_.min;
    return offset < names_.size() ? names_[offset] : String();
}

} // namespace Controller
