// The vocal element's saved state (its three patch titles) and the editor's patch and wavetable operations.

#include "dsp/product/LoomcraftDSP.h"

#include "dsp/framework/ElementDispatcherParam.h"
#include "dsp/product/LoomcraftDSPImpl.h"
#include "dsp/product/PatchTitles.h"
#include "dsp/voice/WavetableManager.h"
#include "dsp/voice/modes/ModeCarrierStage.h"
#include "dsp/voice/modes/SynthBank.h"

#include <algorithm>
#include <cstring>

namespace DSP {

namespace {

// Passed to MakeWavetableSet for each oscillator set loaded here; LFO tables are used as the
// manager returns them.
constexpr float kUpperTableHz = 18000.0f;

/// The element's parameters as the patch conversions see them; UI-side values.
class ElementModeParameters final : public SynthPatch::ModeParameters {
public:
    // Keeps only a reference, so an adapter must not outlive its element; the callers here create
    // one on the stack for a single conversion.
    explicit ElementModeParameters(const LoomcraftDSP& element)
        : element_(element)
    {
    }

    uint32_t IndexForName(const String& name) const override { return element_.ParamIndex(name); }
    SynthPatch::ParamKind KindOf(uint32_t index) const override
    {
        const auto& records = element_.GetImpl().paramRecords;
        // An index past the records counts as Float, which sends DefaultOf to its float branch
        // instead of reading outside the vector.
        return index < records.size() ? records[index].kind : SynthPatch::ParamKind::Float;
    }
    // The variant alternative returned follows KindOf, even when the lookup by name fails: a Bool
    // without a parameter gives `false`, a UInt gives `0u`, a Float gives `0.0f`.
    std::variant<float, bool, uint32_t> DefaultOf(uint32_t index) const override
    {
        const String& name = nameOf(index);
        switch (KindOf(index)) {
        case SynthPatch::ParamKind::Bool:
            if (const auto* p = element_.FindBoolParam(name))
                return p->GetDefault();
            return false;
        case SynthPatch::ParamKind::UInt:
            if (const auto* p = element_.FindEnumParam(name))
                return static_cast<uint32_t>(p->GetDefault());
            // The `u` suffix matters: a plain `0` would not select the variant's uint32_t
            // alternative.
            return 0u;
        case SynthPatch::ParamKind::Float:
            break;
        }
        if (const auto* p = element_.FindFloatParam(name))
            return p->GetDefault();
        return 0.0f;
    }
    // Reads the UI thread's copy of the values, so conversions that use it belong on that thread.
    std::variant<float, bool, uint32_t> CurrentOf(uint32_t index) const override
    {
        switch (KindOf(index)) {
        case SynthPatch::ParamKind::Bool:
            return element_.GetBoolParamValue(kUIThread, index);
        case SynthPatch::ParamKind::UInt:
            return static_cast<uint32_t>(element_.GetEnumParamValue(kUIThread, index));
        case SynthPatch::ParamKind::Float:
            break;
        }
        return element_.GetFloatParamValue(kUIThread, index);
    }

private:
    const String& nameOf(uint32_t index) const
    {
        // Static because the function returns a reference; a local empty String would be destroyed
        // before the caller could read it.
        static const String none;
        const auto& records = element_.GetImpl().paramRecords;
        return index < records.size() ? records[index].name : none;
    }

    const LoomcraftDSP& element_;
};

/// Puts one table into a mode's synthesizer bank and carries the one it replaces back to the UI thread,
/// where it is freed with the command.
class BankTableCommand final : public DSPCommand {
public:
    // Slot number that selects the LFO branch in executeDSP. It has to differ from every
    // oscillator index, or that oscillator's set would never reach SetOscillatorSet.
    static constexpr unsigned kLfo = 3;

