#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/CorrectionAmountDelegate.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace MIDI {
class MusicalScale;
}

namespace DSP::AutoHarmonize {
class HarmonyDelegate;
}

namespace DSP {

class ProcessingMemoryPool;

/// Maps the vocal element's five voice groups onto one harmony delegate of 4N + 1 voices: the lead, N
/// resynthesised harmonizer voices and N carriers for each synthesizer mode. Per sample it forwards the
/// analysis, records the level of each sample for the block, and derives every synthesizer voice's carrier
/// frequency; with MIDI attached, the notes replace the intervals. Audio thread only (the setters run
/// in parameter dispatch, the rest inside block processing).
class LoomcraftCorrectionDelegate final : public Synapse::CorrectionAmountDelegate {
public:
    enum class VoiceMode : unsigned { Lead = 0, Harmonizer = 1, Vocoder = 2, Talkbox = 3, CompuSpeak = 4 };
    static constexpr unsigned kModeCount = 5;
    static constexpr unsigned kSynthModeCount = 3;

    /// What the block's users read: the recorded level of each sample and each synthesizer voice's
    /// carrier frequency (`carrierHz[mode - 2][voice][frame]`). The pitch each carrier follows is in
    /// the carriers themselves, so it is not kept apart.
    struct BlockScratch {
        /// Declared, so that the block's scratch can be made in place: inside this class the nested type
        /// with its initialisers is not yet default-constructible to every compiler.
        BlockScratch() noexcept;

        unsigned frameIndex = 0;
        unsigned frames = 0;
        /// Every note pitch holds one value over the whole block, so the overrides set at its first
        /// sample stand for all of them.
        bool midiPitchHeld = false;
        float* levelHistory = nullptr;
        float** carrierHz[kSynthModeCount] = {};
        /// Moves on whenever the carriers' tables are laid out afresh: blocks with the same number and
        /// length find the same pointers in them.
        unsigned carrierLayout = 0;
        const MultichannelBufferView<float>* midiPitch = nullptr;
        unsigned midiPitchCount = 0;
        /// The caller's word that the pitch views hold the pointers and frames they held at the last call.
        bool midiPitchViewsAsBefore = false;
        /// The caller's word that in pitch view v (bit v) every channel holds its first value over the block.
        uint32_t midiPitchHeldVoices = 0;
        /// The caller's view, which lasts the block.
        const MultichannelBufferView<float>* midiGate = nullptr;
    };

    /// Ends the block's scratch when it goes out of scope.
    class BlockScope {
    public:
        explicit BlockScope(LoomcraftCorrectionDelegate& owner)
            : owner_(&owner)
        {
        }
        ~BlockScope()
        {
            if (owner_)
                owner_->ReleaseBlockScratch();
        }
        BlockScope(BlockScope&& other) noexcept
            : owner_(other.owner_)
        {
            other.owner_ = nullptr;
        }
        BlockScope(const BlockScope&) = delete;
        BlockScope& operator=(const BlockScope&) = delete;
        BlockScope& operator=(BlockScope&&) = delete;

    private:
        LoomcraftCorrectionDelegate* owner_;
    };

    LoomcraftCorrectionDelegate(unsigned voicesPerMode, float sampleRate);
    ~LoomcraftCorrectionDelegate() override;

    void computeCorrection(float pitchHz, float clarity) noexcept override;
    float voicePitchRatio(unsigned voice) noexcept override;
    float voiceFormantRatio(unsigned voice) noexcept override;
    float voiceDelay(unsigned voice) noexcept override;
    /// For a Synapse voice: 0 the lead, 1..N the harmonizer voices.
    bool voiceActive(unsigned voice) noexcept override;
    void reset() noexcept override;
    VoiceSettings voiceSettings(unsigned voice) noexcept override;
    /// Sample by sample while notes are followed or carriers derived; otherwise as the harmony corrects.
    unsigned correctSamples(float pitchHz, float clarity, unsigned frames, const unsigned* voices, unsigned count,
        VoiceSettings* settings) noexcept override;
    void voicesActive(unsigned count, bool* active) noexcept override;
    /// Held unless note gates switch the harmonizer's voices sample by sample.
    bool voicesActiveHeldOverBlock() noexcept override;

