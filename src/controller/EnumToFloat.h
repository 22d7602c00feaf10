#pragma once

#include "controller/GrabbedParamHandle.h"
#include "controller/Param.h"

#include <memory>

namespace Controller {

/// Shows a choice as a continuous value, so that a continuous control (an XY pad's axis) can pick it.
/// The source must outlive this object. UI thread only.
class EnumToFloat : public FloatParam {
public:
    explicit EnumToFloat(EnumParam& source);
    ~EnumToFloat() override;

    /// Picks the nearest choice inside the source's range.
    void Set(const float& value) override;
    float Get() const override;
    void Grab() override;
    void Ungrab() override;
    value_range<float> GetRange() const override;
    float GetDefault() const override;
    String GetUnits() const override { return {}; }
    bool HasMinusInfinityFloor() const override { return false; }

private:
    EnumParam* source_ = nullptr;
    std::shared_ptr<GrabbedParamHandle<unsigned int>> gesture_;
};

} // namespace Controller
