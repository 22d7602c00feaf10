#include "dsp/product/LoomcraftDSP.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/IIRDesignSet.h"
#include "dsp/blocks/InputGuard.h"
#include "dsp/blocks/Vector.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/product/LoomcraftDSPImpl.h"
#include "dsp/product/WeightedVoiceSum.h"
#include "dsp/voice/Synapse.h"
#include "dsp/voice/SynthVoiceController.h"
#include "dsp/voice/modes/CompuSpeakModeProcessor.h"
#include "dsp/voice/modes/EnvelopeMatcher.h"
#include "dsp/voice/modes/ModeCarrierStage.h"
#include "dsp/voice/modes/ScratchBlocks.h"
#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "dsp/voice/modes/VocoderModeProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace DSP {

namespace {

/// The longest follow delay and time-LFO swing a voice can ask for, in ms: the upper ends of
/// "%1 Mode Voice Following Delay (Spread)" and "%1 Mode Time LFO Amount".
constexpr float kMaxFollowDelayMs = 100.0f;
constexpr float kMaxTimeLfoMs = 100.0f;
constexpr unsigned kSynapseAnalysisDepth = 64;
constexpr float kLeadFadeSeconds = 0.1f;
constexpr float kOutputFadeSeconds = 0.1f;
constexpr float kWetGainSeconds = 0.05f;
constexpr float kHarmonizerPitchLfoHz = 0.22f;
constexpr float kHarmonizerTimeLfoHz = 0.38f;
constexpr unsigned kHarmonyModeSlot = 0;
/// Each scratch block is rounded up to 16 bytes by the pool.
constexpr unsigned kScratchRounding = 16;
constexpr unsigned kScratchBlocksPerBlock = 48;
/// The singer, the level followed from him, the analysis signal and the singer as the harmony's level
/// matcher hears him.
constexpr unsigned kSingerSignals = 4;
/// A harmony voice reads the singer this much later than the lead, with marks of its own, so that each
/// grain takes the tracker's readings of this much after the periods it is cut from. At a vowel's start
/// the tracker takes the new period a period or two after the voice has turned periodic, and a harmony
/// can neither wait for it nor fall back to a copy of the singer: laid out from the period still held,
/// its grains broke 11 % of the first two frames of speech's voiced stretches, at this delay 3.5 % (at
/// 8 ms 5 %). The lead and the reported latency stay as they are; the harmony is heard this much later.
constexpr float kHarmonyReadsLateSeconds = 0.012f;
/// A harmony voice trails the singer by about a period, and at the start of a sound by up to two, while
/// its grains come in. Matched against the singer of the same moment, the harmony's level lags his at
/// every onset, and the matcher lifts it until the two meet: the start of every word came out several dB
/// above the singer's peak. The matcher hears the singer as late as a low voice's onsets come, two of its
/// periods (20 ms), and as late again as the harmony reads him. Heard only 10 ms late, a word after a
/// pause reached the matcher before the harmony's own onset, and the gain it had risen to by then lifted
/// that onset: up to 6.5 dB on a recorded low voice, 3 dB above his peak. Heard later than the harmony
/// comes, the matcher holds the harmony's onsets a little low instead and lifts its tails as they fall:
/// recorded speech comes out about half a dB lower overall.
constexpr float kHarmonyLevelDelaySeconds = 0.02f + kHarmonyReadsLateSeconds;

unsigned RoundSamples(double samples) { return static_cast<unsigned>(std::lround(samples)); }

} // namespace

// ---------------------------------------------------------------------------------------------------
// The private state

