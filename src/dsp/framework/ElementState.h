#pragma once

#include "base/CheckedValue.h"
#include "base/Dictionary.h"
#include "base/String.h"

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace DSP {

class DSPSetImpl;
class Element;

/// One element's saved state between the instance state's dictionary and the element: its
/// parameter values by name, its name, the version they were saved with, and its extra bytes.
/// An element's `UpgradeParams` receives it before it is applied and may rewrite it. UI thread, like
/// everything that saves and restores element state.
class ElementParamData {
public:
    using Value = std::variant<float, bool, std::uint32_t>;
    using Params = std::map<String, Value>;

    ElementParamData() = default;
    /// Reads an element dictionary as saved: unsigned values are enum values (except
    /// "Param Version"), floats and bools are parameters, "Element Name" and "Extra Bytes" are
    /// taken; anything else is ignored.
    explicit ElementParamData(const Util::Dictionary& dictionary);
    ElementParamData(const ElementParamData&) = default;
    ElementParamData& operator=(const ElementParamData&) = default;
    virtual ~ElementParamData() = default;

    virtual void SetBool(const String& name, bool value);
    /// Invalid when absent; throws `std::bad_variant_access` when the name holds another type.
    virtual checked_value<bool> GetBool(const String& name) const;
    virtual void SetFloat(const String& name, float value);
    virtual checked_value<float> GetFloat(const String& name) const;
    virtual void SetEnum(const String& name, std::uint32_t value);
    virtual checked_value<std::uint32_t> GetEnum(const String& name) const;
    virtual void SetExtraBytes(const std::vector<std::uint8_t>& bytes);
    /// Resizes `out` to the saved length and copies the saved bytes.
    virtual void GetExtraBytes(std::vector<std::uint8_t>& out) const;
    virtual void RemoveParam(const String& name);
    virtual Params GetParamMap() const;

    const String& GetElementName() const { return elementName_; }
    void SetElementName(const String& name) { elementName_ = name; }
    std::uint32_t GetParamVersion() const { return paramVersion_; }
    bool HasVersion() const { return hasVersion_; }
    void SetParamVersion(std::uint32_t version)
    {
        paramVersion_ = version;
        hasVersion_ = true;
    }

private:
    Params params_;
    String elementName_;
    std::uint32_t paramVersion_ = 0;
    bool hasVersion_ = false;
    std::vector<std::uint8_t> extraBytes_;
};

/// The result of comparing saved state with the current one. `matched` is false when the saved
/// state could not be compared at all.
struct ElementStateComparison {
    bool equal = false;
    bool matched = false;
};

// Saving and restoring the "DSP Elements" section of the instance state, and the configuration
// parameters kept in the user's settings. All of these run on the UI side and touch the UI-side
// copies only; the DSP side follows through the parameters' own commands.

Util::Dictionary WriteElementStates(DSPSetImpl& set);
Util::Dictionary WriteElementDefaultStates(DSPSetImpl& set);
/// Consumes the dictionary; one entry per saved element dictionary, in key order.
std::vector<ElementParamData> ReadElementStates(Util::Dictionary&& dictionary);
/// Each saved element goes to the first element of the set with the same own name.
void ApplyElementStates(DSPSetImpl& set, std::vector<ElementParamData>& states);
ElementStateComparison CompareElementStates(DSPSetImpl& set, const Util::Dictionary& dictionary, float tolerance);

Util::Dictionary WriteElementParamDictionary(Element& element);
Util::Dictionary WriteElementDefaultParamDictionary(Element& element);
void ApplyElementParamData(Element& element, ElementParamData& data);
ElementStateComparison CompareElementParamData(Element& element, const ElementParamData& data, float tolerance);

/// "Params.<key>.<Float|Bool|Enum>.<name>", with every '/' and '\' made '-'.
String ElementConfigParamKey(const String& elementKey, const char* typeWord, const String& paramName);
void SaveElementConfigParams(const String& elementKey, Element& element, Util::ConfigFile& settings);
void LoadElementConfigParams(const String& elementKey, Element& element, Util::ConfigFile& settings);

} // namespace DSP
