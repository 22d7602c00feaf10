/*
 * Moves parameter values and extra state bytes between the live elements and PresetValues sets.
 * Collecting starts in makeRecords, which asks the metadata what is stored and builds unset
 * records; collectValues then fills them from the UI-side values, collectDefaultValues from the
 * defaults. Comparing first validates both sets, and applying brackets its writes between
 * BeginStateChange and EndStateChange on the elements. Because a record keeps the parameter's
 * handle, a set can be written back without looking its parameters up again, whereas extra bytes
 * are matched to elements by name.
 */
#include "preset/PresetDSPInterfaceBase.h"

#include "controller/Param.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "preset/PresetMetadataBase.h"

#include <span>

namespace Preset {

namespace {

// Source tag passed with each value that WriteRecord sets.
constexpr DSP::ParamValueSource kPresetSource{DSP::kOriginSystem, DSP::kUIThread};

// Two unset values are equal, and an unset one differs from any set one. Floats are compared
// exactly, so 0.5 and 0.5000001 count as different.
template <class T> bool SameValue(const std::optional<T>& a, const std::optional<T>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a.has_value() || *a == *b;
}

std::int32_t KindOf(const DSP::ElementParamHandle& handle)
{
    return std::visit([](const auto& param) { return param.GetInfo().GetKind(); }, handle);
}

// Builds a record whose type follows the handle's alternative: 0 is float, 1 is bool and anything
// else is unsigned. The value stays unset for the caller to fill. Other code here picks records by
// the same indices, so the order of the alternatives must not change.
PresetParamValueVariant MakeRecord(const DSP::ElementParamHandle& handle, const String& category)
{
    switch (handle.index()) {
    case 0: {
        PresetParamValue<float> record;
        record.category = category;
        record.handle = std::get<0>(handle);
        return record;
    }
    case 1: {
        PresetParamValue<bool> record;
        record.category = category;
        record.handle = std::get<1>(handle);
        return record;
    }
    default: {
        PresetParamValue<unsigned int> record;
        record.category = category;
        record.handle = std::get<2>(handle);
        return record;
    }
    }
}

// Writes through the record's own handle. A record that was never given a value writes zero or
// false rather than leaving the parameter as it is.
void WriteRecord(const PresetParamValueVariant& record)
{
    std::visit(
        [](const auto& r) {
            using T = std::decay_t<decltype(*r.value)>;
            r.handle.SetValue(DSP::kUIThread, r.value.value_or(T{}), kPresetSource);
        },
        record);
}

} // namespace

PresetDSPInterfaceBase::PresetDSPInterfaceBase(const PresetMetadataBase& metadata, int countCheck)
    : metadata_(&metadata)
    , countCheck_(countCheck)
{
}

// The signal is created at first use, whether by a watcher or by an emit, and then kept, so
// connections made earlier stay on the same object.
Signal<>& PresetDSPInterfaceBase::valuesChanged()
{
    if (!valuesChanged_)
        valuesChanged_ = std::make_unique<Signal<>>();
    return *valuesChanged_;
}

// Returns a shared pointer, which keeps the element alive while the caller works with it, or null
// when the name is unknown.
std::shared_ptr<DSP::Element> PresetDSPInterfaceBase::findElement(const String& name) const
{
    const ElementMap& elements = getElements();
    auto found = elements.find(name);
    return found == elements.end() ? nullptr : found->second;
}

bool PresetDSPInterfaceBase::hasStoredCategory(const String& element, const String& param) const
{
    return metadata_->getParamEntry(element, param).IsValid();
}

// Common first step of both collectors. The two filters work differently: the category filter only
// sets flags and drops no records, while the element filter leaves out the records of all other
// elements.
PresetValues PresetDSPInterfaceBase::makeRecords(
    const std::optional<String>& categoryFilter, const std::optional<String>& elementFilter) const
{
    PresetValues values;
    // With categories A and B and a filter of A, A becomes true and B false, yet the parameters of
    // B are still recorded. Without a filter every flag is true.
    for (const String& category : metadata_->getCategories())
        values.categories[category] = !categoryFilter || category == *categoryFilter;

    for (const auto& [elementName, element] : getElements()) {
        if (elementFilter && elementName != *elementFilter)
            continue;
        for (const auto& [paramName, handle] : element->GetParamMap()) {
            // Only state parameters belong in a preset; other kinds are passed over even if the
            // metadata has an entry for them.
            if (KindOf(handle) != DSP::ElementParamInfo::kKindState)
                continue;
            checked_value<String> category = metadata_->getParamEntry(elementName, paramName);
            if (category)
                values.params.emplace(PresetParamKey{elementName, paramName}, MakeRecord(handle, category.Value()));
        }
        checked_value<String> category = metadata_->getElementEntry(elementName);
        if (category) {
            PresetExtraBytes entry;
            entry.category = category.Value();
            // The buffer gets its full size here because the element later writes into a span,
            // which cannot grow.
            entry.bytes.assign(element->GetExtraBytesSize(), 0);
            values.extraBytes.emplace(elementName, std::move(entry));
        }
    }
    return values;
}

PresetValues PresetDSPInterfaceBase::collectValues(
    const std::optional<String>& categoryFilter, const std::optional<String>& elementFilter) const
{
    PresetValues values = makeRecords(categoryFilter, elementFilter);
    for (auto& [key, record] : values.params)
        std::visit([](auto& r) { r.value = r.handle.GetValue(DSP::kUIThread); }, record);
    for (auto& [name, entry] : values.extraBytes) {
        std::shared_ptr<DSP::Element> element = findElement(name);
        if (!element)
            continue;
        // An element with neither a fixed size nor extra state has nothing to write, so its entry
        // keeps the bytes makeRecords gave it.
        if ((element->GetExtraBytesSize() != 0 || element->HasExtraState()) && !entry.category.IsEmpty())
            element->WriteExtraBytes(std::span<std::uint8_t>(entry.bytes));
    }
    return values;
}

PresetValues PresetDSPInterfaceBase::collectDefaultValues() const
{
    PresetValues values = makeRecords(std::nullopt, std::nullopt);
    for (auto& [key, record] : values.params)
        std::visit([](auto& r) { r.value = r.handle.GetDefault(); }, record);
    for (auto& [name, entry] : values.extraBytes) {
        std::shared_ptr<DSP::Element> element = findElement(name);
        if (!element)
            continue;
        // The default state has a size of its own, so the buffer made for the live state is
        // resized before the element writes into it. With no default state the bytes are emptied,
        // so no zero-filled buffer passes for one.
        const unsigned size = element->GetDefaultExtraBytesSize();
        if (size != 0 && !entry.category.IsEmpty()) {
            entry.bytes.assign(size, 0);
            element->WriteDefaultExtraBytes(std::span<std::uint8_t>(entry.bytes));
        } else {
            entry.bytes.clear();
        }
    }
    for (auto& [name, enabled] : values.categories)
        enabled = true;
    return values;
}

// Checks that a set fits the current elements without changing either. It fails on a parameter
// whose category has no flag, on extra bytes of the wrong length and, when countCheck_ is 0, on a
// wrong number of stored parameters.
bool PresetDSPInterfaceBase::validateValues(const PresetValues& values) const
{
    for (const auto& [key, record] : values.params)
        if (values.categories.count(CategoryOf(record)) == 0)
            return false;

    std::size_t dspCount = 0;
    for (const auto& [elementName, element] : getElements()) {
        for (const auto& [paramName, handle] : element->GetParamMap())
            if (KindOf(handle) == DSP::ElementParamInfo::kKindState && hasStoredCategory(elementName, paramName))
                ++dspCount;
        // The length is checked only for elements without HasExtraState. An element missing from
        // the set is accepted.
        if (!element->HasExtraState() && metadata_->getElementEntry(elementName).IsValid()) {
            auto found = values.extraBytes.find(elementName);
            if (found != values.extraBytes.end()) {
                // For an element of 16 extra bytes the entry must hold exactly 16, or none when
                // its category is empty.
                const std::size_t wanted = found->second.category.IsEmpty() ? 0 : element->GetExtraBytesSize();
                if (found->second.bytes.size() != wanted)
                    return false;
            }
        }
    }
    // Only keys known to the metadata are counted on the set's side. If the elements have 120
    // stored parameters, a set with 119 of them fails, while additional unknown keys do not alter
    // the result.
    if (countCheck_ == 0) {
        std::size_t setCount = 0;
        for (const auto& [key, record] : values.params)
            if (hasStoredCategory(key.element, key.param))
                ++setCount;
        if (setCount != dspCount)
            return false;
    }
    return true;
}

// The arguments are not interchangeable: flags are taken from `a`, and the loops walk the entries
// of `a`. A parameter found only in `a` is ignored, but extra bytes found only in `a` make the
// sets differ.
bool PresetDSPInterfaceBase::compareValues(const PresetValues& a, const PresetValues& b, bool enabledOnly) const
{
    if (!validateValues(a) || !validateValues(b))
        return false;
    const PresetValues::CategoryMap* filter = enabledOnly ? &a.categories : nullptr;

    for (const auto& [key, record] : a.params) {
        auto other = b.params.find(key);
        if (other == b.params.end())
            continue;
        if (filter) {
            auto flag = filter->find(CategoryOf(record));
            if (flag != filter->end() && !flag->second)
                continue;
        }
        // The types must match before std::get below, which would throw on a different
        // alternative.
        if (record.index() != other->second.index())
            return false;
        const bool same = std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                return SameValue(r.value, std::get<R>(other->second).value);
            },
            record);
        if (!same)
            return false;
    }

    for (const auto& [name, entry] : a.extraBytes) {
        auto other = b.extraBytes.find(name);
        if (other == b.extraBytes.end())
            return false;
        if (enabledOnly && entry.category.IsEmpty())
            continue;
        std::optional<bool> flag = a.findCategory(entry.category);
        // An entry is compared only if `a` has a flag for its category and, with enabledOnly, that
        // flag is on. Empty bytes in `a` then count as nothing to compare.
        if (flag && (!enabledOnly || *flag)) {
            if (entry.bytes.empty())
                continue;
            // The element decides what counts as the same state; without it only the bytes can say.
            const std::shared_ptr<DSP::Element> element = findElement(name);
            const bool same = element ? element->SameExtraBytes(entry.bytes, other->second.bytes)
                                      : other->second.bytes == entry.bytes;
            if (!same)
                return false;
        }
    }
    return true;
}

