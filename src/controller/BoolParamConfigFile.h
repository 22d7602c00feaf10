#pragma once

#include "base/String.h"
#include "controller/BoolParamMemory.h"

namespace Util {
class ConfigFile;
}

namespace Controller {

/// A switch whose value outlives the plug-in: loaded from the user's settings when made, stored back when
/// destroyed and, if asked, after every change. Without settings it is a plain memory switch. The settings
/// must outlive it. UI thread only.
class BoolParamConfigFile : public BoolParamMemory {
public:
    BoolParamConfigFile(bool defaultValue, Util::ConfigFile* settings, String key, bool writeOnChange);
    ~BoolParamConfigFile() override;
    BoolParamConfigFile(const BoolParamConfigFile&) = delete;
    BoolParamConfigFile& operator=(const BoolParamConfigFile&) = delete;

    const String& GetKey() const { return key_; }

private:
    void WriteBack();

    Util::ConfigFile* settings_ = nullptr;
    String key_;
    bool writeOnChange_ = false;
};

} // namespace Controller