    // Per-mode settings; `mode` is a VoiceMode value, `voice` counts within a mode.
    void SetScale(const MIDI::MusicalScale* scale) noexcept;
    void SetVoiceInterval(unsigned voice, int code) noexcept;
    void SetCorrectionAmount(unsigned mode, float amount) noexcept;
    void SetCorrectionSpeed(unsigned mode, float speed) noexcept;
    void SetFormantShift(unsigned mode, float ratio) noexcept;
    /// Spreads the mode's voices evenly from +cents to -cents.
    void SetDetuneSpread(unsigned mode, float cents) noexcept;
    void SetPitchLfoAmount(unsigned mode, float cents) noexcept;
    void SetTimeLfoAmount(unsigned mode, float samples) noexcept;
    void SetFollowDelay(unsigned mode, float samples) noexcept;
    void SetPitchLfoRate(unsigned mode, float hz) noexcept;
    void SetTimeLfoRate(unsigned mode, float hz) noexcept;
    void SetPitchLfoPhaseSpread(unsigned mode, float percent, float spreadCents) noexcept;
    void SetTimeLfoPhaseSpread(unsigned mode, float percent, float spreadCents) noexcept;
    /// Allocates: set-up only.
    void ResizeDelayLines(unsigned mode, float baseDelaySamples, float depthSamples);
    /// Inline: the vocal element sets every mode's switch every block.
    void SetModeEnabled(unsigned mode, bool enabled) noexcept
    {
        if (mode < kModeCount)
            modes_[mode].enabled = enabled;
        const auto on = [this](VoiceMode m) { return modes_[static_cast<unsigned>(m)].enabled; };
        carriersEnabled_ = on(VoiceMode::Vocoder) || on(VoiceMode::Talkbox) || on(VoiceMode::CompuSpeak);
    }
    void SetVoiceEnabled(unsigned voice, bool enabled) noexcept;

    // Block operations.
    /// Memory of the delegate's own for blocks of up to `maxFrames`, which then take no scratch. Where the
    /// delegate is set up; allocates.
    void ReserveBlocks(unsigned maxFrames);
    /// The carriers of a synthesizer mode that is off when the block is prepared are not written: set
    /// the mode flags first.
    [[nodiscard]] BlockScope PrepareBlock(ProcessingMemoryPool& pool, unsigned frames);
    void ReleaseBlockScratch() noexcept;
    /// The block's scratch, the carriers of its enabled modes read as zero past the samples corrected so far.
    const std::optional<BlockScratch>& GetBlockScratch() noexcept;
    unsigned BlockScratchBytes(unsigned frames) const noexcept
    {
        return (12 * frames + 24) * voicesPerMode_ + 4 * frames + 24;
    }
    /// One pitch view per MIDI voice (four channels: the voice's frequency for modes 1 to 4) and one
    /// gate view with a channel per harmonizer voice. Neither is copied: both must last the current block.
    /// `viewsAsBefore` says that the pitch views are the ones of the last call, holding the same pointers
    /// and frames: the block's first sample then reads them through what it worked out from them then.
    /// Bit v of `heldVoices` says that every channel of pitch view v holds its first value over the block,
    /// so that the first sample need not look whether it does.
    void SetMidiVoiceInputs(const MultichannelBufferView<float>* pitch, unsigned count,
        const MultichannelBufferView<float>& gate, bool viewsAsBefore = false, uint32_t heldVoices = 0) noexcept;
    void SetMidiVoiceInputs(const MultichannelBufferView<float>* pitch, unsigned count,
        MultichannelBufferView<float>&& gate, bool viewsAsBefore = false, uint32_t heldVoices = 0)
        = delete;

    /// The harmony-delegate index of voice `voice` of `mode`.
    unsigned HarmonyVoice(unsigned mode, unsigned voice) const noexcept;
    unsigned GetVoicesPerMode() const noexcept { return voicesPerMode_; }
    AutoHarmonize::HarmonyDelegate& GetHarmony() noexcept { return *harmony_; }

private:
    struct ModeRecord {
        bool enabled = true;
        float pitchLfoHz = 0.0f;
        float pitchLfoSpreadCents = 0.0f;
        float timeLfoHz = 0.0f;
        float timeLfoSpreadCents = 0.0f;
    };
    static constexpr float kSilentThreshold = 1e-6f;
    /// The most gate channels whose holding over a block is looked at; with more, they are read sample by sample.
    static constexpr unsigned kMaxGates = 32;