// Changes only parameters that `target` already has with the same type; unknown ones are not
// added. Extra bytes, in contrast, are added when the element has no entry yet.
void PresetDSPInterfaceBase::mergeValues(const PresetValues& fileValues, PresetValues& target, int mode) const
{
    for (const auto& [key, fileRecord] : fileValues.params) {
        const auto& record = fileRecord; // a plain reference, which lambdas may capture
        auto found = target.params.find(key);
        if (found == target.params.end() || found->second.index() != record.index())
            continue;
        // A file set without any categories overlays all its parameters. Once it has some, a
        // parameter needs its category present and switched on.
        if (!fileValues.categories.empty()) {
            std::optional<bool> flag = fileValues.findCategory(CategoryOf(record));
            if (!flag || !*flag)
                continue;
        }
        // A parameter bound to a slider in the target keeps its value, and the next test does the
        // same for checkboxes.
        if (auto* slider = std::get_if<PresetParamValue<float>>(&found->second); slider && slider->sliderID)
            continue;
        if (auto* box = std::get_if<PresetParamValue<bool>>(&found->second); box && box->checkboxID)
            continue;
        std::visit(
            [&](auto& t) {
                using R = std::decay_t<decltype(t)>;
                t.value = std::get<R>(record).value;
            },
            found->second);
    }
    for (const auto& [name, entry] : fileValues.extraBytes) {
        // This asks only whether the category is present, not whether it is on. An empty category
        // map therefore lets no extra bytes through.
        if (!fileValues.findCategory(entry.category))
            continue;
        auto found = target.extraBytes.find(name);
        if (found != target.extraBytes.end())
            found->second.bytes = entry.bytes;
        else
            target.extraBytes.emplace(name, entry);
    }
}