LoomcraftDSP::Impl::Impl(LoomcraftDSP& owner, ElementHost* elementHost, ChannelConfig config,
    const ChildRegistration& registration, const Options& options, float rate)
    : element(owner)
    , host(elementHost)
    , channelCount(GetChannelCount(config))
    , sampleRate(rate)
    , voices(options.voicesPerMode)
    , maxBlockFrames(elementHost->GetMaxBlockSize())
    , wavetableManager(options.wavetableManager)
    , iirDesigns(options.filterDesigns ? options.filterDesigns : std::make_shared<IIRDesignSet>())
    , correctionDelegate(options.voicesPerMode, rate)
    , mixerDelegate(options.voicesPerMode + 1)
    , voiceControllerDelegate(options.voicesPerMode, rate)
    , leadFadeSwitch(1, RoundSamples(kLeadFadeSeconds * rate))
    , harmonyModulatorDelay(RoundSamples(kHarmonyLevelDelaySeconds * rate))
{
    if (voices == 0 || voices > kMaxDefaultVoices)
        throw std::invalid_argument("voices per mode must be 1 to 8");
    if (!registration)
        throw std::bad_function_call();

    const float maxVoiceDelay = (kMaxFollowDelayMs + kMaxTimeLfoMs) * 0.001f * sampleRate * 1.05f;
    synapse = std::make_unique<Synapse::Synapse>(
        host, sampleRate, config, voices + 1, &correctionDelegate, kSynapseAnalysisDepth, maxVoiceDelay);
    // Voice 0 is the lead; the others sing harmonies, whose notes a copy of the singer would not sing.
    for (unsigned voice = 1; voice <= voices; ++voice) {
        synapse->setVoiceCopiesWhileHeld(voice, false);
        synapse->setVoiceReadsLate(voice, true);
        synapse->setVoiceReadsFullBand(voice, true);
    }
    synapse->setLateReading(RoundSamples(kHarmonyReadsLateSeconds * sampleRate));
    perVoiceSettings.resize(voices);

    voiceEnvelopeFollower.Configure(sampleRate, 1.0f, 1000.0f, 8000.0f);
    leadStage.Init(1, sampleRate);
    dryStage.Init(channelCount, sampleRate);
    harmonyStage.Init(1, sampleRate);
    EnvelopeMatcher::Create(harmonyEnvelopeMatcher, sampleRate);
    harmonyModulatorDelay.SetDelay(RoundSamples(kHarmonyLevelDelaySeconds * sampleRate));

    vocoder = std::make_unique<VocoderModeProcessor>(*host, voices, channelCount, maxBlockFrames, sampleRate);
    talkbox = std::make_unique<TalkboxModeProcessor>(
        host, voices, channelCount, options.talkboxImpulses, options.talkboxImpulseFolder, sampleRate, maxBlockFrames);
    compuSpeak = std::make_unique<CompuSpeakModeProcessor>(voices, channelCount, maxBlockFrames, sampleRate);

    const unsigned outputFade = RoundSamples(kOutputFadeSeconds * sampleRate);
    outputCrossfader = std::make_unique<CrossfadeBypass>();
    outputCrossfader->Create(channelCount, outputFade, 0, outputFade);

    const DynamicsFactory factory = MakeDynamicsFactory(host, iirDesigns, sampleRate);
    inputConditioner = InputConditioner::Create(sampleRate, factory, registration);
    modeBusDynamics = CreateModeBusDynamics(config, factory, registration);

    patchFolders = options.patchFolders;
    synapse->setVoiceMixerDelegate(&mixerDelegate);

    for (unsigned mode = 1; mode < LoomcraftCorrectionDelegate::kModeCount; ++mode)
        correctionDelegate.ResizeDelayLines(
            mode, kMaxFollowDelayMs * sampleRate / 1000.0f, sampleRate * kMaxTimeLfoMs / 1000.0f);

    for (unsigned v = 0; v < voices; ++v)
        voiceControllerDelegate.Voice(v).ReserveBlocks(maxBlockFrames);
    // Blocks up to the host's largest take the sets of channels every block readies from memory of
    // their own, not from scratch.
    mixerDelegate.ReserveBlocks(maxBlockFrames);
    correctionDelegate.ReserveBlocks(maxBlockFrames);
    dryBus.Reserve(channelCount, maxBlockFrames);
    singerSignals.Reserve(kSingerSignals, maxBlockFrames);
    modeBus.Reserve(channelCount, maxBlockFrames);
    voiceController = std::make_unique<Instrument::SynthVoiceController>(voices, &voiceControllerDelegate);
    // Only `this` is captured: the wheel handler stays in the function's own buffer.
    voiceControllerDelegate.SetModWheelHandler([this](float) { UpdatePitchLfoAmounts(); });

    latencyTable.vocoder = vocoder->GetLatency();
    latencyTable.talkbox = {talkbox->LatencyForMode(0), talkbox->LatencyForMode(1)};
    auto& core = compuSpeak->GetCompuSpeak();
    latencyTable.compuSpeak = {core.LatencyForMode(LoomcraftConstants::CompuSpeakMode::Math),
        core.LatencyForMode(LoomcraftConstants::CompuSpeakMode::Spell),
        core.LatencyForMode(LoomcraftConstants::CompuSpeakMode::Read)};
    // Every delay line is sized for the largest total now, so a later latency change allocates nothing.
    const uint32_t capacity = VocalLatency::MaxLatency(latencyTable);
    for (ModeUtilityProcessor* stage : {&leadStage, &dryStage, &harmonyStage, &vocoder->GetLatencyCompensation(),
             &talkbox->GetLatencyCompensation(), &compuSpeak->GetLatencyCompensation()})
        stage->ReserveLatencyComp(capacity);
    VocalLatency::Stages stages;
    stages.lead = &leadStage;
    stages.dry = &dryStage;
    stages.harmony = &harmonyStage;
    stages.vocoder = &vocoder->GetLatencyCompensation();
    stages.talkbox = &talkbox->GetLatencyCompensation();
    stages.compuSpeak = &compuSpeak->GetLatencyCompensation();
    latency = std::make_unique<VocalLatency>(latencyTable, stages, *outputCrossfader, [this] {
        if (latencyChangedCallback)
            latencyChangedCallback();
    });

    wetGain.coefficient
        = static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(sampleRate) * kWetGainSeconds)));

    correctionDelegate.SetPitchLfoRate(1, kHarmonizerPitchLfoHz);
    correctionDelegate.SetTimeLfoRate(1, kHarmonizerTimeLfoHz);

    for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode) {
        pendingPatches[mode - 1] = std::make_unique<PendingPatch>(
            CarrierStage(mode).GetSynth(),
            [this](const SynthPatch::SynthPatchData::Param& param) {
                switch (param.Kind()) {
                case SynthPatch::ParamKind::Float:
                    element.SetFloatParamValue(kDSPThread, param.index, std::get<float>(param.value));
                    break;
                case SynthPatch::ParamKind::Bool:
                    element.SetBoolParamValue(kDSPThread, param.index, std::get<bool>(param.value));
                    break;
                case SynthPatch::ParamKind::UInt:
                    element.SetEnumParamValue(kDSPThread, param.index, std::get<uint32_t>(param.value));
                    break;
                }
            },
            [this] { host->RequestDeferredRefresh(); });
    }
}

