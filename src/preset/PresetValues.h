#pragma once

#include "base/String.h"
#include "dsp/framework/ElementParam.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace Preset {

/// (element name, parameter name); ordered by element first.
struct PresetParamKey {
    String element;
    String param;

    friend bool operator<(const PresetParamKey& a, const PresetParamKey& b)
    {
        if (a.element < b.element)
            return true;
        if (b.element < a.element)
            return false;
        return a.param < b.param;
    }
    friend bool operator==(const PresetParamKey& a, const PresetParamKey& b)
    {
        return a.element == b.element && a.param == b.param;
    }
};

template <class T> struct PresetParamHandleOf {
    using type = DSP::ElementParam<T>;
};
template <> struct PresetParamHandleOf<unsigned int> {
    using type = DSP::ElementParamEnum;
};

/// One stored parameter: its value and the live parameter it came from. The slider and check-box links
/// are only ever written; anything that sets the value from outside clears them.
template <class T> struct PresetParamValue {
    std::optional<T> value;
    std::optional<T> start;
    std::optional<T> end;
    String category;
    std::optional<std::int32_t> sliderID;
    std::optional<std::int32_t> checkboxID;
    std::optional<std::int32_t> scale;
    std::optional<bool> invert;
    typename PresetParamHandleOf<T>::type handle;

    void setFromOutside(T newValue)
    {
        value = newValue;
        start.reset();
        end.reset();
        sliderID.reset();
        checkboxID.reset();
        scale = 0;
        invert = false;
    }
};

/// Tag 0 float, 1 bool, 2 unsigned (enum); it follows the parameter's kind and never changes.
using PresetParamValueVariant
    = std::variant<PresetParamValue<float>, PresetParamValue<bool>, PresetParamValue<unsigned int>>;

/// One element's extra state as a preset keeps it.
struct PresetExtraBytes {
    std::vector<std::uint8_t> bytes;
    String category;
};

struct PresetSlider {
    String Name;
    std::int32_t SliderID = 0;
    std::int32_t Scale = 0;
    float Min = 0.0f;
    float Max = 0.0f;
    float Default = 0.0f;
    float ReadValue = 0.0f;
    float Value = 0.0f;
    bool BiDirectional = false;
};

struct PresetCheckBox {
    String Name;
    std::int32_t CheckboxID = 0;
    bool ReadValue = false;
    bool Value = false;
};

/// The content of one preset: stored parameter records bound to the live parameters they were collected
/// from, extra state per element, an enable flag per category, and the sliders and check boxes a file may
/// carry. A plain value; copies share the parameter handles. UI thread.
struct PresetValues {
    using ParamMap = std::map<PresetParamKey, PresetParamValueVariant>;
    using ExtraBytesMap = std::map<String, PresetExtraBytes>;
    using CategoryMap = std::map<String, bool>;

    PresetValues() = default;
    PresetValues(const PresetValues&) = default;
    PresetValues& operator=(const PresetValues&) = default;
    PresetValues(PresetValues&& other) noexcept { *this = std::move(other); }
    PresetValues& operator=(PresetValues&& other) noexcept
    {
        if (this != &other) {
            params = std::exchange(other.params, {});
            extraBytes = std::exchange(other.extraBytes, {});
            categories = std::exchange(other.categories, {});
            sliders = std::exchange(other.sliders, {});
            checkBoxes = std::exchange(other.checkBoxes, {});
        }
        return *this;
    }

    PresetParamValueVariant* findParam(const String& element, const String& param)
    {
        auto found = params.find(PresetParamKey{element, param});
        return found == params.end() ? nullptr : &found->second;
    }
    const PresetParamValueVariant* findParam(const String& element, const String& param) const
    {
        auto found = params.find(PresetParamKey{element, param});
        return found == params.end() ? nullptr : &found->second;
    }
    PresetExtraBytes* findExtraBytes(const String& element)
    {
        auto found = extraBytes.find(element);
        return found == extraBytes.end() ? nullptr : &found->second;
    }
    /// The flag of the category; absent when the set does not list it.
    std::optional<bool> findCategory(const String& name) const
    {
        auto found = categories.find(name);
        return found == categories.end() ? std::nullopt : std::optional<bool>(found->second);
    }

    ParamMap params;
    ExtraBytesMap extraBytes;
    CategoryMap categories;
    std::vector<PresetSlider> sliders;
    std::vector<PresetCheckBox> checkBoxes;
};

/// The category of any record.
inline const String& CategoryOf(const PresetParamValueVariant& record)
{
    return std::visit([](const auto& r) -> const String& { return r.category; }, record);
}

} // namespace Preset
