#include "dsp/product/PendingPatch.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/voice/WavetableManager.h"

#include <utility>

namespace DSP {

namespace {
constexpr float kUpperTableHz = 18000.0f;
}

PatchResources LoadPatchResources(const SynthPatch::SynthPatchData& data, Instrument::WavetableManager* manager)
{
    PatchResources resources;
    resources.params = std::make_shared<const std::vector<SynthPatch::SynthPatchData::Param>>(data.params);
    if (!manager)
        return resources;
    for (unsigned n = 0; n < SynthPatch::kOscillatorCount; ++n) {
        if (data.oscillatorTables[n].IsEmpty())
            continue;
        if (auto family = manager->loadWavetables(data.oscillatorTables[n]))
            resources.oscillatorSets[n]
                = std::make_shared<const WavetableSet>(MakeWavetableSet(*family, kUpperTableHz));
    }
    if (!data.lfoTable.IsEmpty()) {
        // The LFO plays the family's last table.
        if (auto family = manager->loadWavetables(data.lfoTable); family && !family->empty())
            resources.lfoTable = family->rbegin()->second;
    }
    return resources;
}

PendingPatch::PendingPatch(SynthBank& bank, ParamWriter writer, std::function<void()> refresh)
    : bank_(&bank)
    , writer_(std::move(writer))
    , refresh_(std::move(refresh))
{
}

void PendingPatch::Submit(PatchResources& incoming, bool bankRendered) noexcept
{
    std::swap(resources_, incoming);
    pending_ = true;
    if (!bankRendered) {
        apply();
        return;
    }
    CrossfadeBypass& fader = bank_->TableCrossfader();
    // Only `this` is captured, so the function fits its small buffer and nothing is allocated here.
    fader.SetChangeFunction([this](CrossfadeBypass* f) {
        apply();
        f->EndChange();
    });
    fader.BeginChange();
}

void PendingPatch::apply() noexcept
{
    if (!pending_)
        return;
    // The bank hands back the tables it replaces; they stay here until the next patch carries them
    // to the UI thread, so nothing is freed on the audio thread.
    for (uint32_t n = 0; n < SynthPatch::kOscillatorCount; ++n)
        bank_->SetOscillatorSet(n, resources_.oscillatorSets[n]);
    bank_->SetLfoTable(resources_.lfoTable);
    if (resources_.params && writer_)
        for (const auto& param : *resources_.params)
            writer_(param);
    pending_ = false;
    if (refresh_)
        refresh_();
}

} // namespace DSP
