/*
 * Lets the host count, describe, read and write parameters, and tells it about edits made inside
 * the plugin. Two numberings exist side by side: the automatable parameters of the parameter set,
 * and all parameters of all elements. Both share describeParam, readParamValue and
 * writeParamValue, which switch on the three kinds of handle: float, on/off and index. The request
 * context picks the side of a value, with kProcessingContext for the DSP thread's copy and the
 * UI's copy for anything else. Edits go back to the host through notifyGesture, unless a
 * reconfiguration is under way.
 */
#include "plugin/Plugin.h"

#include "base/Atomic.h"
#include "base/Thread.h"
#include "base/Translator.h"
#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/ElementParamHandleInfo.h"
#include "plugin/ParamSetImpl.h"
#include "plugin/PluginDefinition.h"
#include "plugin/PluginInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

using namespace PluginInternal;

// ---------------------------------------------------------------------------------------------------------
// Host parameters

String Plugin::translate(const String& text) const
{
    // Texts are written in English, so without a translator or with an English one they are
    // returned unchanged.
    const std::shared_ptr<Language::Translator>& translator = getDefinition().getTranslator();
    if (!translator || translator->getLanguage() == Language::LanguageIndex::English)
        return text;
    return translator->translate(text);
}

// Brings the three kinds to the host's single float form. On/off becomes 1 or 0, and an index is
// converted directly, which is exact up to 2^24.
float Plugin::readParamValue(const DSP::ElementParamHandle& handle, DSP::ElementThreadID side) const
{
    switch (handle.index()) {
    case 0:
        return std::get<0>(handle).GetValue(side);
    case 1:
        return std::get<1>(handle).GetValue(side) ? 1.0f : 0.0f;
    default:
        return static_cast<float>(std::get<2>(handle).GetValue(side));
    }
}

// Converts the host's float to the parameter's own kind, stores it on the side that context names,
// and asks for a refresh only if the stored value changed. Pending latency requests are handled at
// the end even when nothing changed.
void Plugin::writeParamValue(std::uint32_t context, const DSP::ElementParamHandle& handle, float value)
{
    const bool processing = context == kProcessingContext;
    const DSP::ElementThreadID side = processing ? DSP::kDSPThread : DSP::kUIThread;
    const bool markThread = processing;
    // Marks this thread as the processing thread for the length of the write, so element code
    // reached through SetValue can tell which side it runs on.
    if (markThread)
        currentProcessingThread_.set(Util::Thread::CurrentThread());
    // Clears the mark on every way out, including an exception from element code. A mark left
    // behind would make later calls on this thread look like processing.
    struct Unmark {
        Plugin& plugin;
        bool active;
        ~Unmark()
        {
            if (active)
                plugin.currentProcessingThread_.valid = false;
        }
    } unmark{*this, markThread};
    Util::ScopedFloatingPointGuard guard;

    const DSP::ParamValueSource source{DSP::kOriginHost, side};
    bool changed = false;
    // A NaN passes every clamp, so it never reaches an element.
    if (!std::isnan(value)) {
        switch (handle.index()) {
        case 0: {
            const auto& param = std::get<0>(handle);
            // A host may send the same value again and again; only a real difference is stored and
            // reported.
            if (!(param.GetValue(side) == value)) {
                param.SetValue(side, value, source);
                changed = true;
            }
            break;
        }
        case 1: {
            const auto& param = std::get<1>(handle);
            // The switch point is the middle of the range: 0.5 turns the parameter on, 0.49 turns
            // it off.
            const bool on = value >= 0.5f;
            if (param.GetValue(side) != on) {
                param.SetValue(side, on, source);
                changed = true;
            }
            break;
        }
        default: {
            const auto& param = std::get<2>(handle);
            // Rounds to the nearest integer with halves away from zero, then limits the result to
            // what an unsigned word can hold: 2.5 becomes 3, and -3.2 becomes -3 and then 0. The
            // work is in double because float cannot hold UINT32_MAX exactly, and converting a
            // value outside the word's range would be undefined.
            const double rounded = value >= 0.0f ? std::floor(double(value) + 0.5) : std::ceil(double(value) - 0.5);
            const double clampedToWord = std::clamp(rounded, 0.0, double(UINT32_MAX));
            const auto index = static_cast<unsigned int>(clampedToWord);
            if (param.GetValue(side) != index) {
                param.SetValue(side, index, source);
                changed = true;
            }
            break;
        }
        }
    }
    // The processing side only leaves a request for later, while the UI side can post to the
    // editor at once.
    if (changed) {
        if (processing)
            requestElementRefresh();
        else
            requestEditorRefresh();
    }
    // Each side has its own request word, so neither takes the other's request. The UI side
    // refreshes the DSP set before it updates the latency; the processing side goes straight to
    // the update.
    if (!processing) {
        if (Atomic::CompareAndSwap(&latencyRequestUI_, 0u, 1u)) {
            refreshDSPSet();
            updateLatency(kUIContext, true);
        }
    } else if (Atomic::CompareAndSwap(&latencyRequestProcessing_, 0u, 1u)) {
        updateLatency(kProcessingContext, true);
    }
}

