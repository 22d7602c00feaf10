#pragma once

#include "base/String.h"

namespace Preset {

/// Where the hub reports finished preset changes for automated testing; the layer that owns test
/// automation implements it. UI thread.
class PresetEventLog {
public:
    virtual ~PresetEventLog() = default;
    virtual void logMessage(const String& category, const String& text, int code) = 0;
};

} // namespace Preset