LoomcraftDSP::Impl::~Impl()
{
    // Block memory still held goes back to the pool before the pool's users disappear.
    if (context) {
        for (unsigned v = context->voicesWithScratch; v-- > 0;)
            voiceControllerDelegate.Voice(v).ReleaseScratch();
        context.reset();
    }
    mixerDelegate.ReleaseBlock();
}

SynthModeSettings& LoomcraftDSP::Impl::SynthSettings(unsigned mode) noexcept
{
    switch (mode) {
    case kTalkboxMode:
        return talkboxSettings;
    case kCompuSpeakMode:
        return compuSpeakSettings;
    default:
        return vocoderSettings;
    }
}

const SynthModeSettings& LoomcraftDSP::Impl::SynthSettings(unsigned mode) const noexcept
{
    return const_cast<Impl*>(this)->SynthSettings(mode);
}

ModeCarrierStage& LoomcraftDSP::Impl::CarrierStage(unsigned mode) noexcept
{
    switch (mode) {
    case kTalkboxMode:
        return talkbox->GetCarrierStage();
    case kCompuSpeakMode:
        return compuSpeak->GetCarrierStage();
    default:
        return vocoder->GetCarrierStage();
    }
}

ModeUtilityProcessor& LoomcraftDSP::Impl::ModeStage(unsigned modeIndex) noexcept
{
    return modeIndex == 0 ? harmonyStage : CarrierStage(modeIndex).GetModeUtility();
}

bool LoomcraftDSP::Impl::BankRendered(unsigned mode) const noexcept
{
    auto& self = *const_cast<Impl*>(this);
    return !self.CarrierStage(mode).GetModeUtility().IsMuted() && !sidechainFedLastBlock;
}

LatencySwitches LoomcraftDSP::Impl::CurrentSwitches() const noexcept
{
    LatencySwitches switches;
    switches.harmonizer = harmonizer.enabled;
    switches.vocoder = vocoderSettings.enabled;
    switches.talkbox = talkboxSettings.enabled;
    switches.compuSpeak = compuSpeakSettings.enabled;
    switches.talkboxLatencyMode = talkboxSettings.latencyMode;
    switches.compuSpeakMode = compuSpeakSettings.model;
    return switches;
}

void LoomcraftDSP::Impl::MaybeUpdateLatencyCompensation()
{
    latency->MaybeUpdate(CurrentSwitches(), global.trueBypass);
}

// ---------------------------------------------------------------------------------------------------
// Construction

LoomcraftDSP::LoomcraftDSP(ElementHost* host, float sampleRate, ChannelConfig config, Options options)
    : LoomcraftElement(host, "Loomcraft", sampleRate, config, options.global, true)
{
    impl_ = std::make_unique<Impl>(
        *this, host, config, [this](ElementDispatcher& child) { AddChild(&child); }, options, sampleRate);
    impl_->latencyChangedCallback = [this] { GetHost()->NotifyLatencyChanged(0); };

    Synapse::Synapse& synapse = *impl_->synapse;
    AddChild(&synapse);
    synapse.SetBoolParamValue(kDSPThread, Synapse::Synapse::kAnalyze, false);
    synapse.SetBoolParamValue(kDSPThread, Synapse::Synapse::kBypass, false);
    synapse.SetBoolParamValue(kDSPThread, Synapse::Synapse::kLowLatency, true);

    registerParams();
    CompleteParamRegistration();

    impl_->latency->SetTotal(
        VocalLatency::ComputeLatency(impl_->latencyTable, impl_->CurrentSwitches(), IsTrueBypass(kDSPThread)));
    EnableBypassFade(true);
    ReserveScratchWithHost();
    ReadExtraBytes({});
}

LoomcraftDSP::~LoomcraftDSP()
{
    impl_.reset();
    patchLoaded_.reset();
}

Instrument::SynthVoiceController& LoomcraftDSP::GetVoiceController() { return *impl_->voiceController; }

Signal<>& LoomcraftDSP::PatchLoadedSignal()
{
    if (!patchLoaded_)
        patchLoaded_ = std::make_unique<Signal<>>();
    return *patchLoaded_;
}

// ---------------------------------------------------------------------------------------------------
// The transform's block calls

void LoomcraftDSP::ProcessFromTransform(unsigned frames)
{
    Impl& d = *impl_;
    // An earlier context goes back first, so the pool sees its blocks returned in reverse order.
    EndTransformBlock();
    d.mixerDelegate.PrepareBlock(*d.host, frames);
    TransformBlockContext& context = d.context.emplace();
    context.frames = frames;
    if (d.channelCount != 0)
        d.dryBus.Take(*d.host, d.channelCount, frames, true);
    for (unsigned v = 0; v < d.voices; ++v) {
        d.voiceControllerDelegate.Voice(v).AllocateScratch(*d.host, frames);
        context.voicesWithScratch = v + 1;
    }
}

void LoomcraftDSP::AdvanceNoteVoices(unsigned frames)
{
    Impl& d = *impl_;
    if (!d.context)
        return;
    // Outside MIDI mode nothing reads the note voices' signals (see GatherNoteVoices): they only move on,
    // so that they sound as if rendered throughout once the mode is back.
    d.noteVoicesHeard = !d.restShortcuts || d.global.midiMode;
    for (unsigned v = 0; v < d.context->voicesWithScratch; ++v) {
        SynthNoteVoice& voice = d.voiceControllerDelegate.Voice(v);
        if (d.noteVoicesHeard)
            voice.Render(frames);
        else
            voice.Pass(frames);
    }
}

