#pragma once

#include "controller/EnumParamMemory.h"
#include "controller/PersistentParam.h"

namespace Controller {

/// A choice that survives the replacement of the choice behind it, names included. UI thread only.
class PersistentEnumParam : public PersistentParam<EnumParam, EnumParamMemory> {
public:
    explicit PersistentEnumParam(EnumParam* param);

    String GetValueName(unsigned int index) const override { return GetBound()->GetValueName(index); }

protected:
    std::unique_ptr<EnumParamMemory> MakeFallback(const EnumParam* from) const override;
};

} // namespace Controller