    /// How many voices an operation on `mode` touches.
    unsigned voicesOf(unsigned mode) const noexcept { return mode == 0 ? 1 : voicesPerMode_; }
    void updateLfoRates(unsigned mode) noexcept;
    void setPhaseSpread(unsigned mode, float percent) noexcept;

    float sampleRate_ = 44100.0f;
    unsigned voicesPerMode_ = 6;
    std::vector<uint8_t> voiceEnabled_;
    std::array<ModeRecord, kModeCount> modes_{};
    /// Whether any synthesizer mode is on, and so derives carriers at every sample.
    bool carriersEnabled_ = true;
    std::shared_ptr<AutoHarmonize::HarmonyDelegate> harmony_;
    /// The block's pool memory, taken in one piece: the level of each sample, then the carriers' tables
    /// and samples.
    struct BlockMemory {
        BlockMemory(ProcessingMemoryPool& pool, unsigned frames, unsigned voices)
            : memory(
                pool, (1 + kSynthModeCount * voices) * frames, (kSynthModeCount * voices + kSynthModeCount) * 8, false)
        {
        }
        ScratchFloats memory;
    };
    /// The note voices' pitches of the current sample as the modes' overrides; without notes, none.
    [[gnu::noinline]] void setNoteOverrides() noexcept;
    /// What a block's first sample works out from the pitch views, kept for blocks whose views are as
    /// before: for each override the channel it reads (or a zero for no note), the channels with a note,
    /// and the fewest frames of a view with one.
    static constexpr unsigned kMaxNoteOverrides = 25;
    struct NoteSources {
        std::array<const float*, kMaxNoteOverrides> value{};
        std::array<const float*, kMaxNoteOverrides> noted{};
        /// Voice i's channels in `noted` run from `notedFrom[i]` to `notedFrom[i + 1]`.
        std::array<uint8_t, kMaxNoteOverrides + 1> notedFrom{};
        unsigned notedCount = 0;
        unsigned shortestFrames = 0;
        const MultichannelBufferView<float>* views = nullptr;
        unsigned count = 0;
        unsigned voices = 0;
        bool valid = false;
    };
    NoteSources noteSources_;
    /// Whether every channel with a note holds its first value over the block's `frames`, looking only at
    /// the voices the caller has not said hold.
    bool notesHeld(unsigned frames) const noexcept;
    /// Every enabled synthesizer mode's carrier frequencies at sample `k` of the block.
    [[gnu::noinline]] void deriveCarriers(unsigned k, float pitchHz) noexcept;
    /// The correction of sample `k`, then its carriers: apart, so that a sample without them keeps nothing
    /// across the correction.
    [[gnu::noinline]] void correctWithCarriers(unsigned k, float pitchHz, float clarity) noexcept;
    template <typename Fn> void forEachVoice(unsigned mode, Fn fn) noexcept
    {
        for (unsigned i = 0; i < voicesOf(mode); ++i)
            fn(i, HarmonyVoice(mode, i));
    }

    /// The next corrected sample sets the mode voices' overrides: the first of a block (they are still
    /// those of an earlier one), and every one of a block whose notes move.
    bool overridesDue_ = false;
    /// Per synthesizer mode, for the block: where every voice's carrier follows the newest ratio, the
    /// newest ratios of its voices (they stay where they are), else none.
    std::array<const float*, kSynthModeCount> newestRatios_{};
    std::optional<BlockMemory> memory_;
    /// The own memory, laid out as the pool's would be, and the longest block it holds.
    std::vector<float> ownMemory_;
    unsigned ownFrames_ = 0;
    // Each synthesizer mode's voices' carrier arrays, mode by mode, for the arrays at `carrierSamples_`.
    std::vector<float*> carrierPointers_;
    float* carrierSamples_ = nullptr;
    unsigned carrierFrames_ = 0;
    unsigned carrierLayout_ = 0;
    std::optional<BlockScratch> scratch_;
};

} // namespace DSP