// Writes the whole set. Parameters need only a non-empty category, whatever its flag says, while
// extra bytes also need the flag to be on.
void PresetDSPInterfaceBase::applyValues(const PresetValues& values)
{
    prepareApply(values);
    const ElementMap& elements = getElements();
    // Every element is opened before the first write and closed after the last, including those
    // the set does not mention, so a change spanning several elements is bracketed as one. An
    // early return in between would leave elements open.
    for (const auto& [name, element] : elements)
        element->BeginStateChange();
    for (const auto& [key, record] : values.params)
        if (!CategoryOf(record).IsEmpty())
            WriteRecord(record);
    for (const auto& [name, entry] : values.extraBytes) {
        std::shared_ptr<DSP::Element> element = findElement(name);
        if (!element)
            continue;
        const std::optional<bool> flag = values.findCategory(entry.category);
        const bool enabled = !entry.category.IsEmpty() && flag.value_or(false);
        if ((element->GetExtraBytesSize() != 0 || element->HasExtraState()) && !entry.bytes.empty() && enabled)
            element->ReadExtraBytes(std::span<const std::uint8_t>(entry.bytes));
    }
    for (const auto& [name, element] : elements)
        element->EndStateChange();
}

// Here the caller's filter decides instead of the flags in the set, and prepareApply is not run.
void PresetDSPInterfaceBase::applyValuesFiltered(const PresetValues& values, const CategoryFilter& filter)
{
    const ElementMap& elements = getElements();
    for (const auto& [name, element] : elements)
        element->BeginStateChange();
    auto allows = [&](const String& category) {
        // An empty filter allows everything. Otherwise a category must be listed with true: a
        // filter of only A:true blocks B just as B:false would.
        if (filter.empty())
            return true;
        auto found = filter.find(category);
        return found != filter.end() && found->second;
    };
    for (const auto& [key, record] : values.params) {
        const String& category = CategoryOf(record);
        if (!category.IsEmpty() && allows(category))
            WriteRecord(record);
    }
    for (const auto& [name, entry] : values.extraBytes) {
        std::shared_ptr<DSP::Element> element = findElement(name);
        if (!element)
            continue;
        const bool allowed = !entry.category.IsEmpty() && allows(entry.category);
        if (element->GetExtraBytesSize() != 0) {
            if (allowed)
                element->ReadExtraBytes(std::span<const std::uint8_t>(entry.bytes));
        } else if (element->HasExtraState() && allowed && !entry.bytes.empty()) {
            element->ReadExtraBytes(std::span<const std::uint8_t>(entry.bytes));
        }
    }
    for (const auto& [name, element] : elements)
        element->EndStateChange();
}