// Fills the fields that both kinds of host record share. Texts that do not fit are cut to the
// field's size less one byte for the terminator. The fields automatable, automatable2 and zero are
// left to the caller.
template <class Record>
void Plugin::describeParam(const String& name, const DSP::ElementParamHandle& handle, Record& record) const
{
    CopyText(record.name, sizeof record.name, translate(name));
    String labels;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
    switch (handle.index()) {
    case 0: {
        const auto& param = std::get<0>(handle);
        minimum = param.GetRange().min;
        maximum = param.GetRange().max;
        defaultValue = param.GetDefault();
        break;
    }
    case 1: {
        const auto& param = std::get<1>(handle);
        minimum = param.GetRange().min ? 1.0f : 0.0f;
        maximum = param.GetRange().max ? 1.0f : 0.0f;
        defaultValue = param.GetDefault() ? 1.0f : 0.0f;
        break;
    }
    default: {
        const auto& param = std::get<2>(handle);
        const auto range = param.GetRange();
        // Joins the names of all values with tabs, so a range of 0 to 2 gives three labels and two
        // tabs. The break at UINT32_MAX is needed because the next increment would wrap to 0 and
        // the loop would never end.
        for (unsigned i = range.min; i <= range.max && range.min <= range.max; ++i) {
            if (i != range.min)
                labels += '\t';
            labels += translate(param.GetValueName(i));
            if (i == UINT32_MAX)
                break;
        }
        minimum = static_cast<float>(range.min);
        maximum = static_cast<float>(range.max);
        defaultValue = static_cast<float>(param.GetDefault());
        break;
    }
    }
    CopyText(record.labels, sizeof record.labels, labels);
    const DSP::ElementParamInfo& info = DSP::InfoOf(handle);
    CopyText(record.units, sizeof record.units, info.GetUnits());
    // The kind is the handle's position among the alternatives: 0 for float, 1 for on/off, 2 for
    // index.
    record.kind = static_cast<std::uint32_t>(handle.index());
    record.infoKind = static_cast<std::uint32_t>(info.GetKind());
    record.minimum = minimum;
    record.maximum = maximum;
    record.defaultValue = defaultValue;
    record.infoFlag = info.HasMinusInfinityFloor() ? 1 : 0;
    // Numbers above kDefaultNumber are reported as kDefaultNumber.
    record.infoValue = std::min(info.GetNumber(), DSP::ElementParamInfo::kDefaultNumber);
}

std::int32_t Plugin::getParamCount(TessalyCountBlock* block)
{
    const DSP::ParamSetBase* params = getParamSet();
    block->count = params ? static_cast<std::uint32_t>(params->GetAutomatableParams().size()) : 0;
    return TESSALY_OK;
}

// The host asks getParamCount first and passes the same number here. Any other count is refused
// before a record is written, so the array and the list cannot differ in length. With no
// parameters a null array is accepted.
std::int32_t Plugin::getParamInfo(std::uint32_t count, TessalyParamInfo* records)
{
    const DSP::ParamSetBase* params = getParamSet();
    const std::size_t size = params ? params->GetAutomatableParams().size() : 0;
    if (count != size)
        return TESSALY_BAD_REQUEST;
    if (size != 0 && records == nullptr)
        return TESSALY_NO_ARGUMENT;
    for (std::size_t i = 0; i < size; ++i) {
        const DSP::ParamSetEntry& entry = params->GetAutomatableParams()[i];
        TessalyParamInfo& record = records[i];
        describeParam(entry.name, entry.handle, record);
        record.automatable = 1;
        record.automatable2 = 1;
        record.zero = 0;
    }
    return TESSALY_OK;
}

// Reads the side that context names. In the processing context the thread is marked around the
// read, as in writeParamValue.
std::int32_t Plugin::getParamValue(std::uint32_t context, TessalyParamValueBlock* block)
{
    const DSP::ParamSetBase* params = getParamSet();
    if (!params || block->index >= params->GetAutomatableParams().size())
        return TESSALY_BAD_REQUEST;
    const bool processing = context == kProcessingContext;
    if (processing)
        currentProcessingThread_.set(Util::Thread::CurrentThread());
    block->value = readParamValue(
        params->GetAutomatableParams()[block->index].handle, processing ? DSP::kDSPThread : DSP::kUIThread);
    if (processing)
        currentProcessingThread_.valid = false;
    return TESSALY_OK;
}

std::int32_t Plugin::setParamValue(std::uint32_t context, TessalyParamValueBlock* block)
{
    DSP::ParamSetBase* params = getParamSet();
    if (!params || block->index >= params->GetAutomatableParams().size())
        return TESSALY_BAD_REQUEST;
    // The hook sees the change first. If it returns 1 it has taken the change over: nothing is
    // written, yet the host is told it succeeded.
    if (paramChangeHook_ && paramChangeHook_(context, block->index) == 1)
        return TESSALY_OK;
    // The handle is copied: the write may run element code that rebuilds nothing, but the list is not ours.
    const DSP::ElementParamHandle handle = params->GetAutomatableParams()[block->index].handle;
    writeParamValue(context, handle, block->value);
    return TESSALY_OK;
}

