#pragma once

#include "base/String.h"
#include "controller/ValueRange.h"
#include "dsp/framework/ParamValueSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <variant>

namespace DSP {

class ElementDispatcher;

/// Description of a registered parameter beyond its range and default: how it is saved, its
/// units, whether its minimum means minus infinity, and a small number handed to the host.
class ElementParamInfo {
public:
    /// Saved with the element state.
    static constexpr std::int32_t kKindState = 0;
    /// Kept in the user's settings.
    static constexpr std::int32_t kKindConfig = 1;
    /// Never saved.
    static constexpr std::int32_t kKindInternal = 2;
    static constexpr unsigned kDefaultNumber = 25;

    std::int32_t GetKind() const { return kind_; }
    void SetKind(std::int32_t kind) { kind_ = kind; }
    String GetUnits() const { return units_; }
    void SetUnits(const String& units) { units_ = units; }
    bool HasMinusInfinityFloor() const { return minusInfinityFloor_; }
    void SetMinusInfinityFloor(bool floor) { minusInfinityFloor_ = floor; }
    unsigned GetNumber() const { return number_; }
    void SetNumber(unsigned number) { number_ = number; }

private:
    std::int32_t kind_ = kKindState;
    String units_;
    bool minusInfinityFloor_ = false;
    unsigned number_ = kDefaultNumber;
};

/// What a parameter handle reaches: one registered parameter of an element, read and written per
/// side. Side 0 belongs to the audio thread, any other side to the UI thread.
template <class T> class ElementParamImplBase {
public:
    virtual ~ElementParamImplBase() = default;
    virtual T GetValue(ElementThreadID side) const = 0;
    virtual void SetValue(ElementThreadID side, const T& value, ParamValueSource source) = 0;
    virtual value_range<T> GetRange() const = 0;
    virtual T GetDefault() const = 0;
    virtual const ElementParamInfo& GetInfo() const = 0;
    /// A user gesture on the parameter starts (UI thread).
    virtual void BeginChange() = 0;
    virtual void EndChange() = 0;
    virtual ElementDispatcher* GetOwner() const = 0;
    virtual String GetName() const = 0;
};

class ElementParamEnumImplBase : public ElementParamImplBase<unsigned int> {
public:
    /// Empty for a value without a name.
    virtual String GetValueName(unsigned int value) const = 0;
};

namespace Detail {
template <class T> const ElementParamInfo& UnboundParamInfo()
{
    static const ElementParamInfo info;
    return info;
}
} // namespace Detail

/// A small value type sharing ownership of one parameter's implementation. An unbound handle
/// stays usable and answers with neutral values: 0, an empty range {1, 0}, a default info.
/// A handle touches only the side it names; copies may be made on any thread.
template <class T> class ElementParam {
public:
    ElementParam() = default;
    explicit ElementParam(std::shared_ptr<ElementParamImplBase<T>> impl)
        : impl_(std::move(impl))
    {
    }
    virtual ~ElementParam() = default;
    ElementParam(const ElementParam&) = default;
    ElementParam& operator=(const ElementParam&) = default;

    bool IsBound() const { return impl_ != nullptr; }
    T GetValue(ElementThreadID side) const { return impl_ ? impl_->GetValue(side) : T{}; }
    void SetValue(ElementThreadID side, const T& value, ParamValueSource source) const
    {
        if (impl_)
            impl_->SetValue(side, value, source);
    }
    value_range<T> GetRange() const { return impl_ ? impl_->GetRange() : value_range<T>{T(1), T(0)}; }
    T GetDefault() const { return impl_ ? impl_->GetDefault() : T{}; }
    const ElementParamInfo& GetInfo() const { return impl_ ? impl_->GetInfo() : Detail::UnboundParamInfo<T>(); }
    void BeginChange() const
    {
        if (impl_)
            impl_->BeginChange();
    }
    void EndChange() const
    {
        if (impl_)
            impl_->EndChange();
    }
    ElementDispatcher* GetOwner() const { return impl_ ? impl_->GetOwner() : nullptr; }
    String GetName() const { return impl_ ? impl_->GetName() : String(); }

    bool Matches(const ElementDispatcher* owner, const String& name) const
    {
        return GetOwner() == owner && GetName() == name;
    }
    friend bool operator==(const ElementParam& a, const ElementParam& b)
    {
        return a.GetOwner() == b.GetOwner() && a.GetName() == b.GetName();
    }

    const std::shared_ptr<ElementParamImplBase<T>>& GetImpl() const { return impl_; }

private:
    std::shared_ptr<ElementParamImplBase<T>> impl_;
};

/// Handle of an enumerated parameter, which also names its values.
class ElementParamEnum : public ElementParam<unsigned int> {
public:
    ElementParamEnum() = default;
    explicit ElementParamEnum(std::shared_ptr<ElementParamEnumImplBase> impl)
        : ElementParam<unsigned int>(impl)
        , enumImpl_(std::move(impl))
    {
    }

    String GetValueName(unsigned int value) const { return enumImpl_ ? enumImpl_->GetValueName(value) : String(); }
    const std::shared_ptr<ElementParamEnumImplBase>& GetEnumImpl() const { return enumImpl_; }

    friend bool operator==(const ElementParamEnum& a, const ElementParamEnum& b)
    {
        return a.GetOwner() == b.GetOwner() && a.GetName() == b.GetName();
    }

private:
    std::shared_ptr<ElementParamEnumImplBase> enumImpl_;
};

/// A parameter handle of any kind: index 0 float, 1 bool, 2 enum.
using ElementParamHandle = std::variant<ElementParam<float>, ElementParam<bool>, ElementParamEnum>;
using ElementParamMap = std::map<String, ElementParamHandle>;

/// A parameter value of any kind: index 0 float, 1 bool, 2 enum.
using ElementParamValue = std::variant<float, bool, unsigned int>;

} // namespace DSP
