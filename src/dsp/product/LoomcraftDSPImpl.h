#pragma once

#include "dsp/blocks/EnvelopeFollower.h"
#include "dsp/blocks/FadeSwitch.h"
#include "dsp/framework/DryDelayLine.h"
#include "dsp/product/BlockChannels.h"
#include "dsp/product/InputConditioner.h"
#include "dsp/product/LoomcraftCorrectionDelegate.h"
#include "dsp/product/LoomcraftDSP.h"
#include "dsp/product/LoomcraftMixerDelegate.h"
#include "dsp/product/PendingPatch.h"
#include "dsp/product/SynthNoteVoice.h"
#include "dsp/product/VocalLatency.h"
#include "dsp/voice/ScaleHolder.h"
#include "dsp/voice/SynthVoiceController.h"
#include "dsp/voice/modes/ModeCarrierStage.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Instrument {
class SynthVoiceController;
}

namespace DSP {

class CompuSpeakModeProcessor;
class CrossfadeBypass;
class EnvelopeMatcher;
class ModeCarrierStage;
class TalkboxModeProcessor;
class VocoderModeProcessor;

namespace Synapse {
class Synapse;
}

/// What every voice mode shares: its switch, its level and its note envelopes.
struct ModeCommonSettings {
    bool enabled = false;
    float gainPercent = 0.0f;
    float attackMs = 10.0f;
    float releaseMs = 25.0f;
};

struct HarmonizerSettings : ModeCommonSettings {
    float formantShiftSemitones = 0.0f;
    float humanizePercent = 0.0f;
};

/// The settings of a synthesizer mode that are not kept in its synthesizer bank's own record. The
/// titles and table names belong to the UI thread; everything else to the processing side.
struct SynthModeSettings : ModeCommonSettings {
    /// The title shown ("Missing" when the patch was not found).
    String patchTitle;
    /// The title saved with the state: the one asked for, found or not.
    String savedPatchTitle;
    std::array<String, SynthPatch::kOscillatorCount> oscillatorTables;
    String lfoTable;

    std::array<float, SynthPatch::kOscillatorCount> oscillatorGainDb{};
    float noiseGainDb = -30.0f;
    bool pitchDecimation = false;
    float pitchDecimationRateHz = 40.0f;
    float pitchDecimationThresholdPercent = 20.0f;
    unsigned portamentoMode = 0;
    float portamentoSeconds = 0.1f;
    bool kazoo = false;
    bool soloAnalysis = false;
    float followDelayMs = 0.0f;
    float detuneCents = 0.0f;
    float pitchLfoRateHz = 1.0f;
    float pitchLfoAmountCents = 0.0f;
    float pitchLfoPhaseSpreadPercent = 100.0f;
    float timeLfoRateHz = 0.3f;
    float timeLfoAmountMs = 0.0f;
    float timeLfoPhaseSpreadPercent = 100.0f;
};

struct VocoderSettings : SynthModeSettings {
    unsigned variant = 1;
    float param1 = 0.0f;
    float param2 = 0.0f;
    float param3 = 50.0f;
};

struct TalkboxSettings : SynthModeSettings {
    bool envelopeFollowsSynth = false;
    float shift = 0.0f;
    float drive = 0.0f;
    float speaker = 0.0f;
    bool soloCarrier = false;
    unsigned sibilanceMode = 1;
    unsigned latencyMode = 0;
};

struct CompuSpeakSettings : SynthModeSettings {
    float bits = 0.0f;
    float bytes = 0.0f;
    float bats = 50.0f;
    unsigned model = 1;
};

/// The element-wide parameters.
struct GlobalSettings {
    bool useCustomScale = false;
    unsigned scaleType = 0;
    unsigned rootNote = 0;
    std::array<bool, 12> customScaleNotes{};
    unsigned vocalRange = 1;
    float referencePitchHz = 440.0f;
    float formantScalingPercent = 10.0f;
    bool leadCorrectionEnabled = true;
    float leadCorrectionAmount = 100.0f;
    float leadCorrectionSpeed = 100.0f;
    float leadWetDry = 100.0f;
    float leadWetGain = 0.0f;
    bool trueBypass = true;
    bool midiMode = false;
    bool monoMode = false;
    float pitchBendRangeSemitones = 2.0f;
    bool sidechainEnabled = false;
    unsigned xyPadTargetX = 2;
    unsigned xyPadTargetY = 0;
    float doublerPercent = 0.0f;
};

struct AutoHarmonyVoiceSettings {
    unsigned majorMinorInterval = 0;
    unsigned chromaticInterval = 0;
    float gainPercent = 0.0f;
    /// What block processing multiplies the voice by; 0 for a voice that is off.
    float linearGain = 0.0f;
};

/// The wet share of the whole vocal chain, smoothed per sample where the transform applies it.
struct SmoothedWetGain {
    float target = 0.0f;
    float current = 0.0f;
    float coefficient = 1.0f;
    bool snap = true;
};

/// Everything one host block holds between the transform's opening and closing calls.
struct TransformBlockContext {
    unsigned frames = 0;
    /// The note voices from the first that took their block scratch, in order, so that exactly those give
    /// it back.
    unsigned voicesWithScratch = 0;
};

/// One mode slot of every note voice's envelope, as channel pointers and the frames all of them hold.
/// (Their pitch reaches the correction through the voices' frequency views, and the modes through its
/// carriers.) Only the block's voices have a pointer.
struct NoteVoiceSlots {
    std::array<float*, LoomcraftDSP::kMaxVoicesPerMode> amplitude{};
    uint32_t amplitudeFrames = 0;
};

/// Every note voice's signals for the block, gathered every block in MIDI mode (the first look writes
/// what slices at rest left pending), with every mode slot's envelopes read from them. A voice's part is
/// laid out again only when its signals come out otherwise than at the last gathering.
struct NoteVoiceBlock {
    /// The harmony's slot and each synthesizer mode's.
    static constexpr unsigned kSlots = LoomcraftDSP::kCompuSpeakMode + 1;

