#pragma once

#include "base/Signal.h"
#include "controller/GrabbedParamHandle.h"
#include "controller/Param.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace Controller {

/// A parameter object that stays the same while the parameter behind it comes and goes. Every operation goes
/// to the bound parameter and its signals come back as this object's own. Unbound, it falls back to a private
/// memory parameter carrying the last value, range and default of the parameter it left, so that views keep
/// showing the truth until a new parameter is bound; binding then announces only what differs.
/// `Interface` is the parameter interface, `Memory` the memory parameter used as the fallback. UI thread only.
template <class Interface, class Memory> class PersistentParam : public Interface {
public:
    using T = typename Interface::ValueType;

    ~PersistentParam() override
    {
        valueConnection_.Disconnect();
        rangeConnection_.Disconnect();
        gesture_.reset();
        fallback_.reset();
    }

    void Set(const T& value) override { SetWithGesture<T>(*bound_, value); }
    T Get() const override { return bound_->Get(); }
    T GetDefault() const override { return bound_->GetDefault(); }
    value_range<T> GetRange() const override { return bound_->GetRange(); }
    void Grab() override
    {
        auto next = std::make_shared<GrabbedParamHandle<T>>(*bound_);
        gesture_ = std::move(next); // a held handle is released only once the new one exists
    }
    void Ungrab() override { gesture_.reset(); }

    /// Binds `param`, or the fallback when it is null.
    void Bind(Interface* param)
    {
        if (param)
            BindOutside(param);
        else
            Unbind();
    }

    Interface* GetBound() const { return bound_; }
    bool IsOnFallback() const { return bound_ != nullptr && bound_ == fallback_.get(); }

protected:
    PersistentParam() = default;

    /// The fallback made when leaving `from`: its value range, default and descriptions; with no `from`,
    /// a free-standing default one.
    virtual std::unique_ptr<Memory> MakeFallback(const Interface* from) const = 0;

    void SetFallback(std::unique_ptr<Memory> fallback) { fallback_ = std::move(fallback); }

private:
    void BindOutside(Interface* param)
    {
        Disconnect();
        if (bound_) {
            const T oldValue = bound_->Get();
            const T newValue = param->Get();
            const auto oldRange = bound_->GetRange();
            const auto newRange = param->GetRange();
            bound_ = param;
            if (!(oldRange == newRange))
                this->EmitRangeChanged(this->GetRange());
            if (!(oldValue == newValue)) // IEEE: a NaN on either side counts as a change
                this->EmitValueChanged(this->Get());
        } else {
            bound_ = param;
        }
        Connect();
    }

    void Unbind()
    {
        // Copied at every unbind, so the fallback never shows a state older than the last parameter bound.
        if (bound_ && bound_ != fallback_.get()) {
            auto fresh = MakeFallback(bound_);
            SetWithGesture<T>(*fresh, bound_->Get());
            fallback_ = std::move(fresh);
        } else if (!fallback_) {
            fallback_ = MakeFallback(nullptr);
        }
        Disconnect();
        bound_ = fallback_.get();
        Connect();
    }

    void Connect()
    {
        valueConnection_
            = bound_->ValueChangedSignal().connect(this, [this](T) { this->EmitValueChanged(this->Get()); });
        if constexpr (!std::is_same_v<T, bool>)
            rangeConnection_ = bound_->RangeChangedSignal().connect(
                this, [this](value_range<T>) { this->EmitRangeChanged(this->GetRange()); });
    }

    void Disconnect()
    {
        valueConnection_.Disconnect();
        rangeConnection_.Disconnect();
    }

    std::unique_ptr<Memory> fallback_;
    Interface* bound_ = nullptr;
    std::shared_ptr<GrabbedParamHandle<T>> gesture_;
    ScopedConnection valueConnection_;
    ScopedConnection rangeConnection_;
};

} // namespace Controller
