/*
 * Runs the plugin's audio block through the element set and ties MIDI, presets and configuration
 * changes to that set. The constructor builds the set and its helpers, then keeps the MIDI
 * handler's voice controller in step with the vocal element through two signals. Each block cleans
 * the input, plays MIDI into the voices in slices, then lets the elements work one after another
 * on the same channel buffers. The preset hub made here works through objects this transform owns,
 * so it must not be used after the transform is gone.
 */
#include "plugin/product/Transform.h"

#include "dsp/blocks/InputGuard.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/Vector.h"
#include "dsp/effects/Convolve.h"
#include "dsp/effects/Distort.h"
#include "dsp/effects/GlobalElement.h"
#include "dsp/effects/LCDelay.h"
#include "dsp/effects/LCFilter.h"
#include "dsp/effects/MIDIHandler.h"
#include "dsp/effects/OutputGain.h"
#include "dsp/effects/Shred.h"
#include "dsp/meter/Level.h"
#include "dsp/meter/Spectrum.h"
#include "dsp/product/LoomcraftDSP.h"
#include "plugin/Plugin.h"
#include "plugin/PluginPresetAccess.h"
#include "preset/LCPresetHub.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetState.h"
#include "preset/ProductElementBypass.h"

#include <algorithm>

namespace DSP {

namespace {

/// Closes the vocal element's block scope however the block ends.
class BlockScope {
public:
    // Opening the block in the constructor pairs it with the close in the destructor. Copying is
    // deleted because a copy would close the same block twice.
    BlockScope(LoomcraftDSP& vocal, std::uint32_t frames)
        : vocal_(&vocal)
    {
        vocal_->ProcessFromTransform(frames);
    }
    ~BlockScope() { vocal_->EndTransformBlock(); }
    BlockScope(const BlockScope&) = delete;
    BlockScope& operator=(const BlockScope&) = delete;

private:
    LoomcraftDSP* vocal_;
};

} // namespace

// The preset bypass takes references to the set and the preset access, so both must be built
// first; the member order in the class guarantees that. The first configuration is set last, when
// both signal handlers are already connected.
Transform::Transform(Plugin* plugin, std::uint32_t delayTimeMs)
    : StudioTransformBase(plugin, delayTimeMs)
    , presetAccess_(std::make_unique<PluginPresetAccess>(*plugin))
    , set_(std::make_unique<DSPSet>(plugin))
    , presetBypass_(std::make_unique<Preset::ProductElementBypass>(*set_, *presetAccess_))
    , midi_(std::make_shared<LoomcraftElements::MIDIHandler>())
{
    // The old voice controller goes with the old vocal element; the handler must not reach it meanwhile.
    getConfigurationChangingSignal().connect(this, [this] { midi_->setVoiceController({nullptr, false}); });
    getConfigurationChangedSignal().connect(this, [this] {
        // Without a vocal element the handler keeps the empty controller it was given when the
        // change began.
        if (LoomcraftDSP* vocal = set_->getVocal())
            midi_->setVoiceController({&vocal->GetVoiceController(), true});
    });
    setAudioConfiguration(plugin->getChannelConfig(), plugin->getSampleRate());
}

Transform::~Transform()
{
    // The signal handlers use the MIDI handler and the set, so they are disconnected before either
    // goes. The MIDI handler and the bypass both refer into the set, so the set is released after
    // them.
    DisconnectTracked();
    midi_.reset();
    presetBypass_.reset();
    set_.reset();
}

void Transform::queueMIDI(std::uint32_t count, const std::int32_t* messages, const std::int32_t* offsets)
{
    midi_->queueMIDI(static_cast<int>(count), messages, offsets);
}

void Transform::beginHostBlock(std::uint32_t frames) { midi_->beginHostBlock(frames); }

void Transform::setPresetChangingBypass(bool bypass)
{
    // Both the base class and the element set have to learn of the switch.
    StudioTransformBase::setPresetChangingBypass(bypass);
    set_->setPresetChangingBypass(bypass);
}

bool Transform::allElementsProcessing() { return set_->allElementsProcessing(); }

bool Transform::isGlobalBypassed()
{
    return set_->getGlobal()->GetBoolParamValue(kDSPThread, LoomcraftElements::Global::kGlobalBypass);
}

bool Transform::HasSideChain(std::uint32_t channels, float* const* pointers)
{
    // The zero test is needed because all_of is true for an empty range. Two channels of which one
    // is null count as no side chain.
    if (channels == 0 || pointers == nullptr)
        return false;
    return std::all_of(pointers, pointers + channels, [](const float* channel) { return channel != nullptr; });
}

void Transform::process(std::uint32_t frames, float* const* channels)
{
    DSPSet& set = *set_;
    LoomcraftDSP& vocal = *set.getVocal();
    // The voice enters here, before any element keeps a memory of it: what cannot be played is silence.
    const std::uint32_t mainChannels = getPlugin()->getMainChannelCount();
    // Source and destination are the same buffer, so the input is cleaned in place.
    for (std::uint32_t c = 0; c < mainChannels; ++c)
        if (channels[c] != nullptr)
            InputGuard::Silence(frames, channels[c], channels[c]);
    set.getGlobal()->RunWaitingCommands();

    // The scope lasts to the end of the function, so the vocal element's block stays open while
    // its dry bus is read further down.
    BlockScope scope(vocal, frames);
    for (std::uint32_t left = frames; left > 0;) {
        // A block of 100 frames runs as slices of 32, 32, 32 and 4. MIDI goes first in each slice
        // so that the voices advance with its events already applied.
        const std::uint32_t slice = std::min(left, kMIDISliceFrames);
        midi_->process(slice);
        vocal.AdvanceNoteVoices(slice);
        left -= slice;
    }

    Plugin& plugin = *getPlugin();
    Plugin::BusView side;
    if (plugin.getBusCount() > 0)
        side = plugin.getChannelBufferView(0);
    const bool sideChain = HasSideChain(side.channels, side.pointers);
    // The flag nearly always holds from the block before: a read of it is cheaper than a write of the same.
    LoomcraftElements::Global& global = *set.getGlobal();
    if (global.GetBoolParamValue(kDSPThread, LoomcraftElements::Global::kMayHaveSideChain) != sideChain)
        global.SetBoolParamValue(kDSPThread, LoomcraftElements::Global::kMayHaveSideChain, sideChain);
    plugin.requestElementRefresh();
    // The side chain has to be in place before the vocal element processes the block below.
    if (sideChain)
        vocal.SetSidechainInput(MultichannelBufferView<const float>(side.channels, side.frames, side.pointers));

    // Each element overwrites the buffers with its result, so this order is the signal chain:
    // distortion, for instance, feeds the filter.
    vocal.ProcessBlock(frames, channels);
    set.getDistort()->ProcessBlock(frames, channels);
    set.getFilter()->ProcessBlock(frames, channels);
    set.getConvolve()->ProcessBlock(frames, channels);
    set.getShred()->ProcessBlock(frames, channels);
    set.getDelay()->ProcessBlock(frames, channels);

    // The effects have seen the voices; the singer's own delayed signal joins after them.
    const std::uint32_t vocalChannels = vocal.GetNumChannels();
    // The wet gain is applied before the dry voice is added, so it scales the effects' output and
    // not the dry signal.
    vocal.ApplyWetGain(MultichannelBufferView<float>(vocalChannels, frames, channels));
    const MultichannelBufferView<float> dry = vocal.GetDryBus();
    // The loop stops at the smaller of the two channel counts and skips a channel that has no
    // buffer on either side.
    for (std::uint32_t c = 0; c < vocalChannels && c < dry.GetNumChannels(); ++c)
        if (const float* source = dry.GetChannel(c); source != nullptr && channels[c] != nullptr)
            IPP::AddInPlace(frames, source, channels[c]);

    // The gain runs before the level and spectrum meters, so they show the signal after it.
    set.getOutputGain()->ProcessBlock(frames, channels);
    set.getOutputLevel()->ProcessBlock(frames, channels);
    set.getSpectrum()->ProcessBlock(frames, channels);
}

std::unique_ptr<Preset::PresetFileFactoryBase> Transform::createPresetFileFactory()
{
    return std::make_unique<Preset::LCPluginPresetFileFactory>(*presetAccess_);
}

std::unique_ptr<Preset::PresetHubBase> Transform::createPresetHub()
{
    // The cast gives null when the element is absent or of another type. Together with a missing
    // factory or binding, that yields no hub at all.
    auto* state = dynamic_cast<PresetState::PresetState*>(set_->GetElement(String("PresetState")).get());
    Preset::PresetFileFactoryBase* factory = getPresetFileFactory();
    Preset::PresetDSPSetInterface* binding = set_->GetPresetDSPInterface();
    if (state == nullptr || factory == nullptr || binding == nullptr)
        return nullptr;
    return std::make_unique<Preset::LCPresetHub>(*state, *factory, *binding, *presetBypass_);
}

} // namespace DSP
