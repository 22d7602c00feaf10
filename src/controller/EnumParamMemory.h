#pragma once

#include "controller/Param.h"

#include <vector>

namespace Controller {

/// A choice that keeps its index itself. Names come one per index of the range or not at all. UI thread only.
class EnumParamMemory : public EnumParam {
public:
    /// Names whose count does not match the number of indices in `range` are dropped.
    /// The default is taken as given, not clamped.
    EnumParamMemory(unsigned int defaultValue, value_range<unsigned int> range, std::vector<String> names);
    /// One index per name from 0; with no names the range is empty ({1, 0}).
    EnumParamMemory(unsigned int defaultValue, std::vector<String> names);

    /// Clamps into the range.
    void Set(const unsigned int& value) override;
    unsigned int Get() const override { return value_; }
    value_range<unsigned int> GetRange() const override { return range_; }
    unsigned int GetDefault() const override { return default_; }
    String GetValueName(unsigned int index) const override;

private:
    unsigned int default_ = 0;
    value_range<unsigned int> range_{1, 0};
    std::vector<String> names_;
    unsigned int value_ = 0;
};

} // namespace Controller
