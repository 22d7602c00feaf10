#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <map>
#include <set>
#include <utility>

namespace DSP {
class DSPSetImpl;
class Element;
} // namespace DSP

namespace Preset {

/// Which element parameters and extra states presets store, and under which category each is filed.
/// Written while the element set is built (and by the parameter settings list); read by the preset code
/// afterwards. No lock of its own.
class PresetMetadataBase {
public:
    using ParamKey = std::pair<String, String>;

    virtual ~PresetMetadataBase() = default;

    /// In byte-wise name order, whatever the order they were added in.
    virtual const std::set<String>& getCategories() const { return categories_; }
    /// Invalid and empty when there is no entry.
    virtual checked_value<String> getParamEntry(const String& element, const String& param) const;
    virtual bool hasParamEntry(const String& element, const String& param) const;
    virtual checked_value<String> getElementEntry(const String& element) const;
    virtual bool hasElementEntry(const String& element) const;

    void setParamEntry(const String& element, const String& param, const checked_value<String>& category);
    void setElementEntry(const String& element, const checked_value<String>& category);
    void addCategory(const String& category) { categories_.insert(category); }
    /// Files every ordinary parameter of the element, and its extra state, under the category.
    void addElementCategory(DSP::Element* element, const String& elementName, const String& category);
    void excludeElement(DSP::Element* element, const String& elementName);
    void excludeParam(const String& element, const String& param) { params_.erase(ParamKey(element, param)); }

private:
    std::set<String> categories_;
    std::map<ParamKey, checked_value<String>> params_;
    std::map<String, checked_value<String>> elements_;
};

/// The product's table: eight categories, one per stored element, with the meters, the preset state and
/// the window and routing settings kept out.
class LCPresetMetadata : public PresetMetadataBase {
public:
    explicit LCPresetMetadata(const DSP::DSPSetImpl& set);
    const DSP::DSPSetImpl& getSet() const { return *set_; }

private:
    const DSP::DSPSetImpl* set_ = nullptr;
};

} // namespace Preset