// Forwards two sources to `signal`: valuesChanged, which signalValuesChanged emits, and the change
// signals of the stored state parameters. Elements are walked once, so one that joins the map
// later is not watched until this is called again.
void PresetDSPInterfaceBase::watchParamChanges(Signal<>& signal, const Trackable* owner)
{
    // The lambdas copy this pointer and outlive the call, so they must not capture the local
    // variables by reference.
    Signal<>* target = &signal;
    valuesChanged().connect(owner, [target] { target->emit(); });
    for (const auto& [elementName, element] : getElements()) {
        for (const auto& [paramName, handle] : element->GetParamMap()) {
            if (KindOf(handle) != DSP::ElementParamInfo::kKindState || !hasStoredCategory(elementName, paramName))
                continue;
            // Each type has its own controller lookup and callback signature. A lookup that gives
            // null is skipped.
            switch (handle.index()) {
            case 0:
                if (auto* param = element->GetFloatController(paramName))
                    param->ValueChangedSignal().connect(owner, [target](float) { target->emit(); });
                break;
            case 1:
                if (auto* param = element->GetBoolController(paramName))
                    param->ValueChangedSignal().connect(owner, [target](bool) { target->emit(); });
                break;
            default:
                if (auto* param = element->GetEnumController(paramName))
                    param->ValueChangedSignal().connect(owner, [target](unsigned int) { target->emit(); });
                break;
            }
        }
    }
}

PresetDSPSetInterface::PresetDSPSetInterface(DSP::DSPSetImpl& set, const PresetMetadataBase& metadata, int countCheck)
    : PresetDSPInterfaceBase(metadata, countCheck)
    , set_(&set)
{
}

const PresetDSPInterfaceBase::ElementMap& PresetDSPSetInterface::getElements() const { return set_->GetElements(); }

} // namespace Preset