    // Callers fill either `set` or `lfo` to match the slot and pass null for the other. The bank
    // is held by raw pointer, so it must still exist when the command executes.
    BankTableCommand(SynthBank& bank, unsigned slot, std::shared_ptr<const WavetableSet> set,
        std::shared_ptr<Instrument::Wavetable> lfo)
        : bank_(&bank)
        , slot_(slot)
        , set_(std::move(set))
        , lfo_(std::move(lfo))
    {
    }
    // Runs on the audio side, where the tables are already built; loading and conversion happened
    // before the command was posted.
    bool executeDSP() override
    {
        if (slot_ == kLfo)
            bank_->SetLfoTable(lfo_);
        else
            bank_->SetOscillatorSet(slot_, set_);
        return true;
    }
    bool executeUI() override
    {
        // Dropping the references here means that, if they are the last ones, the memory is
        // released on the UI thread and not during audio processing.
        set_.reset();
        lfo_.reset();
        return false;
    }

private:
    SynthBank* bank_;
    unsigned slot_;
    std::shared_ptr<const WavetableSet> set_;
    std::shared_ptr<Instrument::Wavetable> lfo_;
};

// Null stands for "no set": no manager, an empty name and a failed load all give it, and the
// caller still posts it to the bank.
std::shared_ptr<const WavetableSet> LoadOscillatorSet(Instrument::WavetableManager* manager, const String& name)
{
    if (!manager || name.IsEmpty())
        return nullptr;
    auto family = manager->loadWavetables(name);
    if (!family)
        return nullptr;
    return std::make_shared<const WavetableSet>(MakeWavetableSet(*family, kUpperTableHz));
}

std::shared_ptr<Instrument::Wavetable> LoadLfoTable(Instrument::WavetableManager* manager, const String& name)
{
    if (!manager || name.IsEmpty())
        return nullptr;
    // The emptiness check must precede `rbegin()`, since dereferencing it on an empty family is
    // undefined.
    auto family = manager->loadWavetables(name);
    // The LFO plays the family's last table.
    if (!family || family->empty())
        return nullptr;
    return family->rbegin()->second;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Extra state

unsigned LoomcraftDSP::GetExtraBytesSize() const
{
    // Builds the same text as WriteExtraBytes just to measure it, so the two must stay in step. A
    // title changed between the two calls can change the length.
    SynthPatch::ModeTitles titles;
    for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode)
        titles[mode - 1] = impl_->SynthSettings(mode).savedPatchTitle;
    return static_cast<unsigned>(SynthPatch::BuildExtraStateText(titles).size());
}

void LoomcraftDSP::WriteDefaultExtraBytes(std::span<std::uint8_t> buffer)
{
    const auto bytes = SynthPatch::DefaultExtraState();
    // Copies the shorter of the two lengths: a small buffer gets a truncated state, and a larger
    // one keeps its remaining bytes unchanged.
    std::copy_n(bytes.begin(), std::min(bytes.size(), buffer.size()), buffer.begin());
}

unsigned LoomcraftDSP::GetDefaultExtraBytesSize()
{
    return static_cast<unsigned>(SynthPatch::DefaultExtraState().size());
}

void LoomcraftDSP::WriteExtraBytes(std::span<std::uint8_t> buffer)
{
    SynthPatch::ModeTitles titles;
    for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode)
        titles[mode - 1] = impl_->SynthSettings(mode).savedPatchTitle;
    const std::string text = SynthPatch::BuildExtraStateText(titles);
    // Only the text's own characters are copied, without a terminating zero, and never more than
    // the buffer holds.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size()));
}

void LoomcraftDSP::ReadExtraBytes(std::span<const std::uint8_t> buffer)
{
    const SynthPatch::ModeTitles titles = SynthPatch::ReadExtraStateTitles(buffer);
    // Without patch folders no title can be looked up, so each mode keeps its current patch and
    // titles.
    if (!impl_->patchFolders)
        return;
    for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode)
        loadTitledPatchForMode(mode, titles[mode - 1]);
}

bool LoomcraftDSP::SameExtraBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const
{
    return SynthPatch::SameExtraStateTitles(a, b);
}

void LoomcraftDSP::loadTitledPatchForMode(unsigned mode, const String& title)
{
    // Stays null when there are no folders or none for this mode; FindTitledPatch is called either
    // way and supplies the patch to load.
    SynthPatch::PatchFolder* folder = nullptr;
    if (impl_->patchFolders) {
        auto found = impl_->patchFolders->find(mode);
        if (found != impl_->patchFolders->end())
            folder = &found->second;
    }
    SynthPatch::TitledPatch titled = SynthPatch::FindTitledPatch(folder, mode, title);
    LoadPatchForMode_UIThread(mode, std::move(titled.patch));
    // A patch that is not there shows as missing, but the state keeps asking for it.
    impl_->SynthSettings(mode).savedPatchTitle = titled.savedTitle;
}

// ---------------------------------------------------------------------------------------------------
// Editor operations

