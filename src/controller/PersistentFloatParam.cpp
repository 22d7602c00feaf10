#include "controller/PersistentFloatParam.h"

#include <utility>

namespace Controller {

namespace {

/// The fallback also remembers whether the minimum stood for minus infinity, so readouts keep showing it.
class FallbackFloatParam final : public FloatParamMemory {
public:
    FallbackFloatParam(String units, float defaultValue, value_range<float> range, bool minusInfinityFloor)
        : FloatParamMemory(std::move(units), defaultValue, range)
        , minusInfinityFloor_(minusInfinityFloor)
    {
    }
    bool HasMinusInfinityFloor() const override { return minusInfinityFloor_; }

private:
    bool minusInfinityFloor_ = false;
};

constexpr float kFreeDefault = 0.0f;
constexpr value_range<float> kFreeRange{0.0f, 1.0f};

} // namespace

PersistentFloatParam::PersistentFloatParam(FloatParam* param) { Bind(param); }

PersistentFloatParam::PersistentFloatParam(String units, float defaultValue, value_range<float> range)
{
    SetFallback(std::make_unique<FloatParamMemory>(std::move(units), defaultValue, range));
    Bind(nullptr);
}

std::unique_ptr<FloatParamMemory> PersistentFloatParam::MakeFallback(const FloatParam* from) const
{
    if (!from)
        return std::make_unique<FloatParamMemory>(String(), kFreeDefault, kFreeRange);
    return std::make_unique<FallbackFloatParam>(
        from->GetUnits(), from->GetDefault(), from->GetRange(), from->HasMinusInfinityFloor());
}

} // namespace Controller