    std::array<SynthNoteVoice::Signals, LoomcraftDSP::kMaxVoicesPerMode> voices{};
    std::array<NoteVoiceSlots, kSlots> slots{};
    unsigned count = 0;
    uint32_t frames = 0;
    /// Moves on with every gathering that changed anything above, for the views built from it.
    unsigned layout = 0;
};

/// The vocal element's private state: every processor of the vocal path and the settings the parameter
/// setters write. Built by the element before it registers its parameters; afterwards used on the audio
/// thread, except the patch titles and table names, which only the UI thread touches.
struct LoomcraftDSP::Impl {
    Impl(LoomcraftDSP& element, ElementHost* host, ChannelConfig config, const ChildRegistration& registration,
        const Options& options, float sampleRate);
    ~Impl();

    /// The vocal element's MIDI voices: N note voices that the voice controller drives through this
    /// delegate, which holds them. Voice i plays harmony voice i of every mode at once. Wheel moves bend
    /// every voice by the pitch-bend range; the modulation wheel is handed on to whoever scales the modes'
    /// vibrato. Built with the element; audio thread only afterwards.
    class SynthVoiceControllerDelegate final : public Instrument::SynthVoiceController::Delegate {
    public:
        static constexpr unsigned kModeSlots = 4;

        SynthVoiceControllerDelegate(unsigned voices, float sampleRate);

        unsigned voiceState(unsigned voice) override;
        void startVoice(unsigned voice, unsigned note, unsigned velocity, unsigned offset) override;
        void releaseVoice(unsigned voice, unsigned velocity, unsigned offset) override;
        void stopVoiceQuickly(unsigned voice) override;
        void allVoicesOff() override;
        /// A note waiting for a voice tries again once a stolen voice has faded out.
        int pendingRetryDelay() override { return static_cast<int>(fadeSamples_); }
        void pitchWheel(float bend, unsigned offset) override;
        void modWheel(float value, unsigned offset) override;
        checked_value<unsigned int> currentNote(unsigned voice) override;

        void SetPitchBendRangeSemitones(float semitones) noexcept { pitchBendRange_ = semitones; }
        /// Called with each modulation-wheel position (0 to 1); must not allocate.
        void SetModWheelHandler(std::function<void(float)> handler) { modWheelHandler_ = std::move(handler); }
        float GetModWheelValue() const noexcept { return modWheelValue_; }

        /// Every voice idle and unbent, as after a reset of the element.
        void Reset() noexcept;
        unsigned GetVoiceCount() const noexcept { return static_cast<unsigned>(voices_.size()); }
        SynthNoteVoice& Voice(unsigned voice) noexcept { return *voices_[voice]; }

    private:
        std::vector<std::unique_ptr<SynthNoteVoice>> voices_;
        unsigned fadeSamples_ = 0;
        float pitchBendRange_ = 2.0f;
        float modWheelValue_ = 0.0f;
        std::function<void(float)> modWheelHandler_;
    };

    // Routines the setters share.
    void UpdateScale();
    void UpdateModeCorrection();
    void UpdatePitchLfoAmounts();
    void ApplyPortamento(unsigned modeIndex);
    void MaybeUpdateLatencyCompensation();
    LatencySwitches CurrentSwitches() const noexcept;

    /// The mode settings and processor output stage by synthesizer mode 1 to 3 (anything else: 1).
    SynthModeSettings& SynthSettings(unsigned mode) noexcept;
    const SynthModeSettings& SynthSettings(unsigned mode) const noexcept;
    ModeCarrierStage& CarrierStage(unsigned mode) noexcept;
    ModeUtilityProcessor& ModeStage(unsigned modeIndex) noexcept;
    /// Whether the mode's synthesizer bank is being rendered, so a patch must wait for its crossfade.
    bool BankRendered(unsigned mode) const noexcept;

