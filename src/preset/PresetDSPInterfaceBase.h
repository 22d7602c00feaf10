#pragma once

#include "base/Signal.h"
#include "preset/PresetValues.h"

#include <map>
#include <memory>
#include <optional>

namespace DSP {
class DSPSetImpl;
class Element;
} // namespace DSP

namespace Preset {

class PresetMetadataBase;

/// The only road between presets and the elements: collects value sets from the live parameters and
/// extra states, validates, compares and merges them, writes them back and reports changes. What is
/// stored is decided by the metadata. UI thread only; values reach the audio thread through the
/// parameters' own command queues.
class PresetDSPInterfaceBase {
public:
    using ElementMap = std::map<String, std::shared_ptr<DSP::Element>>;
    using CategoryFilter = std::map<String, bool>;

    PresetDSPInterfaceBase(const PresetMetadataBase& metadata, int countCheck);
    virtual ~PresetDSPInterfaceBase() = default;

    virtual const ElementMap& getElements() const = 0;
    /// Runs first in `applyValues`.
    virtual void prepareApply(const PresetValues& values) { }

    /// Current UI-side values. A category filter leaves only that category's flag on; an element filter
    /// keeps only that element.
    PresetValues collectValues(const std::optional<String>& categoryFilter = std::nullopt,
        const std::optional<String>& elementFilter = std::nullopt) const;
    PresetValues collectDefaultValues() const;
    bool validateValues(const PresetValues& values) const;
    bool compareValues(const PresetValues& a, const PresetValues& b, bool enabledOnly) const;
    /// Overlays the file's values onto `target` (the only mode in use).
    void mergeValues(const PresetValues& fileValues, PresetValues& target, int mode = 1) const;
    void applyValues(const PresetValues& values);
    void applyValuesFiltered(const PresetValues& values, const CategoryFilter& filter);
    void signalValuesChanged() { valuesChanged().emit(); }
    /// Makes `signal` fire on every change that can alter a value set. Without an owner the signal must
    /// outlive the elements; with one, the connections end when the owner goes.
    void watchParamChanges(Signal<>& signal, const Trackable* owner = nullptr);

    const PresetMetadataBase& getMetadata() const { return *metadata_; }

private:
    PresetValues makeRecords(
        const std::optional<String>& categoryFilter, const std::optional<String>& elementFilter) const;
    std::shared_ptr<DSP::Element> findElement(const String& name) const;
    bool hasStoredCategory(const String& element, const String& param) const;
    Signal<>& valuesChanged();

    const PresetMetadataBase* metadata_ = nullptr;
    int countCheck_ = 0;
    std::unique_ptr<Signal<>> valuesChanged_;
};

/// The binding over one element set; the set makes it and keeps it.
class PresetDSPSetInterface : public PresetDSPInterfaceBase {
public:
    PresetDSPSetInterface(DSP::DSPSetImpl& set, const PresetMetadataBase& metadata, int countCheck = 0);
    const ElementMap& getElements() const override;

private:
    DSP::DSPSetImpl* set_ = nullptr;
};

} // namespace Preset