// Adds up the parameters of all elements, automatable or not. Without a DSP set the count is 0.
std::int32_t Plugin::getElementParamCount(TessalyCountBlock* block)
{
    std::uint32_t count = 0;
    if (DSP::DSPSetImpl* set = getDSPSet())
        for (const auto& [name, element] : set->GetElements())
            count += static_cast<std::uint32_t>(element->GetParamMap().size());
    block->count = count;
    return TESSALY_OK;
}

std::int32_t Plugin::getElementParamInfo(std::uint32_t count, TessalyElementParamInfo* records)
{
    TessalyCountBlock total{};
    // Counted afresh so that the host's number is checked against the very maps walked below,
    // which keeps i inside the records.
    getElementParamCount(&total);
    if (count != total.count)
        return TESSALY_BAD_REQUEST;
    if (count != 0 && records == nullptr)
        return TESSALY_NO_ARGUMENT;
    const DSP::ParamSetBase* params = getParamSet();
    std::size_t i = 0;
    for (const auto& [elementName, element] : getDSPSet()->GetElements()) {
        for (const auto& [paramName, handle] : element->GetParamMap()) {
            TessalyElementParamInfo& record = records[i++];
            // The element's name goes in front because several elements may use the same parameter
            // name: "Filter" and "Gain" give "Filter Gain". describeParam then translates the
            // joined text as a whole.
            describeParam(String("%1 %2").Arg(elementName).Arg(paramName), handle, record);
            record.automatable = 0;
            record.automatable2 = 0;
            record.zero = 0;
            // Looks for the same handle in the automatable list, so the host can link the two
            // numberings. automatableIndex is written only on a match and means something only
            // where automatable is 1.
            if (params) {
                const auto& entries = params->GetAutomatableParams();
                for (std::size_t a = 0; a < entries.size(); ++a) {
                    if (entries[a].handle == handle) {
                        record.automatable = 1;
                        record.automatable2 = 1;
                        record.automatableIndex = static_cast<std::uint32_t>(a);
                        break;
                    }
                }
            }
        }
    }
    return TESSALY_OK;
}

// The index counts through elementParams_, not through the automatable list that getParamValue
// uses, so the two kinds of index must not be mixed.
std::int32_t Plugin::getElementParamValue(std::uint32_t context, TessalyParamValueBlock* block)
{
    if (block->index >= elementParams_.size())
        return TESSALY_BAD_REQUEST;
    const bool processing = context == kProcessingContext;
    if (processing)
        currentProcessingThread_.set(Util::Thread::CurrentThread());
    block->value = readParamValue(elementParams_[block->index].handle, processing ? DSP::kDSPThread : DSP::kUIThread);
    if (processing)
        currentProcessingThread_.valid = false;
    return TESSALY_OK;
}

// Writes directly, without asking paramChangeHook_ as setParamValue does.
std::int32_t Plugin::setElementParamValue(std::uint32_t context, TessalyParamValueBlock* block)
{
    if (block->index >= elementParams_.size())
        return TESSALY_BAD_REQUEST;
    const DSP::ElementParamHandle handle = elementParams_[block->index].handle;
    writeParamValue(context, handle, block->value);
    return TESSALY_OK;
}

// True while a reconfiguration runs or its state is still parked. Values that move then come from
// the restore and not from the user, so the host must not record them as edits.
bool Plugin::gesturesSuppressed() const { return reconfiguring_ || !pendingState_.empty() || reconfigureGuard_; }

// Translates element and name into the host's index and sends the UI side's current value along
// with the notice.
void Plugin::notifyGesture(std::int32_t kind, const DSP::Element* element, const String& name)
{
    const DSP::ParamSetBase* params = getParamSet();
    if (!params)
        return;
    const checked_value<unsigned> index = params->findParam(element, name);
    if (!index.m_bValid)
        return; // not automatable: the host never hears of it
    notifyHostParam(kUIContext, kind, static_cast<std::int32_t>(index.m_val),
        readParamValue(params->GetAutomatableParams()[index.m_val].handle, DSP::kUIThread));
}

// Sent only while an editor view is open. onParamEndEdit tests the same conditions.
void Plugin::onParamBeginEdit(const DSP::Element* element, const String& name)
{
    if (!gesturesSuppressed() && hasEditorView())
        notifyGesture(TESSALY_PARAM_BEGIN, element, name);
}

void Plugin::onParamEndEdit(const DSP::Element* element, const String& name)
{
    if (!gesturesSuppressed() && hasEditorView())
        notifyGesture(TESSALY_PARAM_END, element, name);
}

void Plugin::onParamChanged(const DSP::Element* element, const String& name)
{
    if (gesturesSuppressed())
        return;
    // The editor hears of every change that is not suppressed, even for a parameter the host
    // cannot automate; notifyGesture sorts those out afterwards.
    if (editor_)
        editor_->onParamChanged(element, name);
    notifyGesture(TESSALY_PARAM_CHANGE, element, name);
}
