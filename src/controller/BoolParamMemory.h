#pragma once

#include "controller/Param.h"

namespace Controller {

/// A switch that keeps its value itself. UI thread only.
class BoolParamMemory : public BoolParam {
public:
    explicit BoolParamMemory(bool defaultValue);

    void Set(const bool& value) override;
    bool Get() const override { return value_; }
    bool GetDefault() const override { return default_; }

private:
    bool default_ = false;
    bool value_ = false;
};

} // namespace Controller
