/*
 * Routes reads and writes of an element's parameters, addressed by position and side, to the typed
 * record that holds both copies. The whole-table passes work in order: SyncAll copies newer DSP
 * values up, then NotifyAll announces the ones that changed. PushAll instead hands the current DSP
 * values to setters and forwarders, changed or not.
 */
#include "dsp/framework/ParamDispatchTable.h"

namespace DSP {

ElementParamValue ParamDispatchTable::GetValue(ElementThreadID side, unsigned position) const
{
    const DispatchInfoBase* record = GetRecord(position);
    if (record == nullptr)
        return 0.0f;
    // The type index makes each static_cast valid; the numbering must match TypeIndexOf, and
    // anything past 0 and 1 is read as unsigned.
    switch (record->GetTypeIndex()) {
    case 0: {
        const auto* info = static_cast<const DispatchInfo<float>*>(record);
        return side == kDSPThread ? info->GetDSPValue() : info->GetUIValue();
    }
    case 1: {
        const auto* info = static_cast<const DispatchInfo<bool>*>(record);
        return side == kDSPThread ? info->GetDSPValue() : info->GetUIValue();
    }
    default: {
        const auto* info = static_cast<const DispatchInfo<unsigned>*>(record);
        return side == kDSPThread ? info->GetDSPValue() : info->GetUIValue();
    }
    }
}

void ParamDispatchTable::SetValue(
    ElementThreadID side, unsigned position, const ElementParamValue& value, ParamValueSource source)
{
    DispatchInfoBase* record = GetRecord(position);
    if (record == nullptr || record->GetTypeIndex() != value.index())
        return;
    switch (value.index()) {
    case 0:
        static_cast<DispatchInfo<float>*>(record)->Set(std::get<0>(value), side, source);
        break;
    case 1:
        static_cast<DispatchInfo<bool>*>(record)->Set(std::get<1>(value), side, source);
        break;
    default:
        static_cast<DispatchInfo<unsigned>*>(record)->Set(std::get<2>(value), side, source);
        break;
    }
}

bool ParamDispatchTable::SyncAll()
{
    bool changed = false;
    // SyncFromDSP stands left of the || so that short-circuiting cannot skip a record once an
    // earlier one has changed.
    for (auto& record : records_)
        changed = record->SyncFromDSP() || changed;
    return changed;
}

void ParamDispatchTable::NotifyAll()
{
    for (auto& record : records_)
        record->NotifyUI();
}

void ParamDispatchTable::PushAll()
{
    for (auto& record : records_)
        record->PushToSetters();
}

} // namespace DSP
