/*
 * Reads and writes a registered parameter's value in the dispatch table by index, and reports
 * gestures to the owner's host by name. The enum parameter wraps the unsigned version and adds a
 * name lookup per value.
 */
#include "dsp/framework/ElementDispatcherParam.h"

#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/framework/ParamDispatchTable.h"

namespace DSP {

template <class T>
ElementDispatcherParam<T>::ElementDispatcherParam(String name, ElementDispatcher* owner, ParamDispatchTable& table,
    std::uint32_t index, value_range<T> range, T defaultValue, const ElementParamInfo& info)
    : name_(std::move(name))
    , owner_(owner)
    , table_(table)
    , index_(index)
    , range_(range)
    , default_(defaultValue)
    , info_(std::make_unique<ElementParamInfo>(info))
{
}

template <class T> T ElementDispatcherParam<T>::GetValue(ElementThreadID side) const
{
    const ElementParamValue value = table_.GetValue(side, index_);
    if (const T* typed = std::get_if<T>(&value))
        return *typed;
    // Reached when the table's value holds another type than T; the caller then gets the default
    // instead of an exception.
    return default_;
}

template <class T>
void ElementDispatcherParam<T>::SetValue(ElementThreadID side, const T& value, ParamValueSource source)
{
    // Naming T picks the variant alternative outright, so no conversion between bool, float and
    // unsigned can choose another.
    table_.SetValue(side, index_, ElementParamValue(std::in_place_type<T>, value), source);
}

template <class T> void ElementDispatcherParam<T>::BeginChange()
{
    owner_->GetHost()->BeginParamGesture(owner_, name_);
}

template <class T> void ElementDispatcherParam<T>::EndChange() { owner_->GetHost()->EndParamGesture(owner_, name_); }

// The header declares these extern, so a further value type needs a line in both places.
template class ElementDispatcherParam<float>;
template class ElementDispatcherParam<bool>;
template class ElementDispatcherParam<unsigned int>;

ElementDispatcherParamEnum::ElementDispatcherParamEnum(String name, ElementDispatcher* owner, ParamDispatchTable& table,
    std::uint32_t index, value_range<unsigned int> range, unsigned int defaultValue, const char* const* valueNames,
    const ElementParamInfo& info)
    : param_(std::move(name), owner, table, index, range, defaultValue, info)
{
    if (valueNames == nullptr || range.max < range.min)
        return;
    // Both ends count: 2 to 5 gives 4 names. The check above keeps the unsigned subtraction from
    // wrapping.
    const std::size_t count = static_cast<std::size_t>(range.max - range.min) + 1;
    valueNames_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        valueNames_.emplace_back(valueNames[i]);
}

String ElementDispatcherParamEnum::GetValueName(unsigned int value) const
{
    const value_range<unsigned int> range = param_.GetRange();
    // Must precede the subtraction below, which would wrap for a value under the minimum. With
    // range 2 to 5, value 4 lands on position 2, the third name.
    if (range.min > value || value > range.max || valueNames_.empty())
        return String();
    const std::size_t position = value - range.min;
    return position < valueNames_.size() ? valueNames_[position] : String();
}

} // namespace DSP