void LoomcraftDSP::SetSidechainInput(const MultichannelBufferView<const float>& view)
{
    if (!impl_->context || view.GetNumChannels() == 0)
        return;
    // A bus that names channels without memory behind them is no side chain.
    for (uint32_t c = 0; c < view.GetNumChannels(); ++c)
        if (view.GetChannel(c) == nullptr)
            return;
    impl_->transformSidechain = view;
}

MultichannelBufferView<float> LoomcraftDSP::GetDryBus() const
{
    const Impl& d = *impl_;
    if (!d.context || !d.dryBus.Held())
        return {};
    return d.dryBus.View();
}

void LoomcraftDSP::ApplyWetGain(const MultichannelBufferView<float>& output)
{
    SmoothedWetGain& w = impl_->wetGain;
    w.snap = false;
    float g = w.current;
    for (uint32_t c = 0; c < output.GetNumChannels(); ++c) {
        g = w.current;
        float* x = output.GetChannel(c);
        if (x == nullptr)
            continue;
        // Settled on its target, the gain is one number for the whole block. At unity it leaves every
        // sample as it is: x * 1 is x for all but a signalling NaN and, with denormals read as zero on the
        // audio thread, a denormal; neither reaches here (the voice is guarded where it enters, every
        // element's output is worked out, and these channels are sums begun from cleared ones with
        // flush-to-zero on).
        if (impl_->restShortcuts && g == w.target) {
            if (g != 1.0f)
                IPP::ScaleInPlace(output.GetNumFrames(), x, g);
            continue;
        }
        for (uint32_t i = 0; i < output.GetNumFrames(); ++i) {
            if (g != w.target || std::isnan(g) || std::isnan(w.target)) {
                const float h = (w.target - g) * w.coefficient + g;
                g = h != g ? h : w.target;
            }
            x[i] *= g;
        }
    }
    w.current = g;
}

void LoomcraftDSP::EndTransformBlock()
{
    Impl& d = *impl_;
    if (!d.context)
        return;
    TransformBlockContext& context = *d.context;
    if (d.transformSidechain)
        d.transformSidechain.reset();
    for (unsigned v = context.voicesWithScratch; v-- > 0;)
        d.voiceControllerDelegate.Voice(v).ReleaseScratch();
    d.dryBus.Release();
    d.mixerDelegate.ReleaseBlock();
    d.context.reset();
}

// ---------------------------------------------------------------------------------------------------
// Block processing

static_assert(kHarmonyModeSlot < NoteVoiceBlock::kSlots);

/// Whether every one of the n values is a number and finite.
static bool AllNumbers(uint32_t n, const float* x) noexcept
{
    bool finite = true;
    for (uint32_t i = 0; i < n; ++i)
        finite &= std::isfinite(x[i]);
    return finite;
}

/// What the block's gathering found beside the note voices' block.
struct NoteVoiceFindings {
    /// Some voice's frequency view was built again.
    bool frequencyViewsMoved = false;
    /// Bit v: voice v's frequency holds over the block.
    uint32_t heldVoices = 0;
    /// Bit v: voice v's envelopes are +0 over the block.
    uint32_t silentVoices = 0;
};

/// The note voices gathered for the block (null outside MIDI mode, where there is none to read).
static const NoteVoiceBlock* GatherNoteVoices(LoomcraftDSP::Impl& d, NoteVoiceFindings& found)
{
    found = {};
    // A block whose note voices only moved on has nothing of them to read: MIDI mode switched on after
    // they were advanced (a command that came in between) is heard from the next block.
    if (!d.global.midiMode || !d.context || !d.noteVoicesHeard)
        return nullptr;
    NoteVoiceBlock& notes = d.noteBlock;
    // Every voice is asked every block, as the asking writes what its slices at rest left pending; a voice
    // whose answer is the one it gave last time names the same channels, so its part of the block stands.
    const bool afresh = !d.restShortcuts || notes.count != d.voices;
    notes.count = d.voices;
    notes.frames = d.context->frames;
    // Every slot of a voice holds the same frames, so all slots hold as many as the shortest voice.
    uint32_t amplitudeFrames = notes.frames;
    for (unsigned v = 0; v < d.voices; ++v) {
        const SynthNoteVoice& voice = d.voiceControllerDelegate.Voice(v);
        const SynthNoteVoice::Signals signals = voice.AllSlots();
        amplitudeFrames = std::min(amplitudeFrames, signals.envelopeFrames);
        if (d.restShortcuts) {
            found.heldVoices |= voice.FrequencyHeld() ? 1u << v : 0u;
            found.silentVoices |= voice.EnvelopeSilent() ? 1u << v : 0u;
        }
        if (!afresh && signals == notes.voices[v])
            continue;
        notes.voices[v] = signals;
        for (unsigned slot = 0; slot < NoteVoiceBlock::kSlots; ++slot)
            notes.slots[slot].amplitude[v] = signals.Slot(slot).envelope;
        d.noteFrequencyViews[v]
            = MultichannelBufferView<float>(signals.slots, signals.frequencyFrames, signals.frequency);
        found.frequencyViewsMoved = true;
    }
    bool moved = afresh || found.frequencyViewsMoved;
    for (NoteVoiceSlots& slot : notes.slots) {
        moved = moved || slot.amplitudeFrames != amplitudeFrames;
        slot.amplitudeFrames = amplitudeFrames;
    }
    // Never 0, which stands for no block.
    if (moved && ++notes.layout == 0)
        ++notes.layout;
    return &notes;
}

