#pragma once

#include "base/CheckedValue.h"
#include "dsp/framework/ElementImpl.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace DSP {

template <class T> class ElementDispatcherParam;
class ElementDispatcherParamEnum;
class ParamDispatchTable;

/// The element base with registered parameters. An element declares each parameter once, in its
/// constructor, by a dense index and a unique name, then calls `CompleteParamRegistration`; from
/// then on every parameter has a UI-side and a DSP-side copy that the dispatch table keeps apart
/// and carries changes between.
///
/// Threads: registration runs on the constructing thread before any block; the index-based value
/// operations touch the side they name (0 audio thread, otherwise UI thread); the controller set,
/// the UI pass and the pending-change operations' UI half run on the UI thread.
class ElementDispatcher : public ElementImpl {
public:
    using FloatSetter = std::function<void(float)>;
    using BoolSetter = std::function<void(bool)>;
    using EnumSetter = std::function<void(unsigned int)>;
    using ValueMap = std::function<unsigned int(unsigned int)>;

    /// Chained settings for a float parameter while it registers.
    class RegisterFloatParamHandle {
    public:
        RegisterFloatParamHandle(ElementDispatcher* element, std::uint32_t index)
            : element_(element)
            , index_(index)
        {
        }
        RegisterFloatParamHandle SetKind(std::int32_t kind) const;
        RegisterFloatParamHandle Config() const { return SetKind(ElementParamInfo::kKindConfig); }
        RegisterFloatParamHandle Internal() const { return SetKind(ElementParamInfo::kKindInternal); }
        RegisterFloatParamHandle Units(const String& units) const;
        RegisterFloatParamHandle MinusInfinityFloor() const;
        std::uint32_t GetIndex() const { return index_; }

    private:
        ElementDispatcher* element_ = nullptr;
        std::uint32_t index_ = 0;
    };

    class RegisterBoolParamHandle {
    public:
        RegisterBoolParamHandle(ElementDispatcher* element, std::uint32_t index)
            : element_(element)
            , index_(index)
        {
        }
        RegisterBoolParamHandle SetKind(std::int32_t kind) const;
        RegisterBoolParamHandle Config() const { return SetKind(ElementParamInfo::kKindConfig); }
        RegisterBoolParamHandle Internal() const { return SetKind(ElementParamInfo::kKindInternal); }
        RegisterBoolParamHandle SetNumber(unsigned number) const;
        std::uint32_t GetIndex() const { return index_; }

    private:
        ElementDispatcher* element_ = nullptr;
        std::uint32_t index_ = 0;
    };

    class RegisterEnumParamHandle {
    public:
        RegisterEnumParamHandle(ElementDispatcher* element, std::uint32_t index)
            : element_(element)
            , index_(index)
        {
        }
        RegisterEnumParamHandle SetKind(std::int32_t kind) const;
        RegisterEnumParamHandle Config() const { return SetKind(ElementParamInfo::kKindConfig); }
        RegisterEnumParamHandle Internal() const { return SetKind(ElementParamInfo::kKindInternal); }
        /// Every write of this parameter is passed through `map` and written to the target's
        /// parameter at `targetIndex`, on the side where the change entered, once.
        RegisterEnumParamHandle Bind(ElementDispatcher* target, std::uint32_t targetIndex, ValueMap map) const;
        std::uint32_t GetIndex() const { return index_; }

    private:
        ElementDispatcher* element_ = nullptr;
        std::uint32_t index_ = 0;
    };

    ElementDispatcher(ElementHost* host, String name, float sampleRate, ChannelConfig config,
        unsigned extraInputBuses = 0, unsigned extraOutputBuses = 0, unsigned lanes = 1);
    ~ElementDispatcher() override;

    void UpdateParamsUIThread() override;
    unsigned GetNumParams() const override;
    ElementParamValue GetParamValue(ElementThreadID side, const String& name) const override;
    void SetParamValue(ElementThreadID side, const String& name, const ElementParamValue& value) override;
    ElementParamMap& GetParamMap() override;
    const ElementParamMap& GetParamMap() const override;
    const ElementParamInfo& GetParamInfo(const String& name) const override;
    Controller::ControllerSet* GetControllerSet() override;
    /// Makes this element's controller set; called once, by `GetControllerSet`.
    virtual std::unique_ptr<Controller::ControllerSet> CreateControllerSet();

    // Registration. The default goes into `storage` at once; setters run on their side after that
    // side's copy changed.
    template <class E = ElementDispatcher>
    RegisterFloatParamHandle RegisterFloatParam(unsigned index, String name, value_range<float> range,
        float defaultValue, float* storage, void (E::*dspSetter)(float) = nullptr, void (E::*uiSetter)(float) = nullptr)
    {
        return RegisterFloatParamFn(
            index, std::move(name), range, defaultValue, storage, BindMember(dspSetter), BindMember(uiSetter));
    }
    RegisterFloatParamHandle RegisterFloatParamFn(unsigned index, String name, value_range<float> range,
        float defaultValue, float* storage, FloatSetter dspSetter, FloatSetter uiSetter = {});

