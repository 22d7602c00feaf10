#pragma once

#include "dsp/framework/DSPCommand.h"
#include "dsp/product/SynthPatch.h"
#include "dsp/voice/modes/SynthBank.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Instrument {
class Wavetable;
class WavetableManager;
} // namespace Instrument

namespace DSP {

/// Everything a patch brings to a mode's synthesizer, built on the UI thread so that the audio thread
/// only exchanges pointers.
struct PatchResources {
    std::shared_ptr<const std::vector<SynthPatch::SynthPatchData::Param>> params;
    std::array<std::shared_ptr<const WavetableSet>, SynthPatch::kOscillatorCount> oscillatorSets{};
    std::shared_ptr<Instrument::Wavetable> lfoTable;
};

/// Looks up the patch's wavetables (unknown or empty names give no table). UI thread; the manager may be null.
PatchResources LoadPatchResources(const SynthPatch::SynthPatchData& data, Instrument::WavetableManager* manager);

/// A mode's patch on its way in: it waits for the mode's synthesizer to fade to silence, then swaps the
/// tables and writes the values. When the synthesizer is not being rendered (mode off or fed from the
/// side chain) its crossfade would never run, so the patch applies at once. Audio thread only.
class PendingPatch {
public:
    using ParamWriter = std::function<void(const SynthPatch::SynthPatchData::Param&)>;

    /// `writer` sets one value on the processing side; `refresh` asks the host to redraw later.
    PendingPatch(SynthBank& bank, ParamWriter writer, std::function<void()> refresh);

    /// Takes over `incoming` and leaves in it what this record held before (a patch that never got
    /// applied, or the tables the last patch replaced), for the caller to release off the audio thread.
    void Submit(PatchResources& incoming, bool bankRendered) noexcept;
    bool IsPending() const noexcept { return pending_; }

private:
    void apply() noexcept;

    SynthBank* bank_ = nullptr;
    ParamWriter writer_;
    std::function<void()> refresh_;
    PatchResources resources_;
    bool pending_ = false;
};

/// Carries a patch to the audio thread and its leftovers back to the UI thread, where they are freed
/// with the command.
class PatchLoadCommand final : public DSPCommand {
public:
    PatchLoadCommand(PendingPatch& target, PatchResources resources, std::function<bool()> bankRendered)
        : target_(&target)
        , resources_(std::move(resources))
        , bankRendered_(std::move(bankRendered))
    {
    }
    bool executeDSP() override
    {
        target_->Submit(resources_, bankRendered_ && bankRendered_());
        return true;
    }
    bool executeUI() override
    {
        resources_ = PatchResources{};
        return false;
    }

private:
    PendingPatch* target_;
    PatchResources resources_;
    std::function<bool()> bankRendered_;
};

} // namespace DSP