static const NoteVoiceSlots& SlotOf(const NoteVoiceBlock& notes, unsigned slot) { return notes.slots[slot]; }

/// `kept`, made to view `channels` of `pointers` with `frames` frames each. A view is a few hundred bytes
/// to build, and the element's own views nearly always see the same memory as in the block before, so
/// it is built again only when it would come out otherwise.
template <typename T>
[[gnu::always_inline]] static inline const MultichannelBufferView<T>& KeptView(
    MultichannelBufferView<T>& kept, uint32_t channels, uint32_t frames, T* const* pointers)
{
    // A view of more channels than it holds never matches, and is built every time.
    bool same = kept.GetNumChannels() == channels && kept.GetNumFrames() == frames;
    T* const* held = kept.GetChannelPointers();
    for (uint32_t c = 0; c < channels && same; ++c)
        same = held[c] == pointers[c];
    if (!same)
        kept = MultichannelBufferView<T>(channels, frames, pointers);
    return kept;
}

/// Builds synthesizer mode `mode`'s voice block afresh, for the layouts given.
[[gnu::noinline]] static void BuildModeVoiceBlock(LoomcraftDSP::Impl& d, const NoteVoiceBlock* notes, unsigned mode,
    unsigned frames, unsigned noteLayout, unsigned carrierLayout)
{
    LoomcraftDSP::Impl::KeptModeVoiceBlock& kept = d.modeVoiceBlocks[mode - 1];
    ModeVoiceBlock& block = kept.block;
    const auto& scratch = d.correctionDelegate.GetBlockScratch();
    if (notes) {
        const NoteVoiceSlots& slots = SlotOf(*notes, mode);
        block.noteAmplitude.emplace(d.voices, slots.amplitudeFrames, slots.amplitude.data());
    } else {
        block.noteAmplitude.reset();
    }
    // A view of no channels is the empty view.
    block.pitch = scratch ? MultichannelBufferView<float>(d.voices, frames, scratch->carrierHz[mode - 1])
                          : MultichannelBufferView<float>();
    block.levelFrames = scratch ? frames : 0u;
    block.voiceGains = d.voiceGains.data();
    block.voiceCount = d.voices;
    kept.noteLayout = noteLayout;
    kept.carrierLayout = carrierLayout;
    kept.built = true;
}

/// What synthesizer mode `mode` is handed for the block: the block it was handed last time, built again
/// when it would come out otherwise. Inline, as that is seldom.
[[gnu::always_inline]] static inline ModeVoiceBlock& ModeVoiceBlockFor(
    LoomcraftDSP::Impl& d, const NoteVoiceBlock* notes, unsigned mode, unsigned frames, uint32_t silentVoices)
{
    LoomcraftDSP::Impl::KeptModeVoiceBlock& kept = d.modeVoiceBlocks[mode - 1];
    const auto& scratch = d.correctionDelegate.GetBlockScratch();
    const unsigned noteLayout = notes ? notes->layout : 0u;
    const unsigned carrierLayout = scratch ? scratch->carrierLayout : 0u;
    kept.block.level = scratch ? scratch->levelHistory : nullptr;
    // A voice whose every slot rests from the block's first frame has +0 in this mode's slot too.
    kept.block.silentVoices = notes ? silentVoices : 0u;
    // The carriers' layout moves on with their length too.
    if (!d.restShortcuts || !kept.built || kept.noteLayout != noteLayout || kept.carrierLayout != carrierLayout)
        BuildModeVoiceBlock(d, notes, mode, frames, noteLayout, carrierLayout);
    return kept.block;
}

static uint16_t SynthFlags(const SynthModeSettings& settings)
{
    return static_cast<uint16_t>(
        (settings.kazoo ? ModeSynthFlags::kKazoo : 0) | (settings.soloAnalysis ? ModeSynthFlags::kSoloAnalysis : 0));
}

