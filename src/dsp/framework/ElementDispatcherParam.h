#pragma once

#include "dsp/framework/ElementParam.h"

#include <vector>

namespace DSP {

class ElementDispatcher;
class ParamDispatchTable;

/// The implementation behind the handles of one registered parameter: its fixed description, and
/// its value read and written per side through the owner's dispatch table. The description never
/// changes after construction and may be read from either thread.
template <class T> class ElementDispatcherParam final : public ElementParamImplBase<T> {
public:
    ElementDispatcherParam(String name, ElementDispatcher* owner, ParamDispatchTable& table, std::uint32_t index,
        value_range<T> range, T defaultValue, const ElementParamInfo& info);
    ElementDispatcherParam(const ElementDispatcherParam&) = delete;
    ElementDispatcherParam& operator=(const ElementDispatcherParam&) = delete;

    T GetValue(ElementThreadID side) const override;
    /// Not clamped here: the table clamps where it applies the value.
    void SetValue(ElementThreadID side, const T& value, ParamValueSource source) override;
    value_range<T> GetRange() const override { return range_; }
    T GetDefault() const override { return default_; }
    const ElementParamInfo& GetInfo() const override { return *info_; }
    void BeginChange() override;
    void EndChange() override;
    ElementDispatcher* GetOwner() const override { return owner_; }
    String GetName() const override { return name_; }

    std::uint32_t GetIndex() const { return index_; }

private:
    String name_;
    ElementDispatcher* owner_ = nullptr;
    ParamDispatchTable& table_;
    std::uint32_t index_ = 0;
    value_range<T> range_{};
    T default_{};
    std::unique_ptr<ElementParamInfo> info_;
};

/// An enumerated parameter: an unsigned parameter with one name per value.
class ElementDispatcherParamEnum final : public ElementParamEnumImplBase {
public:
    /// `valueNames` holds max - min + 1 strings, or is null for a parameter without names.
    ElementDispatcherParamEnum(String name, ElementDispatcher* owner, ParamDispatchTable& table, std::uint32_t index,
        value_range<unsigned int> range, unsigned int defaultValue, const char* const* valueNames,
        const ElementParamInfo& info);

    unsigned int GetValue(ElementThreadID side) const override { return param_.GetValue(side); }
    void SetValue(ElementThreadID side, const unsigned int& value, ParamValueSource source) override
    {
        param_.SetValue(side, value, source);
    }
    value_range<unsigned int> GetRange() const override { return param_.GetRange(); }
    unsigned int GetDefault() const override { return param_.GetDefault(); }
    const ElementParamInfo& GetInfo() const override { return param_.GetInfo(); }
    void BeginChange() override { param_.BeginChange(); }
    void EndChange() override { param_.EndChange(); }
    ElementDispatcher* GetOwner() const override { return param_.GetOwner(); }
    String GetName() const override { return param_.GetName(); }
    String GetValueName(unsigned int value) const override;

    std::uint32_t GetIndex() const { return param_.GetIndex(); }

private:
    ElementDispatcherParam<unsigned int> param_;
    std::vector<String> valueNames_;
};

extern template class ElementDispatcherParam<float>;
extern template class ElementDispatcherParam<bool>;
extern template class ElementDispatcherParam<unsigned int>;

} // namespace DSP
