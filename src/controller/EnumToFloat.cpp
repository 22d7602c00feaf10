#include "controller/EnumToFloat.h"

#include <cmath>
#include <utility>

namespace Controller {

EnumToFloat::EnumToFloat(EnumParam& source)
    : source_(&source)
{
    source.ValueChangedSignal().connect(this, [this](unsigned int) { EmitValueChanged(Get()); });
}

EnumToFloat::~EnumToFloat() { gesture_.reset(); }

void EnumToFloat::Set(const float& value)
{
    // The value is brought into the source's range before it becomes an index: an index from a negative
    // value would wrap around to the largest unsigned number and select the last choice.
    const value_range<unsigned int> range = source_->GetRange();
    float x = value;
    if (std::isnan(x)) {
        x = 0.0f;
    } else if (!range.IsEmpty()) {
        const float lo = static_cast<float>(range.min);
        const float hi = static_cast<float>(range.max);
        x = x < lo ? lo : (x > hi ? hi : x);
    } else if (x < 0.0f) {
        x = 0.0f;
    }
    const float rounded = std::trunc(x + 0.5f);
    const auto index = rounded >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<unsigned int>(rounded);
    SetWithGesture<unsigned int>(*source_, index);
}

float EnumToFloat::Get() const { return static_cast<float>(source_->Get()); }

void EnumToFloat::Grab()
{
    auto next = std::make_shared<GrabbedParamHandle<unsigned int>>(*source_);
    gesture_ = std::move(next); // the previous handle, if any, is released after the new one exists
}

void EnumToFloat::Ungrab() { gesture_.reset(); }

value_range<float> EnumToFloat::GetRange() const
{
    const auto range = source_->GetRange();
    return {static_cast<float>(range.min), static_cast<float>(range.max)};
}

float EnumToFloat::GetDefault() const { return static_cast<float>(source_->GetDefault()); }

} // namespace Controller
