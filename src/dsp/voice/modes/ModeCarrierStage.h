#pragma once

#include "dsp/blocks/EnvelopeFollower.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace DSP {

class ModeCarrierStage;
class SynthBank;

/// The pair of synthesizer switches a mode passes with each block.
struct ModeSynthFlags {
    static constexpr uint16_t kKazoo = 1u << 0; ///< voices follow the singer's level
    static constexpr uint16_t kSoloAnalysis = 1u << 8; ///< the mode outputs its modulator (debugging)
};

/// What the vocal element hands a voice mode for one block. The element owns the memory behind the
/// views (and returns its scratch when it destroys the block); a mode only reads it, except the pitch
/// channels, which the carrier's sample and hold rewrites in place.
struct ModeVoiceBlock {
    /// Per-voice amplitude gathered from the note voices (MIDI mode only). Their pitch reaches the mode
    /// through `pitch`, the correction's carriers, in either mode.
    std::optional<MultichannelBufferView<float>> noteAmplitude;
    /// Bit v: channel v of `noteAmplitude` is +0 over the whole block, so nobody need read it.
    uint32_t silentVoices = 0;
    /// One channel per voice of the mode: pitch in Hz per frame.
    MultichannelBufferView<float> pitch;
    /// The element's per-frame level signal of the block.
    const float* level = nullptr;
    uint32_t levelFrames = 0;
    /// One linear gain per voice.
    const float* voiceGains = nullptr;
    uint32_t voiceCount = 0;
};

/// The per-block control signals for a mode's synthesizer bank: per-voice pitch and amplitude and the
/// singer's normalised level. Holds up to two scratch blocks and returns them when destroyed.
class ModeCarrierControl {
public:
    MultichannelBufferView<float> pitch;
    MultichannelBufferView<float> amplitude;
    const float* voiceFollow = nullptr;

private:
    friend class ModeCarrierStage;
    // Declared in the order taken, so they are returned in reverse.
    std::optional<ScratchFloats> followBlock_;
    std::optional<ScratchChannels> amplitudeBlock_;
};

/// The channels of one block that a mode works on: the carrier stage's own where they fit, else scratch
/// given back when this goes out of scope. Audio thread.
class ModeWorkBlock {
public:
    ModeWorkBlock(
        ModeCarrierStage& stage, ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero = true);
    ModeWorkBlock(const ModeWorkBlock&) = delete;
    ModeWorkBlock& operator=(const ModeWorkBlock&) = delete;

    float* const* Channels() const noexcept { return view_->GetChannelPointers(); }
    float* Channel(uint32_t c) const noexcept { return view_->GetChannelPointers()[c]; }
    const MultichannelBufferView<float>& View() const noexcept { return *view_; }
    const MultichannelBufferView<const float>& ConstView() const noexcept { return *read_; }

private:
    struct Scratch {
        Scratch(ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero)
            : block(pool, channels, frames, zero)
            , view(block.View())
            , read(block.ConstView())
        {
        }
        ScratchChannels block;
        MultichannelBufferView<float> view;
        MultichannelBufferView<const float> read;
    };
    std::optional<Scratch> scratch_;
    const MultichannelBufferView<float>* view_ = nullptr;
    const MultichannelBufferView<const float>* read_ = nullptr;
};

/// The first member of every synthesizer-driven voice mode: its output stage, its synthesizer bank,
/// a follower of the singer's level and the per-voice pitch sample and hold. Renders one block of
/// carrier. Init and the destructor where the element is built; the rest on the audio thread.
class ModeCarrierStage {
public:
    ModeCarrierStage();
    ~ModeCarrierStage();
    ModeCarrierStage(const ModeCarrierStage&) = delete;
    ModeCarrierStage& operator=(const ModeCarrierStage&) = delete;

    /// Blocks of up to `maxBlockFrames` follow the singer, and give the mode its work channels, in memory
    /// the stage takes here; longer ones take scratch.
    void Init(uint32_t voices, uint32_t channels, float sampleRate, uint32_t maxBlockFrames = 0);
    void Reset();
    /// Whether the mode skips this block: only once it has faded out. A gain resting at zero is no rest:
    /// the mode goes on, so that raising the gain finds it where a mode heard throughout would be.
    /// Whoever skips the mode's block asks this first, so that the stage knows it rested.
    bool SkipsBlock() noexcept
    {
        const bool muted = output_.IsMuted();
        skipped_ = skipped_ || muted;
        return muted;
    }
    /// True for the first block heard after skipped ones, with the stage cleared of what it held from
    /// before the rest (latency lines, synthesizer, followers); the mode then clears its own history too.
    /// A skipped block would have moved all of it on, so none of it may come back stale.
    bool ResumesFromRest() { return skipped_ && resumeFromRest(); }

