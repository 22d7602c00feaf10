#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/effects/LoomcraftElement.h"
#include "dsp/product/SynthPatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>

namespace Instrument {
class SynthVoiceController;
class WavetableManager;
} // namespace Instrument

namespace DSP {

class IIRDesignSet;
struct TalkboxImpulseSource;

/// The product's vocal synthesis element ("Loomcraft"). Each block it takes the singer from its
/// channels, has the pitch element resynthesise a corrected lead and up to N harmony voices, imposes
/// the voice on the carriers of three synthesizer modes (vocoder, talkbox, computer voice) and writes
/// the mix back into its channels. Alongside, it keeps a dry bus (the singer, delayed by the element's
/// latency and scaled by the dry share) and a smoothed wet gain for the transform to apply after the
/// effects.
///
/// Around each host block the transform calls, in order: `ProcessFromTransform`; `AdvanceNoteVoices` after
/// each MIDI slice of at most 32 frames; `SetSidechainInput` when the host has a side chain; the
/// element's block processing; the effects; `GetDryBus` and `ApplyWetGain`; it adds the dry bus into
/// its output; then `EndTransformBlock` (also when it leaves the block early).
///
/// Threads: construction, destruction and the `..._UIThread` operations and getters on the UI thread;
/// block processing, the transform calls, `Reset` and the voice controller on the audio thread, under
/// the host's processing lock.
class LoomcraftDSP : public LoomcraftElement {
public:
    /// Synthesizer modes as the UI-thread operations number them.
    static constexpr unsigned kVocoderMode = 1;
    static constexpr unsigned kTalkboxMode = 2;
    static constexpr unsigned kCompuSpeakMode = 3;
    /// The block context has room for this many note voices.
    static constexpr unsigned kMaxVoicesPerMode = 10;
    /// The harmony voices' default intervals and gains are known for this many voices.
    static constexpr unsigned kMaxDefaultVoices = 8;
    /// Parameters with the product's six voices per mode.
    static constexpr unsigned kParamCount = 214;

    // Parameters other code refers to by index.
    static constexpr unsigned kHarmonizerEnabledParam = 34;
    static constexpr unsigned kVocoderEnabledParam = 40;
    static constexpr unsigned kTalkboxEnabledParam = 91;
    static constexpr unsigned kTalkboxLatencyModeParam = 144;
    static constexpr unsigned kCompuSpeakEnabledParam = 145;
    static constexpr unsigned kCompuSpeakModelParam = 195;

    struct Options {
        std::shared_ptr<Instrument::WavetableManager> wavetableManager;
        /// N, the voices of each mode (the product uses 6; 1 to kMaxDefaultVoices, or the constructor throws).
        unsigned voicesPerMode = 6;
        /// Mode (1 to 3) to its patch folder (folder paths end in '/'); not owned, may be null.
        std::map<unsigned, SynthPatch::PatchFolder>* patchFolders = nullptr;
        /// Shared with the dynamics stages; a new set is made when null.
        std::shared_ptr<IIRDesignSet> filterDesigns;
        /// How the talkbox reads and installs its speaker impulse (the instance's impulse files); when null
        /// the talkbox has no speaker impulse.
        std::shared_ptr<const TalkboxImpulseSource> talkboxImpulses;
        /// The impulses folder, ending in '/', whose "Talkbox/talkboximpulse.wav" is the talkbox speaker
        /// (empty: no speaker impulse).
        String talkboxImpulseFolder;
        std::shared_ptr<ElementDispatcher> global;
    };

    LoomcraftDSP(ElementHost* host, float sampleRate, ChannelConfig config, Options options);
    ~LoomcraftDSP() override;

    Instrument::SynthVoiceController& GetVoiceController();

    // Transform calls, audio thread.
    /// Opens the block context for `frames` frames (at most the host's maximum block size, so that the
    /// element's own processing sees the same block): voice buffers, dry bus and the note voices' blocks.
    void ProcessFromTransform(unsigned frames);
    /// Renders the next `frames` frames of every note voice's pitch and amplitude signals.
    void AdvanceNoteVoices(unsigned frames);
    /// The host's side chain for this block; used as the external carrier when "Sidechain Enabled".
    /// A view with no channels or a missing channel is ignored.
    void SetSidechainInput(const MultichannelBufferView<const float>& view);
    /// The singer delayed by the element's latency and scaled by the dry share; empty outside a block.
    MultichannelBufferView<float> GetDryBus() const;
    /// Multiplies the transform's output channels by the smoothed wet share.
    void ApplyWetGain(const MultichannelBufferView<float>& output);
    /// Closes the block context and returns its memory; does nothing when none is open.
    void EndTransformBlock();

    // Extra state: the three modes' patch titles.
    bool HasExtraState() override { return true; }
    unsigned GetExtraBytesSize() const override;
    void WriteDefaultExtraBytes(std::span<std::uint8_t> buffer) override;
    unsigned GetDefaultExtraBytesSize() override;
    void WriteExtraBytes(std::span<std::uint8_t> buffer) override;
    void ReadExtraBytes(std::span<const std::uint8_t> buffer) override;
    bool SameExtraBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const override;

    // UI-thread operations; a mode other than 2 or 3 means the vocoder.
    void SetLFOWavetableForMode_UIThread(unsigned mode, String name);
    void SetOscillatorTableForMode_UIThread(unsigned mode, String name, unsigned oscillator);
    void LoadPatchForMode_UIThread(unsigned mode, SynthPatch::Patch patch);
    /// The mode's patch as the UI-side values stand; mode must be 1 to 3.
    SynthPatch::Patch GetPatchForMode(unsigned mode) const { return BuildPatchFromMode(mode); }
    /// A patch of the mode's UI-side values and wavetables, under the title the mode saves.
    SynthPatch::Patch BuildPatchFromMode(unsigned mode) const;
    /// What loading `patch` into the mode sets: all 40 values in table order (the patch's, else the
    /// defaults) and the wavetable names it gives.
    SynthPatch::SynthPatchData ApplyPatchToMode(unsigned mode, const SynthPatch::Patch& patch) const;
    /// The title shown; a patch that was not found shows "Missing".
    String GetPatchTitleForMode(unsigned mode) const;
    String GetLFOWavetableForMode(unsigned mode) const;
    String GetOscillatorTableForMode(unsigned mode, unsigned oscillator) const;
    /// Fired on the UI thread whenever a patch is loaded into a mode.
    Signal<>& PatchLoadedSignal();

    /// The parameter index of a registered name (0 when unknown); for the patch and preset code.
    unsigned ParamIndex(const String& name) const { return GetParamIndexForID(name); }

    struct Impl;
    /// For tests and the product's own wiring.
    Impl& GetImpl() noexcept { return *impl_; }
    const Impl& GetImpl() const noexcept { return *impl_; }

protected:
    unsigned OnGetLatency(ElementThreadID side) const override;
    unsigned OnGetMaxLatency() const override;
    void OnReset() override;
    void processInPlace(unsigned int frames, float* const* channels) override;
    unsigned GetOwnScratchBytes() const override;

private:
    void registerParams();
    void loadTitledPatchForMode(unsigned mode, const String& title);

    std::unique_ptr<Signal<>> patchLoaded_;
    std::unique_ptr<Impl> impl_;
};

} // namespace DSP
