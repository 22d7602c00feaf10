#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/framework/ElementParam.h"
#include "dsp/framework/ParamValueSource.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

namespace Controller {
class BoolParam;
class ControllerSet;
class EnumParam;
class FloatParam;
} // namespace Controller

namespace DSP {

namespace Meter {
class MeterResultDelegateBase;
}

class DSPCommand;
class ElementParamData;

/// A span of host time an element reports about itself; empty unless valid.
struct ElementTimeRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool valid = false;
};

/// Named objects an element publishes (the meter set collects meter delegates from here).
using ElementProperties = std::map<String, std::any>;
/// The second published map: the meter delegates seen through their common base.
using ElementKeyedValues = std::map<String, Meter::MeterResultDelegateBase*>;

/// The interface of every DSP unit: a named object with a sample rate, a channel layout,
/// optional children, registered parameters and a block process that works in place.
/// Which thread may call what is listed on `ElementImpl`, which implements it.
class Element {
public:
    /// Called once per registered parameter, in name order.
    class ParamVisitor {
    public:
        virtual ~ParamVisitor() = default;
        virtual void VisitFloatParam(const String& name, const ElementParam<float>& param) = 0;
        virtual void VisitBoolParam(const String& name, const ElementParam<bool>& param) = 0;
        virtual void VisitEnumParam(const String& name, const ElementParamEnum& param) = 0;
    };

    Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    virtual String GetName() const = 0;
    virtual bool CanProcessInRealtime() const { return true; }
    virtual bool CanProcessOffline() const { return true; }
    virtual void ProcessUICommands() = 0;
    virtual void UpdateParamsUIThread() = 0;
    virtual unsigned GetNumChildren() const = 0;
    virtual Element* GetChild(unsigned index) = 0;
    virtual const Element* GetChild(unsigned index) const = 0;
    virtual bool CanChangeAudioConfiguration() const = 0;
    virtual void SetAudioConfiguration(float sampleRate, ChannelConfig config) = 0;
    virtual float GetSampleRate() const = 0;
    virtual ChannelConfig GetChannelConfig() const = 0;
    virtual unsigned GetNumChannels() const = 0;
    virtual unsigned GetLatency(ElementThreadID side) const = 0;
    virtual unsigned GetMaxLatency() const = 0;
    virtual unsigned WantsFullOfflineBlocks() const = 0;
    virtual void SetTag(int tag) = 0;
    virtual int GetTag() const = 0;
    virtual unsigned GetNumLanes() const = 0;
    virtual unsigned GetNumParams() const = 0;
    virtual unsigned GetParamVersion() const = 0;
    /// Called with saved data whose version differs from `GetParamVersion`, before it is applied.
    virtual void UpgradeParams(ElementParamData& data) = 0;
    /// An unknown name reads float 0.
    virtual ElementParamValue GetParamValue(ElementThreadID side, const String& name) const = 0;
    /// Unknown names and values of another kind are ignored.
    virtual void SetParamValue(ElementThreadID side, const String& name, const ElementParamValue& value) = 0;
    virtual ElementParamMap& GetParamMap() = 0;
    virtual const ElementParamMap& GetParamMap() const = 0;
    virtual const ElementParamInfo& GetParamInfo(const String& name) const = 0;
    virtual Controller::ControllerSet* GetControllerSet() = 0;
    /// Brackets a batch of parameter changes; nests, and reaches the children.
    virtual void BeginStateChange() = 0;
    virtual void EndStateChange() = 0;
    /// Whether the element keeps state beyond its parameters; prepares the default extra state.
    virtual bool HasExtraState() = 0;
    virtual unsigned GetExtraBytesSize() const = 0;
    virtual void WriteDefaultExtraBytes(std::span<std::uint8_t> buffer) = 0;
    virtual unsigned GetDefaultExtraBytesSize() = 0;
    virtual void WriteExtraBytes(std::span<std::uint8_t> buffer) = 0;
    virtual void ReadExtraBytes(std::span<const std::uint8_t> buffer) = 0;
    /// Whether two extra-state blocks stand for the same state. Bytes by default; an element whose state
    /// has more than one written form (a default marker beside the values it stands for) says so here,
    /// so a preset is not reported as changed when only the form differs. UI thread.
    virtual bool SameExtraBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    virtual ElementTimeRange GetRenderedRange() const = 0;
    virtual ElementTimeRange GetRequestedRange() const = 0;
    virtual void Reset() = 0;
    virtual void ProcessBlock(unsigned frames, float* const* channels) = 0;
    virtual void ProcessLane(unsigned lane, unsigned frames, float* const* channels) = 0;
    virtual void PostCommand(DSPCommand* command) = 0;
    virtual void CommandCancelled(DSPCommand* command) = 0;
    virtual bool IsActive(ElementThreadID side) const = 0;
    virtual ElementProperties GetProperties() const = 0;
    virtual ElementKeyedValues& GetKeyedValues() = 0;
    virtual void EnableBypassFade(bool enable) = 0;
    virtual void OnWetBlock(unsigned frames, float* const* channels) = 0;
    virtual void OnDryBlock(unsigned frames, float* const* channels) = 0;
    virtual void ForceReset() = 0;

    const ElementKeyedValues& GetKeyedValues() const { return keyedValues_; }
    /// Publishes a named object, replacing one of the same name.
    void SetProperty(const String& name, std::any value) { properties_[name] = std::move(value); }

    float GetFloatParamByName(ElementThreadID side, const String& name) const;
    bool GetBoolParamByName(ElementThreadID side, const String& name) const;
    unsigned GetEnumParamByName(ElementThreadID side, const String& name) const;
    /// A copy of the named handle; an unbound float handle when the name is unknown.
    ElementParamHandle GetParamHandle(const String& name);
    ElementParamHandle GetParamHandle(const String& name) const;
    void VisitParams(ParamVisitor& visitor);
    Controller::FloatParam* GetFloatController(const String& name);
    Controller::BoolParam* GetBoolController(const String& name);
    Controller::EnumParam* GetEnumController(const String& name);

    /// Emitted first thing when the element is destroyed.
    Signal<>& GetDestroyedSignal();

protected:
    ElementProperties properties_;
    ElementKeyedValues keyedValues_;

private:
    std::unique_ptr<Signal<>> destroyed_;
};

/// Resets the element even when it is still clean from a previous reset.
void ForceResetElement(Element* element);

} // namespace DSP