void LoomcraftDSP::processInPlace(unsigned int frames, float* const* channels)
{
    Impl& d = *impl_;
    ElementHost& pool = *d.host;
    const unsigned C = d.channelCount;
    const unsigned F = frames;

    // The dry bus is the transform's to add whatever this element does, so it is filled (or at least
    // passed through the dry stage from its zeroed start) even while the element is bypassed.
    if (d.context && d.dryBus.Held()) {
        const auto& dry = KeptView(d.dryView, d.dryBus.Count(), d.dryBus.Frames(), d.dryBus.Channels());
        if (dry.GetNumChannels() == C && dry.GetNumFrames() == F)
            for (unsigned c = 0; c < C; ++c)
                IPP::Copy32(F, channels[c], dry.GetChannel(c));
        d.dryStage.Process(dry, pool);
    }
    if (IsFullyBypassed(false))
        return;

    d.correctionDelegate.SetModeEnabled(0, d.leadFadeSwitch.GetState() != FadeSwitch::State::On);
    d.correctionDelegate.SetModeEnabled(1, !d.harmonyStage.IsMuted());
    // A mode that has faded out skips its block without reading its carriers, so they are neither
    // cleared nor computed.
    for (unsigned mode = kVocoderMode; mode <= kCompuSpeakMode; ++mode)
        d.correctionDelegate.SetModeEnabled(mode + 1, !d.CarrierStage(mode).GetModeUtility().IsMuted());

    // Given back when the call ends, in the reverse order of taking, as scratch would be.
    struct ReleasedOnReturn {
        BlockChannels& channels;
        ~ReleasedOnReturn() { channels.Release(); }
    };
    d.singerSignals.Take(pool, kSingerSignals, F, false);
    const ReleasedOnReturn singerHeld{d.singerSignals};
    float* const singer = d.singerSignals.Channel(0);
    float* const level = d.singerSignals.Channel(1);
    float* const analysis = d.singerSignals.Channel(2);
    float* const heardSinger = d.singerSignals.Channel(3);
    // The singer is the channels' mean, and his level starts from a copy of it.
    IPP::SumChannelsScaled(F, channels, C, 1.0f / static_cast<float>(C), singer, level);
    d.modeBus.Take(pool, C, F, true);
    const ReleasedOnReturn modeBusHeld{d.modeBus};
    const BlockChannels& modeBus = d.modeBus;
    d.voiceEnvelopeFollower.Process(F, level);
    // Every block, heard or not, so that the line stays in step with the singer.
    std::copy(singer, singer + F, heardSinger);
    d.harmonyModulatorDelay.Process(F, heardSinger);
    // The conditioner's filters, the resting harmony's level follower and the pitch element's input
    // filters each wait on their own last step; in one pass those waits overlap. The pitch element runs
    // the conditioner's pass beside its filters where it can, and the analysis signal is read only after
    // it. The level is only taken if the harmony rests again below, and otherwise the matcher runs from
    // where it stood.
    EnvelopeMatcher& harmonyMatcher = *d.harmonyEnvelopeMatcher;
    const bool followsAhead
        = d.harmonyFollowedAlone && d.restShortcuts && F > 0 && EnvelopeMatcher::CarrierAtRest(harmonyMatcher);
    float followedAhead = EnvelopeMatcher::ModulatorMeanSquare(harmonyMatcher);
    Filter::HighPassThenShelfPass conditioning = d.inputConditioner->Pass(singer, analysis, F);
    if (followsAhead) {
        conditioning.followed = heardSinger;
        conditioning.meanSquare = &followedAhead;
        conditioning.coefficient = EnvelopeMatcher::ModulatorCoefficient(harmonyMatcher);
    }
    d.harmonyFollowedAlone = false;

    auto correctionScope = d.correctionDelegate.PrepareBlock(pool, F);
    struct OwnVoiceBlock {
        LoomcraftMixerDelegate* mixer = nullptr;
        ~OwnVoiceBlock()
        {
            if (mixer)
                mixer->ReleaseBlock();
        }
    } ownVoiceBlock;
    if (!d.context) {
        d.mixerDelegate.PrepareBlock(pool, F);
        ownVoiceBlock.mixer = &d.mixerDelegate;
    }
    const BlockChannels& voiceBlock = d.mixerDelegate.VoiceBlock();

    const MultichannelBufferView<const float>* sidechain = nullptr;
    std::optional<ScratchChannels> guardedSidechain;
    if (d.global.sidechainEnabled && d.context && d.transformSidechain) {
        // The host's side chain is only lent to us: a copy carries it on, each unplayable sample as silence,
        // so that it cannot settle in a carrier's filters.
        const MultichannelBufferView<const float>& host = *d.transformSidechain;
        const uint32_t frames = std::min<uint32_t>(F, host.GetNumFrames());
        guardedSidechain.emplace(pool, host.GetNumChannels(), frames, false);
        for (uint32_t c = 0; c < host.GetNumChannels(); ++c)
            InputGuard::Silence(frames, host.GetChannel(c), guardedSidechain->Channel(c));
        d.sidechainView
            = MultichannelBufferView<const float>(host.GetNumChannels(), frames, guardedSidechain->Channels());
        sidechain = &d.sidechainView;
    }
    d.sidechainFedLastBlock = sidechain != nullptr;

    // Lead and harmonies. Only MIDI mode has note voices to read.
    NoteVoiceFindings found;
    const NoteVoiceBlock* notes = GatherNoteVoices(d, found);
    const MultichannelBufferView<float>* harmonyAmplitude = nullptr;
    if (notes) {
        if (!d.restShortcuts || d.harmonyAmplitudeLayout != notes->layout) {
            const NoteVoiceSlots& slots = SlotOf(*notes, kHarmonyModeSlot);
            d.harmonyAmplitudeView
                = MultichannelBufferView<float>(d.voices, slots.amplitudeFrames, slots.amplitude.data());
            d.harmonyAmplitudeLayout = notes->layout;
        }
        harmonyAmplitude = &d.harmonyAmplitudeView;
        d.correctionDelegate.SetMidiVoiceInputs(
            d.noteFrequencyViews.data(), d.voices, *harmonyAmplitude, !found.frequencyViewsMoved, found.heldVoices);
    }
    // A voice the pitch element does not deliver this block stays silent rather than replaying old memory;
    // when it delivers, it writes every voice whole, and nothing is cleared first.
    d.mixerDelegate.AwaitVoices();
    // The pitch element's summed input is the singer, which is here already.
    struct MeanLentForTheBlock {
        Synapse::Synapse& synapse;
        ~MeanLentForTheBlock()
        {
            synapse.setChannelMean(nullptr, 0, nullptr);
            synapse.lendPassBeside(nullptr);
        }
    } meanLent{*d.synapse};
    if (C == 2) {
        d.synapse->setChannelMean(singer, F, channels);
        d.synapse->lendPassBeside(&conditioning);
    }
    d.synapse->ProcessBlock(F, channels);
    d.inputConditioner->Finish(conditioning);
    d.mixerDelegate.SilenceVoicesNotMixed();
    // The voices the pitch element left silent hold no sound of this block: the lead is read in any case,
    // and without the shortcuts so is every voice, as the element's zeros.
    for (unsigned n = 0; n <= (d.restShortcuts ? 0u : d.voices); ++n)
        d.mixerDelegate.SilenceVoice(n);
    const uint32_t voiceFrames = std::min<uint32_t>(F, voiceBlock.Frames());
    // With a lead for the whole block, the mode bus and the lead are added to each channel in one pass at
    // the end. With the harmony heard too, that pass reads the harmony from the first channel for every
    // other one, which then need no clearing and no copy of it (for channels of their own).
    // Channels that are one buffer take each sum in turn, in the order the parts come.
    const bool addsInOnePass = voiceFrames == F && (C < 2 || (C == 2 && channels[1] != channels[0]));
    const bool spreadsHarmony = addsInOnePass && sidechain == nullptr;
    for (unsigned c = 0; c < (spreadsHarmony ? std::min(C, 1u) : C); ++c)
        std::memset(channels[c], 0, sizeof(float) * F);

    if (sidechain == nullptr) {
        // Every harmony voice silent, each with a gain that is a number: the loop below would pass over
        // each of them. A voice the pitch element did not write is silent without a look at it.
        const auto silent = [&](unsigned n) {
            return !d.mixerDelegate.VoiceWritten(n) || IPP::AllZero(voiceFrames, voiceBlock.Channel(n));
        };
        const auto gainIsNumber = [](const AutoHarmonyVoiceSettings& v) { return std::isfinite(v.linearGain); };
        bool harmonyAtRest = d.restShortcuts && !harmonyAmplitude && voiceFrames == voiceBlock.Frames()
            && (d.global.midiMode || std::all_of(d.perVoiceSettings.begin(), d.perVoiceSettings.end(), gainIsNumber));
        for (unsigned n = 1; n <= d.voices && harmonyAtRest; ++n)
            harmonyAtRest = silent(n);
        bool harmonySilent = true;
        for (unsigned n = 1; n <= d.voices && !harmonyAtRest; ++n) {
            float* voice = voiceBlock.Channel(n);
            const float g = d.global.midiMode ? 1.0f : d.perVoiceSettings[n - 1].linearGain;
            const float* amplitude = harmonyAmplitude ? harmonyAmplitude->GetChannel(n - 1) : nullptr;
            // A silent voice, under no envelope or one whose every value is a number (a held note's while
            // the harmonizer is off), times a gain that is a number adds +0 or -0 to the harmony, which
            // leaves it as it was: a sum that starts at +0 never becomes -0.
            const uint32_t enveloped = amplitude ? std::min(voiceFrames, harmonyAmplitude->GetNumFrames()) : 0u;
            const bool unweighted = !amplitude || (found.silentVoices >> (n - 1) & 1u) != 0;
            if (d.restShortcuts && std::isfinite(g) && silent(n) && (unweighted || AllNumbers(enveloped, amplitude)))
                continue;
            d.mixerDelegate.SilenceVoice(n);
            harmonySilent = false;
            AddWeightedVoice(voiceFrames, voice, amplitude, enveloped, g, channels[0]);
        }
        // The harmony takes the singer's own level. The analysis signal is lifted 10 dB above 2 kHz, which
        // barely moves a vowel's level but lifts a breath, an "s" or an "sh" by as much as the lift itself.
        const float* modulator[1] = {heardSinger};
        const auto& modulatorView = KeptView(d.modulatorView, 1, F, modulator);
        float* harmony[1] = {channels[0]};
        const auto& harmonyView = KeptView(d.harmonyView, 1, F, harmony);
        // While the harmonizer rests, its level matcher only follows the singer.
        const auto followAlone = [&] {
            return followsAhead ? EnvelopeMatcher::FollowSilentCarrier(harmonyMatcher, followedAhead)
                                : EnvelopeMatcher::FollowSilentCarrier(harmonyMatcher, modulatorView, F);
        };
        d.harmonyFollowedAlone = harmonySilent && d.restShortcuts && followAlone();
        if (!d.harmonyFollowedAlone)
            EnvelopeMatcher::Process(harmonyMatcher, modulatorView, harmonyView, harmonyView, pool);
        d.harmonyStage.Process(harmonyView, pool);
        for (unsigned c = 1; c < C && !spreadsHarmony; ++c)
            IPP::Copy32(F, channels[0], channels[c]);
    }

    // The three synthesizer modes add into the mode bus. A silent mode returns before it reads its voice
    // block, so none is built for it.
    const auto& busView = KeptView(d.modeBusView, C, F, modeBus.Channels());
    const auto heard = [&d](unsigned mode) { return !d.CarrierStage(mode).SkipsBlock(); };
    if (heard(kVocoderMode)) {
        ModeVoiceBlock& block = ModeVoiceBlockFor(d, notes, kVocoderMode, F, found.silentVoices);
        d.vocoder->Process(
            busView, block, level, F, singer, F, analysis, F, sidechain, pool, SynthFlags(d.vocoderSettings));
    }
    if (heard(kCompuSpeakMode)) {
        ModeVoiceBlock& block = ModeVoiceBlockFor(d, notes, kCompuSpeakMode, F, found.silentVoices);
        d.compuSpeak->Process(
            busView, block, level, F, singer, F, analysis, F, sidechain, pool, SynthFlags(d.compuSpeakSettings));
    }
    d.modeBusDynamics->ProcessBlock(F, modeBus.Channels());
    // The talkbox joins the bus after its compressor. At 2.2 to 1 from -40 dB the compressor took every part
    // of a word under its vowels up by half its depth: a stop's closure, a word's quiet end and the pause
    // before the next word came out near the vowels' level, and words were lost. The talkbox's level
    // follows the voice's as it is.
    if (heard(kTalkboxMode)) {
        ModeVoiceBlock& block = ModeVoiceBlockFor(d, notes, kTalkboxMode, F, found.silentVoices);
        d.talkbox->Process(busView, block, level, F, singer, F, analysis, F, sidechain, pool,
            SynthFlags(d.talkboxSettings), d.talkboxSettings.soloCarrier);
    }
    for (unsigned c = 0; c < C && !addsInOnePass; ++c)
        IPP::AddInPlace(F, modeBus.Channel(c), channels[c]);

    // The lead comes last: corrected, or the singer himself while correction is off.
    float* lead[1] = {voiceBlock.Channel(0)};
    const float* singerSource[1] = {singer};
    d.leadFadeSwitch.Process(voiceFrames, singerSource, lead);
    d.leadStage.Process(KeptView(d.leadView, 1, voiceFrames, lead), pool);
    if (addsInOnePass) {
        // The second channel first: it may read the first before the first takes its own sum.
        for (unsigned c = C; c-- > 0;)
            IPP::AddBothTo(F, modeBus.Channel(c), lead[0], spreadsHarmony ? channels[0] : channels[c], channels[c]);
    } else {
        for (unsigned c = 0; c < C; ++c)
            IPP::AddInPlace(voiceFrames, lead[0], channels[c]);
    }
    d.outputCrossfader->Process(F, channels);
}