    template <class E = ElementDispatcher>
    RegisterBoolParamHandle RegisterBoolParam(unsigned index, String name, bool defaultValue, bool* storage,
        void (E::*dspSetter)(bool) = nullptr, void (E::*uiSetter)(bool) = nullptr)
    {
        return RegisterBoolParamFn(
            index, std::move(name), defaultValue, storage, BindMember(dspSetter), BindMember(uiSetter));
    }
    RegisterBoolParamHandle RegisterBoolParamFn(
        unsigned index, String name, bool defaultValue, bool* storage, BoolSetter dspSetter, BoolSetter uiSetter = {});

    /// `valueLabels` holds one C string per value from min to max and must stay valid until
    /// registration completes.
    template <class E = ElementDispatcher>
    RegisterEnumParamHandle RegisterEnumParam(unsigned index, String name, value_range<unsigned int> range,
        unsigned int defaultValue, const char* const* valueLabels, unsigned int* storage,
        void (E::*dspSetter)(unsigned int) = nullptr, void (E::*uiSetter)(unsigned int) = nullptr)
    {
        return RegisterEnumParamFn(index, std::move(name), range, defaultValue, valueLabels, storage,
            BindMember(dspSetter), BindMember(uiSetter));
    }
    RegisterEnumParamHandle RegisterEnumParamFn(unsigned index, String name, value_range<unsigned int> range,
        unsigned int defaultValue, const char* const* valueLabels, unsigned int* storage, EnumSetter dspSetter,
        EnumSetter uiSetter = {});

    /// Registers an enum parameter that mirrors and drives the enum parameter `sourceName` of
    /// `source`. An empty range (min above max) takes the source's range, an unset default the
    /// source's default (and reports it back), no labels the source's value names. Nothing is
    /// registered when the source has no such parameter.
    void RegisterEnumParamMirror(unsigned index, String name, ElementDispatcher* source, const String& sourceName,
        ValueMap map, value_range<unsigned int> range, checked_value<unsigned int>& defaultValue,
        std::span<const char* const> valueLabels);

    /// Turns the declarations into dispatch records and handles; a second call does nothing.
    void CompleteParamRegistration();
    bool IsParamRegistrationComplete() const;
    /// Faults found while completing, one text each (a missing index, a name used twice...).
    const std::vector<String>& GetRegistrationProblems() const;
    /// The info of a parameter still registering, for element code to adjust; null when unknown.
    ElementParamInfo* FindRegisteringParamInfo(const String& name);

    /// Only meaningful for a registered name after completion; anything else answers 0.
    unsigned GetParamIndexForID(const String& id) const;
    ElementDispatcherParam<float>* FindFloatParam(const String& name);
    const ElementDispatcherParam<float>* FindFloatParam(const String& name) const;
    ElementDispatcherParam<bool>* FindBoolParam(const String& name);
    const ElementDispatcherParam<bool>* FindBoolParam(const String& name) const;
    ElementDispatcherParamEnum* FindEnumParam(const String& name);
    const ElementDispatcherParamEnum* FindEnumParam(const String& name) const;

    float GetFloatParamValue(ElementThreadID side, unsigned index) const;
    bool GetBoolParamValue(ElementThreadID side, unsigned index) const;
    unsigned int GetEnumParamValue(ElementThreadID side, unsigned index) const;
    void SetFloatParamValue(ElementThreadID side, unsigned index, float value);
    void SetBoolParamValue(ElementThreadID side, unsigned index, bool value);
    void SetEnumParamValue(ElementThreadID side, unsigned index, unsigned int value);

    ParamDispatchTable& GetDispatchTable();
    const ParamDispatchTable& GetDispatchTable() const;

    // For an element that moves a float value down by a command of its own: the UI setter marks
    // the change pending and stores the UI value; the command stores the DSP value and ends it.
    void BeginPendingParamChange(unsigned index);
    void EndPendingParamChange(unsigned index);
    bool IsParamChangePending(unsigned index) const;
    void StoreFloatParamUIValue(unsigned index, float value);
    void StoreFloatParamDSPValue(unsigned index, float value);

    /// The source of the change whose setter is running on that side, if one is.
    std::optional<ParamValueSource> GetCurrentSource(ElementThreadID side) const;
    /// Sets or clears the current source of a side; returns the previous one.
    std::optional<ParamValueSource> ExchangeCurrentSource(ElementThreadID side, std::optional<ParamValueSource> source);

private:
    struct ParamState;
    struct RegistrationEntry;

    template <class E, class V> std::function<void(V)> BindMember(void (E::*setter)(V))
    {
        if (setter == nullptr)
            return {};
        E* self = static_cast<E*>(this);
        return [self, setter](V value) { (self->*setter)(value); };
    }

    RegistrationEntry& EntryAt(unsigned index);
    ParamValueSource SourceForWrite(ElementThreadID side) const;

    std::unique_ptr<ParamState> params_;
};

} // namespace DSP
