#pragma once

#include "dsp/framework/ElementParam.h"

namespace DSP {

// What every kind of parameter handle answers alike, asked of a handle of any kind. Same threads as the
// handle's own getters.

inline const ElementParamInfo& InfoOf(const ElementParamHandle& handle)
{
    return std::visit([](const auto& param) -> const ElementParamInfo& { return param.GetInfo(); }, handle);
}

inline const ElementDispatcher* OwnerOf(const ElementParamHandle& handle)
{
    return std::visit([](const auto& param) -> const ElementDispatcher* { return param.GetOwner(); }, handle);
}

inline String NameOf(const ElementParamHandle& handle)
{
    return std::visit([](const auto& param) { return param.GetName(); }, handle);
}

} // namespace DSP