void LoomcraftDSP::OnReset()
{
    Impl& d = *impl_;
    d.synapse->Reset();
    d.voiceControllerDelegate.Reset();
    d.outputCrossfader->Reset();
    d.voiceEnvelopeFollower.Reset();
    d.inputConditioner->Reset();
    d.modeBusDynamics->Reset();
    d.leadStage.Reset();
    d.leadFadeSwitch.Jump();
    d.dryStage.Reset();
    d.harmonyStage.Reset();
    EnvelopeMatcher::Reset(*d.harmonyEnvelopeMatcher);
    d.harmonyModulatorDelay.Clear();
    d.vocoder->Reset();
    d.talkbox->Reset();
    d.compuSpeak->Reset();
    d.wetGain.current = d.wetGain.target;
    d.wetGain.snap = true;
}

unsigned LoomcraftDSP::GetOwnScratchBytes() const
{
    const Impl& d = *impl_;
    const unsigned F = d.maxBlockFrames;
    const unsigned modes
        = std::max({d.talkbox->GetScratchSize(F), d.vocoder->GetScratchSize(), d.compuSpeak->GetScratchSize(),
            std::max(EnvelopeMatcher::GetScratchSize(F), d.harmonyStage.GetScratchSize(F))});
    const unsigned dryStage = d.dryStage.GetScratchSize(F);
    const unsigned leadStage = d.leadStage.GetScratchSize(F);
    const unsigned sidechainCopy = ScratchChannels::Bytes(MultichannelBufferView<const float>::kMaxChannels, F);
    // The dry bus, the singer's signals, the mode bus, the voice block and the correction's block memory
    // lie in the element's own memory.
    return modes + std::max(dryStage, leadStage) + sidechainCopy + 4 * F + kScratchRounding * kScratchBlocksPerBlock;
}

// ---------------------------------------------------------------------------------------------------
// Latency

unsigned LoomcraftDSP::OnGetLatency(ElementThreadID side) const
{
    const Impl& d = *impl_;
    if (side == kDSPThread)
        return d.latency->GetTotal();
    LatencySwitches switches;
    switches.harmonizer = GetBoolParamValue(side, kHarmonizerEnabledParam);
    switches.vocoder = GetBoolParamValue(side, kVocoderEnabledParam);
    switches.talkbox = GetBoolParamValue(side, kTalkboxEnabledParam);
    switches.compuSpeak = GetBoolParamValue(side, kCompuSpeakEnabledParam);
    switches.talkboxLatencyMode = GetEnumParamValue(side, kTalkboxLatencyModeParam);
    switches.compuSpeakMode = GetEnumParamValue(side, kCompuSpeakModelParam);
    return VocalLatency::ComputeLatency(d.latencyTable, switches, IsTrueBypass(side));
}

unsigned LoomcraftDSP::OnGetMaxLatency() const
{
    // Asked for while the element is still being built, before the private state exists.
    return impl_ ? VocalLatency::MaxLatency(impl_->latencyTable) : 0;
}

} // namespace DSP
