#include "dsp/framework/ElementState.h"

#include "base/ConfigFile.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"

#include <cmath>

namespace DSP {

namespace {

const String kElementsKey("DSP Elements");
const String kElementNameKey("Element Name");
const String kParamVersionKey("Param Version");
const String kExtraBytesKey("Extra Bytes");

constexpr ParamValueSource kRestoreSource{kOriginSystem, kUIThread};

template <class T> checked_value<T> GetTyped(const ElementParamData::Params& params, const String& name)
{
    auto it = params.find(name);
    if (it == params.end())
        return {};
    return checked_value<T>(std::get<T>(it->second));
}

Element* FindElementByName(DSPSetImpl& set, const String& name)
{
    for (const auto& [key, element] : set.GetElements())
        if (element && element->GetName() == name)
            return element.get();
    return nullptr;
}

/// Closes a batch of parameter changes on every way out.
class StateChangeScope {
public:
    explicit StateChangeScope(Element& element)
        : element_(element)
    {
        element_.BeginStateChange();
    }
    ~StateChangeScope() { element_.EndStateChange(); }
    StateChangeScope(const StateChangeScope&) = delete;
    StateChangeScope& operator=(const StateChangeScope&) = delete;

private:
    Element& element_;
};

enum class Values { Current, Default };

Util::Dictionary WriteElementDictionary(Element& element, Values which)
{
    Util::Dictionary dictionary;
    dictionary.SetString(kElementNameKey, element.GetName());
    dictionary.SetUInt(kParamVersionKey, element.GetParamVersion());
    for (const auto& [name, handle] : element.GetParamMap()) {
        switch (handle.index()) {
        case 0: {
            const auto& param = std::get<0>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindState)
                dictionary.SetFloat(name, which == Values::Current ? param.GetValue(kUIThread) : param.GetDefault());
            break;
        }
        case 1: {
            const auto& param = std::get<1>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindState)
                dictionary.SetBool(name, which == Values::Current ? param.GetValue(kUIThread) : param.GetDefault());
            break;
        }
        default: {
            const auto& param = std::get<2>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindState)
                dictionary.SetUInt(name, which == Values::Current ? param.GetValue(kUIThread) : param.GetDefault());
            break;
        }
        }
    }
    const unsigned size = which == Values::Current ? element.GetExtraBytesSize() : element.GetDefaultExtraBytesSize();
    if (size > 0) {
        Util::DictionaryBytes bytes(size, 0);
        if (which == Values::Current)
            element.WriteExtraBytes(bytes);
        else
            element.WriteDefaultExtraBytes(bytes);
        dictionary.SetBytes(kExtraBytesKey, std::move(bytes));
    }
    return dictionary;
}

Util::Dictionary WriteSection(DSPSetImpl& set, Values which)
{
    Util::Dictionary elements;
    for (const auto& [key, element] : set.GetElements())
        if (element)
            elements.SetDictionary(key, WriteElementDictionary(*element, which));
    Util::Dictionary section;
    section.SetDictionary(kElementsKey, std::move(elements));
    return section;
}

} // namespace

// ---- ElementParamData

ElementParamData::ElementParamData(const Util::Dictionary& dictionary)
{
    for (const auto& [key, value] : dictionary) {
        if (const std::uint32_t* u = value.AsUInt()) {
            if (key == kParamVersionKey)
                SetParamVersion(*u);
            else
                SetEnum(key, *u);
        } else if (const float* f = value.AsFloat()) {
            SetFloat(key, *f);
        } else if (const bool* b = value.AsBool()) {
            SetBool(key, *b);
        } else if (const String* s = value.AsString()) {
            if (key == kElementNameKey)
                elementName_ = *s;
        } else if (const Util::DictionaryBytes* bytes = value.AsBytes()) {
            if (key == kExtraBytesKey)
                SetExtraBytes(*bytes);
        }
    }
}

void ElementParamData::SetBool(const String& name, bool value) { params_[name] = value; }
checked_value<bool> ElementParamData::GetBool(const String& name) const { return GetTyped<bool>(params_, name); }
void ElementParamData::SetFloat(const String& name, float value) { params_[name] = value; }
checked_value<float> ElementParamData::GetFloat(const String& name) const { return GetTyped<float>(params_, name); }
void ElementParamData::SetEnum(const String& name, std::uint32_t value) { params_[name] = value; }

checked_value<std::uint32_t> ElementParamData::GetEnum(const String& name) const
{
    return GetTyped<std::uint32_t>(params_, name);
}

void ElementParamData::SetExtraBytes(const std::vector<std::uint8_t>& bytes) { extraBytes_ = bytes; }
void ElementParamData::GetExtraBytes(std::vector<std::uint8_t>& out) const { out = extraBytes_; }
void ElementParamData::RemoveParam(const String& name) { params_.erase(name); }
ElementParamData::Params ElementParamData::GetParamMap() const { return params_; }

// ---- writing

Util::Dictionary WriteElementParamDictionary(Element& element)
{
    return WriteElementDictionary(element, Values::Current);
}

Util::Dictionary WriteElementDefaultParamDictionary(Element& element)
{
    return WriteElementDictionary(element, Values::Default);
}

Util::Dictionary WriteElementStates(DSPSetImpl& set) { return WriteSection(set, Values::Current); }
Util::Dictionary WriteElementDefaultStates(DSPSetImpl& set) { return WriteSection(set, Values::Default); }

// ---- reading and applying

std::vector<ElementParamData> ReadElementStates(Util::Dictionary&& dictionary)
{
    std::vector<ElementParamData> states;
    if (!dictionary.Contains(kElementsKey))
        return states;
    Util::Dictionary* section = dictionary.Find(kElementsKey).EditDictionary();
    if (section == nullptr)
        return states;
    for (auto& [key, value] : *section) {
        checked_value<Util::Dictionary> element = Util::Dictionary::GetDictionary(value);
        if (element.m_bValid)
            states.emplace_back(element.m_val);
    }
    return states;
}

