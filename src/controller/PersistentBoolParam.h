#pragma once

#include "controller/BoolParamMemory.h"
#include "controller/PersistentParam.h"

namespace Controller {

/// A switch that survives the replacement of the switch behind it. UI thread only.
class PersistentBoolParam : public PersistentParam<BoolParam, BoolParamMemory> {
public:
    explicit PersistentBoolParam(BoolParam* param);

    value_range<bool> GetRange() const override { return {false, true}; }

protected:
    std::unique_ptr<BoolParamMemory> MakeFallback(const BoolParam* from) const override;
};

} // namespace Controller