    ModeUtilityProcessor& GetModeUtility() noexcept { return output_; }
    /// Views of `channels` runs of `frames` floats for the mode's own work on a block, in memory the stage
    /// took in Init, cleared if asked; false where they do not fit, and then the mode takes scratch. The
    /// views are kept from block to block while the shape stays: a view is hundreds of bytes to build.
    bool HoldsWork(uint32_t channels, uint32_t frames, bool zero) noexcept
    {
        if ((channels != workView_.GetNumChannels() || frames != workView_.GetNumFrames())
            && !shapeWork(channels, frames))
            return false;
        if (zero && channels > 0)
            std::memset(work_.data(), 0, sizeof(float) * channels * frames);
        return true;
    }
    const MultichannelBufferView<float>& WorkView() const noexcept { return workView_; }
    const MultichannelBufferView<const float>& WorkReadView() const noexcept { return workRead_; }
    /// A view of the one channel of `frames` floats at `samples`, kept while both stay, as the work views.
    const MultichannelBufferView<const float>& OneChannelView(const float* samples, uint32_t frames) noexcept
    {
        if (oneChannel_.GetNumChannels() != 1 || oneChannel_.GetNumFrames() != frames
            || oneChannel_.GetChannelPointers()[0] != samples)
            oneChannel_ = MultichannelBufferView<const float>(1, frames, &samples);
        return oneChannel_;
    }
    SynthBank& GetSynth() noexcept { return *synth_; }

    void SetPitchDecimation(bool on) noexcept { pitchDecimation_ = on; }
    void SetPitchDecimationRate(float hz) noexcept { pitchDecimationRateHz_ = hz; }
    /// A fraction of the level signal (0..1).
    void SetPitchDecimationThreshold(float fraction) noexcept { pitchDecimationThreshold_ = fraction; }

    /// Fills `control`; `singer` and `levelReference` hold one value per frame. The voice follow may lie in
    /// the stage's own memory, good until its next block.
    void BuildCarrierControl(ModeCarrierControl& control, ModeVoiceBlock& block, uint16_t flags,
        const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames,
        ProcessingMemoryPool& pool);
    /// Overwrites `frames` samples of `output` with the carrier.
    void RenderCarrier(float* output, uint32_t frames, ModeVoiceBlock& block, uint16_t flags,
        const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames,
        ProcessingMemoryPool& pool);
    /// The mean of the sidechain channels into every carrier channel; carrier channel 0 must be zero.
    static void MixDownSidechain(
        const MultichannelBufferView<const float>& sidechain, const MultichannelBufferView<float>& carrier) noexcept;

    uint32_t GetScratchSize(uint32_t frames) const noexcept;

private:
    struct HeldPitch {
        float value = 0.0f;
        bool valid = false;
    };
    void holdPitches(const ModeVoiceBlock& block) noexcept;
    /// The singer's level against its reference, 0..1 a frame, in the stage's own run where the block
    /// fits, else in a scratch run taken into `followBlock`.
    const float* followSinger(std::optional<ScratchFloats>& followBlock, const float* levelReference,
        uint32_t levelFrames, const float* singer, uint32_t singerFrames, ProcessingMemoryPool& pool);
    /// Each voice's amplitude from its gain, or the singer's level while the kazoo switch is on.
    void fillAmplitudes(
        ScratchChannels& amplitudes, const ModeVoiceBlock& block, uint16_t flags, const float* follow) noexcept;
    /// The synthesizer, the level follower and the held pitches as a reset leaves them.
    void clearSignal();
    bool resumeFromRest();
    /// Builds the work views for blocks of `channels` by `frames`; false where they do not fit.
    bool shapeWork(uint32_t channels, uint32_t frames) noexcept;

    ModeUtilityProcessor output_;
    std::unique_ptr<SynthBank> synth_;
    EnvelopeFollower levelFollower_;
    std::vector<float> holdPhases_;
    std::vector<HeldPitch> held_;
    // A scratch take and its return cost more than following the singer at a few dozen frames.
    std::vector<float> follow_;
    std::vector<float> work_;
    MultichannelBufferView<float> workView_;
    MultichannelBufferView<const float> workRead_;
    MultichannelBufferView<const float> oneChannel_;
    float sampleRate_ = 44100.0f;
    uint32_t voices_ = 0;
    uint32_t channels_ = 0;
    bool pitchDecimation_ = false;
    float pitchDecimationRateHz_ = 40.0f;
    float pitchDecimationThreshold_ = 0.2f;
    bool skipped_ = false;
};

inline ModeWorkBlock::ModeWorkBlock(
    ModeCarrierStage& stage, ProcessingMemoryPool& pool, uint32_t channels, uint32_t frames, bool zero)
{
    if (stage.HoldsWork(channels, frames, zero)) {
        view_ = &stage.WorkView();
        read_ = &stage.WorkReadView();
        return;
    }
    scratch_.emplace(pool, channels, frames, zero);
    view_ = &scratch_->view;
    read_ = &scratch_->read;
}

} // namespace DSP