void ApplyElementParamData(Element& element, ElementParamData& data)
{
    if (element.GetName() != data.GetElementName() || !data.HasVersion())
        return;
    if (element.GetParamVersion() != data.GetParamVersion())
        element.UpgradeParams(data);

    StateChangeScope batch(element);
    for (const auto& [key, value] : data.GetParamMap()) {
        const auto& name = key; // a plain reference, which lambdas may capture
        if (element.GetParamInfo(name).GetKind() != ElementParamInfo::kKindState)
            continue;
        std::visit([&](auto v) { element.SetParamValue(kUIThread, name, ElementParamValue(v)); }, value);
    }
    std::vector<std::uint8_t> bytes(element.GetExtraBytesSize(), 0);
    data.GetExtraBytes(bytes);
    if (!bytes.empty())
        element.ReadExtraBytes(bytes);
}

void ApplyElementStates(DSPSetImpl& set, std::vector<ElementParamData>& states)
{
    for (ElementParamData& data : states) {
        Element* element = FindElementByName(set, data.GetElementName());
        if (element != nullptr && data.HasVersion())
            ApplyElementParamData(*element, data);
    }
}

// ---- comparing

ElementStateComparison CompareElementParamData(Element& element, const ElementParamData& data, float tolerance)
{
    if (element.GetName() != data.GetElementName() || !data.HasVersion())
        return {false, false};
    for (const auto& [name, value] : data.GetParamMap()) {
        if (element.GetParamInfo(name).GetKind() != ElementParamInfo::kKindState)
            continue;
        bool same = true;
        if (const float* saved = std::get_if<float>(&value)) {
            const float current = element.GetFloatParamByName(kUIThread, name);
            // NaN on either side never compares within the tolerance.
            same = std::fabs(current - *saved) <= tolerance;
        } else if (const bool* savedBool = std::get_if<bool>(&value)) {
            same = element.GetBoolParamByName(kUIThread, name) == *savedBool;
        } else {
            same = element.GetEnumParamByName(kUIThread, name) == std::get<std::uint32_t>(value);
        }
        if (!same)
            return {false, true};
    }

    std::vector<std::uint8_t> saved;
    data.GetExtraBytes(saved);
    const unsigned size = element.GetExtraBytesSize();
    if (saved.size() != size)
        return {false, true};
    if (size != 0) {
        std::vector<std::uint8_t> current(size, 0);
        element.WriteExtraBytes(current);
        if (current != saved)
            return {false, true};
    }
    return {true, true};
}

ElementStateComparison CompareElementStates(DSPSetImpl& set, const Util::Dictionary& dictionary, float tolerance)
{
    Util::Dictionary copy = dictionary;
    for (const ElementParamData& data : ReadElementStates(std::move(copy))) {
        Element* element = FindElementByName(set, data.GetElementName());
        if (element == nullptr || !data.HasVersion())
            continue;
        const ElementStateComparison result = CompareElementParamData(*element, data, tolerance);
        if (!result.matched)
            return {false, false};
        if (!result.equal)
            return {false, true};
    }
    return {true, true};
}

// ---- settings

String ElementConfigParamKey(const String& elementKey, const char* typeWord, const String& paramName)
{
    // Joined piece by piece: a name holding "%2" must not be taken for a placeholder.
    String key = String("Params.") + elementKey + String(".") + String(typeWord) + String(".") + paramName;
    return key.ReplaceChar('/', '-').ReplaceChar('\\', '-');
}

void SaveElementConfigParams(const String& elementKey, Element& element, Util::ConfigFile& settings)
{
    for (const auto& [name, handle] : element.GetParamMap()) {
        switch (handle.index()) {
        case 0: {
            const auto& param = std::get<0>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindConfig)
                settings.SetFloat(ElementConfigParamKey(elementKey, "Float", name), param.GetValue(kUIThread));
            break;
        }
        case 1: {
            const auto& param = std::get<1>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindConfig)
                settings.SetBool(ElementConfigParamKey(elementKey, "Bool", name), param.GetValue(kUIThread));
            break;
        }
        default: {
            const auto& param = std::get<2>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindConfig)
                settings.SetInt(ElementConfigParamKey(elementKey, "Enum", name),
                    static_cast<std::int32_t>(param.GetValue(kUIThread)));
            break;
        }
        }
    }
}

void LoadElementConfigParams(const String& elementKey, Element& element, Util::ConfigFile& settings)
{
    for (const auto& [name, handle] : element.GetParamMap()) {
        switch (handle.index()) {
        case 0: {
            const auto& param = std::get<0>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindConfig)
                param.SetValue(kUIThread,
                    settings.GetFloat(ElementConfigParamKey(elementKey, "Float", name), param.GetDefault()),
                    kRestoreSource);
            break;
        }
        case 1: {
            const auto& param = std::get<1>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindConfig)
                param.SetValue(kUIThread,
                    settings.GetBool(ElementConfigParamKey(elementKey, "Bool", name), param.GetDefault()),
                    kRestoreSource);
            break;
        }
        default: {
            const auto& param = std::get<2>(handle);
            if (param.GetInfo().GetKind() == ElementParamInfo::kKindConfig) {
                const std::int32_t stored = settings.GetInt(
                    ElementConfigParamKey(elementKey, "Enum", name), static_cast<std::int32_t>(param.GetDefault()));
                param.SetValue(kUIThread, static_cast<unsigned int>(stored), kRestoreSource);
            }
            break;
        }
        }
    }
}

} // namespace DSP
