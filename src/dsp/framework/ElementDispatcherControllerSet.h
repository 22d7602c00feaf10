#pragma once

#include "controller/ControllerSet.h"
#include "controller/Param.h"

#include <map>
#include <memory>
#include <variant>

namespace DSP {
class ElementDispatcher;
template <class T> class ElementDispatcherParam;
class ElementDispatcherParamEnum;
} // namespace DSP

namespace Controller {

/// One registered float parameter seen as a controller parameter. It holds no value: it reads and
/// writes the parameter's UI-side copy, and re-emits that copy's changes. UI thread only.
class ElementDispatcherFloatController final : public FloatParam {
public:
    explicit ElementDispatcherFloatController(DSP::ElementDispatcherParam<float>* param);
    void Set(const float& value) override;
    float Get() const override;
    void Grab() override;
    void Ungrab() override;
    value_range<float> GetRange() const override;
    float GetDefault() const override;
    String GetUnits() const override;
    bool HasMinusInfinityFloor() const override;

private:
    DSP::ElementDispatcherParam<float>* param_ = nullptr;
};

class ElementDispatcherBoolController final : public BoolParam {
public:
    explicit ElementDispatcherBoolController(DSP::ElementDispatcherParam<bool>* param);
    void Set(const bool& value) override;
    bool Get() const override;
    void Grab() override;
    void Ungrab() override;
    value_range<bool> GetRange() const override;
    bool GetDefault() const override;

private:
    DSP::ElementDispatcherParam<bool>* param_ = nullptr;
};

class ElementDispatcherEnumController final : public EnumParam {
public:
    explicit ElementDispatcherEnumController(DSP::ElementDispatcherParamEnum* param);
    void Set(const unsigned int& value) override;
    unsigned int Get() const override;
    void Grab() override;
    void Ungrab() override;
    value_range<unsigned int> GetRange() const override;
    unsigned int GetDefault() const override;
    String GetValueName(unsigned int value) const override;

private:
    DSP::ElementDispatcherParamEnum* param_ = nullptr;
};

/// The controller set of one element: controllers made on first request by parameter name and
/// kept, with the same object returned every time, until the element is destroyed. A name first
/// asked for as one kind answers null for the others. UI thread only.
class ElementDispatcherControllerSet final : public ControllerSet {
public:
    explicit ElementDispatcherControllerSet(DSP::ElementDispatcher* owner);
    ~ElementDispatcherControllerSet() override;

    FloatParam* GetFloatController(const String& name) override;
    BoolParam* GetBoolController(const String& name) override;
    EnumParam* GetEnumController(const String& name) override;

private:
    using Entry = std::variant<std::shared_ptr<ElementDispatcherFloatController>,
        std::shared_ptr<ElementDispatcherBoolController>, std::shared_ptr<ElementDispatcherEnumController>>;

    DSP::ElementDispatcher* owner_ = nullptr;
    std::map<String, Entry> controllers_;
};

} // namespace Controller
