#pragma once

#include "base/Trackable.h"
#include "controller/Param.h"

namespace Controller {

/// One open gesture on a parameter: made at the start of an edit, released (destroyed) at its end. Safe when
/// the parameter dies first: the handle then touches nothing. Holders keep it in a shared pointer.
/// Handles do not nest: the first one released clears the parameter's grabbed flag. UI thread only.
template <typename T> class GrabbedParamHandle : public Trackable {
public:
    explicit GrabbedParamHandle(Param<T>& param)
        : param_(&param)
    {
        param.SetGrabbed(true);
        param.Grab();
        param.destroyedSignal().connect(this, [this] { active_ = false; });
    }
    ~GrabbedParamHandle()
    {
        if (!active_)
            return;
        param_->Ungrab();
        param_->SetGrabbed(false);
    }
    GrabbedParamHandle(const GrabbedParamHandle&) = delete;
    GrabbedParamHandle& operator=(const GrabbedParamHandle&) = delete;

    bool IsActive() const { return active_; }
    Param<T>* GetParam() const { return active_ ? param_ : nullptr; }

private:
    Param<T>* param_ = nullptr;
    bool active_ = true;
};

} // namespace Controller
