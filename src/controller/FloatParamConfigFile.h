#pragma once

#include "base/String.h"
#include "controller/FloatParamMemory.h"

namespace Util {
class ConfigFile;
}

namespace Controller {

/// A continuous value whose value outlives the plug-in: loaded (and clamped) from the user's settings when
/// made, stored back when destroyed. Without settings it is a plain memory parameter. The settings must
/// outlive it. UI thread only.
class FloatParamConfigFile : public FloatParamMemory {
public:
    FloatParamConfigFile(Util::ConfigFile* settings, String key, float defaultValue, value_range<float> range);
    ~FloatParamConfigFile() override;
    FloatParamConfigFile(const FloatParamConfigFile&) = delete;
    FloatParamConfigFile& operator=(const FloatParamConfigFile&) = delete;

    const String& GetKey() const { return key_; }

private:
    Util::ConfigFile* settings_ = nullptr;
    String key_;
};

} // namespace Controller
