/*
 * Maps parameters and elements to the preset category they belong to. The base class keeps two
 * maps, one keyed by element and parameter, the other by element alone, and fills or clears both
 * from an element's live parameter list. The product class fills them from fixed tables in its
 * constructor: categories and elements first, exclusions afterwards.
 */
#include "preset/PresetMetadataBase.h"

#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"

#include <variant>

namespace Preset {

namespace {

// The handle is a variant over parameter types, so the visitor has to compile for each of them.
// Only parameters of the state kind pass.
bool IsOrdinary(const DSP::ElementParamHandle& handle)
{
    return std::visit(
        [](const auto& param) { return param.GetInfo().GetKind() == DSP::ElementParamInfo::kKindState; }, handle);
}

} // namespace

checked_value<String> PresetMetadataBase::getParamEntry(const String& element, const String& param) const
{
    auto found = params_.find(ParamKey(element, param));
    // A missing key gives an empty text marked false. Using find instead of operator[] keeps the
    // lookup from adding an entry.
    return found == params_.end() ? checked_value<String>(String(""), false) : found->second;
}

bool PresetMetadataBase::hasParamEntry(const String& element, const String& param) const
{
    // Tells whether a key is present, even if the value stored under it is itself marked invalid.
    return params_.count(ParamKey(element, param)) != 0;
}

checked_value<String> PresetMetadataBase::getElementEntry(const String& element) const
{
    auto found = elements_.find(element);
    return found == elements_.end() ? checked_value<String>(String(""), false) : found->second;
}

bool PresetMetadataBase::hasElementEntry(const String& element) const { return elements_.count(element) != 0; }

void PresetMetadataBase::setParamEntry(
    const String& element, const String& param, const checked_value<String>& category)
{
    params_[ParamKey(element, param)] = category;
}

void PresetMetadataBase::setElementEntry(const String& element, const checked_value<String>& category)
{
    elements_[element] = category;
}

void PresetMetadataBase::addElementCategory(DSP::Element* element, const String& elementName, const String& category)
{
    // A null element enters nothing, not even the element entry, so hasElementEntry stays false
    // for that name.
    if (element == nullptr)
        return;
    // Keys use the elementName passed in, not a name asked of the element, so later lookups must
    // spell it the same way. Parameters of other kinds get no entry.
    for (const auto& [name, handle] : element->GetParamMap())
        if (IsOrdinary(handle))
            params_[ParamKey(elementName, name)] = checked_value<String>(category);
    elements_[elementName] = checked_value<String>(category);
}

void PresetMetadataBase::excludeElement(DSP::Element* element, const String& elementName)
{
    if (element == nullptr)
        return;
    for (const auto& [name, handle] : element->GetParamMap())
        if (IsOrdinary(handle))
            params_.erase(ParamKey(elementName, name));
    // Erasing a key that is not there does nothing, so excluding an element that was never added
    // is harmless.
    elements_.erase(elementName);
}

LCPresetMetadata::LCPresetMetadata(const DSP::DSPSetImpl& set)
    : set_(&set)
{
    static const char* const kCategories[]
        = {"Global", "Loomcraft", "OutputGain", "Delay", "Convolve", "Shred", "Filter", "Distortion"};
    // Element names and categories can differ: "Distort" is filed under "Distortion" and "Gain
    // Output" under "OutputGain". Each category used here is also listed in kCategories, so a new
    // one needs adding to both tables.
    static const std::pair<const char*, const char*> kElementCategories[]
        = {{"Global", "Global"}, {"Loomcraft", "Loomcraft"}, {"Gain Output", "OutputGain"}, {"Delay", "Delay"},
            {"Convolve", "Convolve"}, {"Shred", "Shred"}, {"Filter", "Filter"}, {"Distort", "Distortion"}};
    // Meters and the preset's own bookkeeping must never travel inside a preset.
    static const char* const kExcludedElements[] = {"PresetState", "Spectrum", "Level Meter Output"};
    // Window sizes, view selectors and routing belong to the session, not to a sound.
    static const std::pair<const char*, const char*> kExcludedParams[]
        = {{"Global", "Global Bypass"}, {"Global", "Global Delay Compensation"}, {"Global", "Global Main Window Width"},
            {"Global", "Global Main Window Height"}, {"Global", "Pitch or Octaver Selector"},
            {"Global", "Wave or XY Selector"}, {"Loomcraft", "Sidechain Enabled"}, {"Loomcraft", "MIDI Mode"}};

    for (const char* category : kCategories)
        addCategory(String(category));
    for (const auto& [element, category] : kElementCategories)
        addElementCategory(set.GetElement(String(element)).get(), String(element), String(category));
    for (const char* element : kExcludedElements)
        excludeElement(set.GetElement(String(element)).get(), String(element));
    // Has to follow the element pass, which files the state parameters of "Global" and "Loomcraft"
    // wholesale and would enter these again if it ran later.
    for (const auto& [element, param] : kExcludedParams)
        excludeParam(String(element), String(param));
}

} // namespace Preset
