#pragma once

#include "controller/FloatParamMemory.h"
#include "controller/PersistentParam.h"

namespace Controller {

/// A continuous value that survives the replacement of the parameter behind it. The second constructor makes
/// one that starts free-standing, as a memory parameter, and can be bound later. UI thread only.
class PersistentFloatParam : public PersistentParam<FloatParam, FloatParamMemory> {
public:
    explicit PersistentFloatParam(FloatParam* param);
    PersistentFloatParam(String units, float defaultValue, value_range<float> range);

    String GetUnits() const override { return GetBound()->GetUnits(); }
    bool HasMinusInfinityFloor() const override { return GetBound()->HasMinusInfinityFloor(); }

protected:
    std::unique_ptr<FloatParamMemory> MakeFallback(const FloatParam* from) const override;
};

} // namespace Controller