void LoomcraftDSP::SetLFOWavetableForMode_UIThread(unsigned mode, String name)
{
    mode = SynthPatch::NormaliseMode(mode);
    Impl& d = *impl_;
    auto table = LoadLfoTable(d.wavetableManager.get(), name);
    // The name is recorded even when loading gave null, so the getter and a patch built from this
    // mode still report what was chosen.
    d.SynthSettings(mode).lfoTable = name;
    PostCommand(
        new BankTableCommand(d.CarrierStage(mode).GetSynth(), BankTableCommand::kLfo, nullptr, std::move(table)));
}

void LoomcraftDSP::SetOscillatorTableForMode_UIThread(unsigned mode, String name, unsigned oscillator)
{
    mode = SynthPatch::NormaliseMode(mode);
    // Rejected before anything is loaded or stored, because the index is used both for the
    // settings array and as the bank slot.
    if (oscillator >= SynthPatch::kOscillatorCount)
        return;
    Impl& d = *impl_;
    auto set = LoadOscillatorSet(d.wavetableManager.get(), name);
    d.SynthSettings(mode).oscillatorTables[oscillator] = name;
    PostCommand(new BankTableCommand(d.CarrierStage(mode).GetSynth(), oscillator, std::move(set), nullptr));
}

void LoomcraftDSP::LoadPatchForMode_UIThread(unsigned mode, SynthPatch::Patch patch)
{
    mode = SynthPatch::NormaliseMode(mode);
    Impl& d = *impl_;
    // Called before the settings change, so a callback that asks for this mode's titles or table
    // names still gets the previous patch's.
    if (patchLoaded_)
        (*patchLoaded_)();
    SynthModeSettings& settings = d.SynthSettings(mode);
    settings.patchTitle = patch.title;
    settings.savedPatchTitle = patch.title;

    // Converted once, then used twice: the table names go to the settings for the getters, and the
    // whole data goes to LoadPatchResources.
    const SynthPatch::SynthPatchData data = ApplyPatchToMode(mode, patch);
    settings.oscillatorTables = data.oscillatorTables;
    settings.lfoTable = data.lfoTable;
    PatchResources resources = LoadPatchResources(data, d.wavetableManager.get());

    // The command runs after this function has returned, so the lambda captures the pointer and
    // mode by value. Pending slots are indexed from zero: mode 2 uses `pendingPatches[1]`.
    Impl* impl = &d;
    PostCommand(new PatchLoadCommand(
        *d.pendingPatches[mode - 1], std::move(resources), [impl, mode] { return impl->BankRendered(mode); }));
}

// Despite its name it changes nothing in the element; it returns the converted data, and
// LoadPatchForMode_UIThread puts that into effect.
SynthPatch::SynthPatchData LoomcraftDSP::ApplyPatchToMode(unsigned mode, const SynthPatch::Patch& patch) const
{
    const ElementModeParameters parameters(*this);
    return SynthPatch::MakePatchData(patch, SynthPatch::ModeName(SynthPatch::NormaliseMode(mode)), parameters);
}

SynthPatch::Patch LoomcraftDSP::BuildPatchFromMode(unsigned mode) const
{
    mode = SynthPatch::NormaliseMode(mode);
    const SynthModeSettings& settings = impl_->SynthSettings(mode);
    const ElementModeParameters parameters(*this);
    // Uses the saved title, not the shown one, so a patch built while the requested one is missing
    // carries the requested title. Table names come from the settings because the parameters do
    // not hold them.
    return SynthPatch::MakePatch(
        settings.savedPatchTitle, SynthPatch::ModeName(mode), parameters, settings.oscillatorTables, settings.lfoTable);
}

String LoomcraftDSP::GetPatchTitleForMode(unsigned mode) const
{
    return impl_->SynthSettings(SynthPatch::NormaliseMode(mode)).patchTitle;
}

String LoomcraftDSP::GetLFOWavetableForMode(unsigned mode) const
{
    return impl_->SynthSettings(SynthPatch::NormaliseMode(mode)).lfoTable;
}

String LoomcraftDSP::GetOscillatorTableForMode(unsigned mode, unsigned oscillator) const
{
    const SynthModeSettings& settings = impl_->SynthSettings(SynthPatch::NormaliseMode(mode));
    // An oscillator index out of range yields an empty name instead of reading past the array.
    return oscillator < SynthPatch::kOscillatorCount ? settings.oscillatorTables[oscillator] : String();
}

} // namespace DSP
