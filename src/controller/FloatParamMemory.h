#pragma once

#include "controller/Param.h"

namespace Controller {

/// A continuous value kept in the object, with a range and a default that may change later.
/// UI thread only.
class FloatParamMemory : public FloatParam {
public:
    /// The default is taken as given, even outside the range, and is the value until the first `Set`.
    FloatParamMemory(String units, float defaultValue, value_range<float> range);

    /// Clamps into the range; a NaN is stored as it is (and always counts as a change).
    void Set(const float& value) override;
    float Get() const override { return value_; }
    value_range<float> GetRange() const override { return range_; }
    float GetDefault() const override { return default_; }
    String GetUnits() const override { return units_; }
    bool HasMinusInfinityFloor() const override { return false; }

    /// Replaces the range and announces it, without touching the value.
    virtual void SetRange(value_range<float> range);
    /// Takes a new default only when it lies inside the range; announces nothing.
    virtual void SetDefault(float defaultValue);

private:
    float default_ = 0.0f;
    value_range<float> range_{0.0f, 1.0f};
    float value_ = 0.0f;
    String units_;
};

} // namespace Controller
