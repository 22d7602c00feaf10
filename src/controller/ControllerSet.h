#pragma once

#include "base/String.h"
#include "controller/Param.h"

namespace Controller {

/// Hands out parameters by identifier. The set owns what it returns, and the pointers stay valid as long as
/// the set lives; an unknown identifier, or one of another type, gives null. UI thread only.
class ControllerSet {
public:
    ControllerSet() = default;
    ControllerSet(const ControllerSet&) = delete;
    ControllerSet& operator=(const ControllerSet&) = delete;

    virtual FloatParam* GetFloatController(const String& id) = 0;
    virtual BoolParam* GetBoolController(const String& id) = 0;
    virtual EnumParam* GetEnumController(const String& id) = 0;
    virtual ~ControllerSet() = default;

    FloatParam* GetFloatParam(const String& id) { return GetFloatController(id); }
    BoolParam* GetBoolParam(const String& id) { return GetBoolController(id); }
    EnumParam* GetEnumParam(const String& id) { return GetEnumController(id); }
};

} // namespace Controller