    LoomcraftDSP& element;
    ElementHost* host = nullptr;
    unsigned channelCount = 1;
    float sampleRate = 44100.0f;
    unsigned voices = 6;
    unsigned maxBlockFrames = 0;
    std::shared_ptr<Instrument::WavetableManager> wavetableManager;
    std::shared_ptr<IIRDesignSet> iirDesigns;
    LoomcraftCorrectionDelegate correctionDelegate;
    LoomcraftMixerDelegate mixerDelegate;
    std::unique_ptr<Synapse::Synapse> synapse;
    ScaleHolder scaleHolder{512};
    SynthVoiceControllerDelegate voiceControllerDelegate;
    std::unique_ptr<Instrument::SynthVoiceController> voiceController;

    GlobalSettings global;
    std::function<void()> latencyChangedCallback;
    HarmonizerSettings harmonizer;
    VocoderSettings vocoderSettings;
    TalkboxSettings talkboxSettings;
    CompuSpeakSettings compuSpeakSettings;
    std::vector<AutoHarmonyVoiceSettings> perVoiceSettings;
    /// The voices' linear gains side by side, as the modes read them.
    std::array<float, kMaxVoicesPerMode> voiceGains{};
    /// Each note voice's frequency signals of the current block, handed to the correction in MIDI mode.
    std::array<MultichannelBufferView<float>, kMaxVoicesPerMode> noteFrequencyViews{};
    /// The note voices as last gathered, in MIDI mode.
    NoteVoiceBlock noteBlock;
    /// What a synthesizer mode was handed at its last heard block, with the layouts of the note voices'
    /// block and of the correction's carriers its views were built from: kept, as a view is hundreds of
    /// bytes to build and nearly always comes out the same.
    struct KeptModeVoiceBlock {
        ModeVoiceBlock block;
        /// 0 for none (a layout is never 0): the block of none is not built before the first use.
        unsigned noteLayout = 0;
        unsigned carrierLayout = 0;
        bool built = false;
    };
    /// Synthesizer modes 1 to 3 at 0 to 2.
    std::array<KeptModeVoiceBlock, 3> modeVoiceBlocks;
    /// The guarded side chain and the note voices' harmony envelopes, viewed for the block that reads
    /// them (the correction keeps the envelopes' view by its address for the block).
    MultichannelBufferView<const float> sidechainView;
    MultichannelBufferView<float> harmonyAmplitudeView;
    unsigned harmonyAmplitudeLayout = 0;
    /// Views of the block's own buses and of the host's first channel, kept while they see the same memory.
    MultichannelBufferView<float> dryView;
    MultichannelBufferView<const float> modulatorView;
    MultichannelBufferView<float> harmonyView;
    MultichannelBufferView<float> modeBusView;
    MultichannelBufferView<float> leadView;
    std::optional<TransformBlockContext> context;
    /// The host's side chain as the transform hands it in, for the block of the context above. Kept out of
    /// the context, which is opened every block and so stays a few words.
    std::optional<MultichannelBufferView<const float>> transformSidechain;
    /// The transform's dry bus, held from its opening call to its closing one.
    BlockChannels dryBus;
    /// The singer, his level and the analysis signal, and the modes' bus: held for one processing call.
    BlockChannels singerSignals;
    BlockChannels modeBus;

    EnvelopeFollower voiceEnvelopeFollower;
    ModeUtilityProcessor leadStage;
    FadeSwitch leadFadeSwitch;
    ModeUtilityProcessor dryStage;
    SmoothedWetGain wetGain;
    ModeUtilityProcessor harmonyStage;
    std::unique_ptr<EnvelopeMatcher> harmonyEnvelopeMatcher;
    /// The singer as the harmony's level matcher hears him: as late as a harmony voice's first grains.
    DryDelayLine harmonyModulatorDelay;
    /// Whether the last block's harmony rested, its level matcher only following the singer: the next
    /// block follows him beside the input conditioner's filters, ahead of knowing whether it rests too.
    bool harmonyFollowedAlone = false;
    std::unique_ptr<VocoderModeProcessor> vocoder;
    std::unique_ptr<TalkboxModeProcessor> talkbox;
    std::unique_ptr<CompuSpeakModeProcessor> compuSpeak;
    std::unique_ptr<CrossfadeBypass> outputCrossfader;
    std::unique_ptr<InputConditioner> inputConditioner;
    std::unique_ptr<ElementDispatcher> modeBusDynamics;
    std::map<unsigned, SynthPatch::PatchFolder>* patchFolders = nullptr;
    /// Synthesizer modes 1 to 3 at 0 to 2.
    std::array<std::unique_ptr<PendingPatch>, 3> pendingPatches;
    ModeLatencyTable latencyTable;
    std::unique_ptr<VocalLatency> latency;
    /// Whether the last block fed the modes from the side chain, so their banks were not rendered.
    bool sidechainFedLastBlock = false;
    /// Paths at rest take their shortcuts; off only where a test compares them with the full work.
    bool restShortcuts = true;
    /// Whether the note voices rendered this block's signals, or only moved on (outside MIDI mode).
    bool noteVoicesHeard = true;

    /// What registration learnt of each parameter, for the patch conversions.
    struct ParamRecord {
        String name;
        SynthPatch::ParamKind kind = SynthPatch::ParamKind::Float;
    };
    std::vector<ParamRecord> paramRecords;
};

} // namespace DSP
