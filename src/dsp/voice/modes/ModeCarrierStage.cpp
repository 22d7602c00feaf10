/*
 * Builds one block of carrier for a voice mode: the singer's level is normalised against a
 * reference, per-voice amplitudes come from the gains or the note voices, and pitches may be
 * sampled and held before the bank renders. BuildCarrierControl hands these signals to the caller,
 * while RenderCarrier feeds them straight to the bank. The level follower, held pitches and hold
 * phases run on from block to block, so calling both for one block would advance them twice. Init
 * creates the bank and must precede any reset or rendering.
 */
#include "dsp/voice/modes/ModeCarrierStage.h"

#include "dsp/voice/modes/SynthBank.h"

#include <algorithm>
#include <cstring>

namespace DSP {

namespace {
constexpr float kFollowAttackMs = 10.0f;
constexpr float kFollowReleaseMs = 1.0f;
constexpr float kFollowHoldMs = 10.0f;
// Below this reference level the singer counts as silent.
constexpr float kQuietReference = 0.001f;
// Headroom so that the normalised level rarely reaches the limit.
constexpr float kFollowScale = 0.9f;
} // namespace

// Both are defined here because the header only forward-declares SynthBank, and the unique_ptr
// needs the complete type to destroy it.
ModeCarrierStage::ModeCarrierStage() = default;
ModeCarrierStage::~ModeCarrierStage() = default;

void ModeCarrierStage::Init(uint32_t voices, uint32_t channels, float sampleRate, uint32_t maxBlockFrames)
{
    follow_.assign(maxBlockFrames, 0.0f);
    work_.assign(size_t{std::min(channels, MultichannelBufferView<float>::kMaxChannels)} * maxBlockFrames, 0.0f);
    // The kept views looked at the memory just given back.
    workView_ = {};
    workRead_ = {};
    output_.Init(channels, sampleRate);
    synth_ = std::make_unique<SynthBank>(voices, sampleRate);
    levelFollower_.Configure(sampleRate, kFollowAttackMs, kFollowReleaseMs, kFollowHoldMs);
    holdPhases_.assign(voices, 0.0f);
    held_.assign(voices, HeldPitch{});
    sampleRate_ = sampleRate;
    voices_ = voices;
    channels_ = channels;
    pitchDecimation_ = false;
    pitchDecimationRateHz_ = 40.0f;
    pitchDecimationThreshold_ = 0.2f;
}

// The channels are packed `frames` apart, not at the longest block's spacing, so HoldsWork can
// clear them with one memset, and memory taken for 2 channels of 64 frames also holds 1 channel of
// 128. On false the earlier views stay as they were.
bool ModeCarrierStage::shapeWork(uint32_t channels, uint32_t frames) noexcept
{
    constexpr uint32_t kMaxChannels = MultichannelBufferView<float>::kMaxChannels;
    if (channels > kMaxChannels || size_t{channels} * frames > work_.size())
        return false;
    float* channelStarts[kMaxChannels] = {};
    for (uint32_t c = 0; c < channels; ++c)
        channelStarts[c] = work_.data() + size_t{c} * frames;
    workView_ = MultichannelBufferView<float>(channels, frames, channelStarts);
    workRead_ = MultichannelBufferView<const float>(channels, frames, channelStarts);
    return true;
}

void ModeCarrierStage::Reset()
{
    output_.Reset();
    skipped_ = false;
    clearSignal();
}

void ModeCarrierStage::clearSignal()
{
    synth_->Reset();
    levelFollower_.Reset();
    // A full phase lets the first frame above the threshold take a pitch at once instead of
    // waiting out a hold period.
    std::fill(holdPhases_.begin(), holdPhases_.end(), 1.0f);
    for (HeldPitch& h : held_)
        h.valid = false;
}

bool ModeCarrierStage::resumeFromRest()
{
    // While the output is still muted the skipped mark stays set, so a later block asks again.
    if (output_.IsMuted())
        return false;
    // As a reset would leave it, except for the gain and the mute fade, which brings the mode back in.
    skipped_ = false;
    output_.ClearHistory();
    clearSignal();
    return true;
}

// The result points into follow_ or into `followBlock`, so the caller must keep that block alive
// for as long as it reads the values.
const float* ModeCarrierStage::followSinger(std::optional<ScratchFloats>& followBlock, const float* levelReference,
    uint32_t levelFrames, const float* singer, uint32_t singerFrames, ProcessingMemoryPool& pool)
{
    const uint32_t frames = singerFrames;
    float* follow = follow_.data();
    if (frames > follow_.size()) {
        followBlock.emplace(pool, frames, 0, false);
        follow = followBlock->Data();
    }
    if (frames > 0)
        std::memcpy(follow, singer, sizeof(float) * frames);
    levelFollower_.Process(frames, follow);
    for (uint32_t k = 0; k < frames; ++k) {
        const float r = k < levelFrames ? levelReference[k] : 0.0f;
        // The quiet test also keeps the division away from zero, and frames past levelFrames count
        // as quiet. A followed level of 0.05 against a reference of 0.1 gives 0.9 x 0.05 / 0.1 =
        // 0.45.
        follow[k] = r < kQuietReference ? 0.0f : std::clamp(kFollowScale * follow[k] / r, 0.0f, 1.0f);
    }
    return follow;
}

void ModeCarrierStage::fillAmplitudes(
    ScratchChannels& amplitudes, const ModeVoiceBlock& block, uint16_t flags, const float* follow) noexcept
{
    const uint32_t frames = amplitudes.Frames();
    const bool kazoo = (flags & ModeSynthFlags::kKazoo) != 0;
    for (uint32_t n = 0; n < voices_; ++n) {
        // Voices beyond voiceCount get gain 0 and so stay silent.
        const float gain = n < block.voiceCount ? block.voiceGains[n] : 0.0f;
        float* a = amplitudes.Channel(n);
        if (kazoo) {
            // Here the gain is just a gate: 0.2 and 1.0 both give the singer's level unscaled.
            if (gain > 0.0f)
                std::memcpy(a, follow, sizeof(float) * frames);
            else
                std::fill(a, a + frames, 0.0f);
        } else {
            std::fill(a, a + frames, gain);
        }
    }
}

void ModeCarrierStage::BuildCarrierControl(ModeCarrierControl& control, ModeVoiceBlock& block, uint16_t flags,
    const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames,
    ProcessingMemoryPool& pool)
{
    control.voiceFollow = followSinger(control.followBlock_, levelReference, levelFrames, singer, singerFrames, pool);
    // Note voices bring their own amplitudes, so this path needs no amplitude scratch and leaves
    // the pitches unheld.
    if (block.noteAmplitude) {
        control.pitch = block.pitch;
        control.amplitude = *block.noteAmplitude;
        return;
    }
    control.amplitudeBlock_.emplace(pool, voices_, singerFrames, false);
    fillAmplitudes(*control.amplitudeBlock_, block, flags, control.voiceFollow);
    holdPitches(block);
    control.pitch = block.pitch;
    // This view lies in the control's own scratch block and is good only while the control lives.
    control.amplitude = control.amplitudeBlock_->View();
}

void ModeCarrierStage::holdPitches(const ModeVoiceBlock& block) noexcept
{
    const uint32_t frames = std::min(block.pitch.GetNumFrames(), block.levelFrames);
    const uint32_t voices = std::min(voices_, block.pitch.GetNumChannels());
    const float* level = block.level;
    const float threshold = pitchDecimationThreshold_;
    if (frames == 0)
        return;
    // With the hold off, the last pitch of a block that ends above the threshold is still
    // remembered, so switching the hold on starts from a recent pitch.
    if (!pitchDecimation_) {
        if (level[frames - 1] > threshold)
            for (uint32_t n = 0; n < voices; ++n)
                held_[n] = {block.pitch.GetChannel(n)[frames - 1], true};
        return;
    }
    // At 40 Hz and 44100 Hz the phase gains about 0.0009 a frame, so a new pitch is taken roughly
    // every 1103 frames.
    const float increment = pitchDecimationRateHz_ / sampleRate_;
    for (uint32_t n = 0; n < voices; ++n) {
        float* pitch = block.pitch.GetChannel(n);
        float phase = holdPhases_[n];
        HeldPitch held = held_[n];
        for (uint32_t k = 0; k < frames; ++k) {
            // Below the threshold the phase keeps growing past 1 and the old pitch stays held; the
            // next frame above it then samples immediately.
            if (phase >= 1.0f && level[k] > threshold) {
                held = {pitch[k], true};
                phase = 0.0f;
            }
            // Until a first pitch has been taken, the input pitch passes through unchanged.
            if (held.valid)
                pitch[k] = held.value;
            phase += increment;
        }
        holdPhases_[n] = phase;
        held_[n] = held;
    }
}

void ModeCarrierStage::RenderCarrier(float* output, uint32_t frames, ModeVoiceBlock& block, uint16_t flags,
    const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames,
    ProcessingMemoryPool& pool)
{
    // BuildCarrierControl's work, handing the bank the block's own views where it can: a control record
    // holds two views, each hundreds of bytes to clear and copy, and the bank overwrites its output.
    // The scratch is taken in the same order, so it lies where the control record's would.
    std::optional<ScratchFloats> followBlock;
    std::optional<ScratchChannels> amplitudeBlock;
    const float* follow = followSinger(followBlock, levelReference, levelFrames, singer, singerFrames, pool);
    if (block.noteAmplitude) {
        // silentVoices describes the channels of noteAmplitude, so it goes along only on this
        // path.
        synth_->Render(output, frames, block.pitch, *block.noteAmplitude, follow, pool, block.silentVoices);
        return;
    }
    amplitudeBlock.emplace(pool, voices_, singerFrames, false);
    fillAmplitudes(*amplitudeBlock, block, flags, follow);
    // This must come before the render, as it rewrites in place the pitch channels the bank reads.
    holdPitches(block);
    synth_->Render(output, frames, block.pitch, amplitudeBlock->View(), follow, pool);
}

void ModeCarrierStage::MixDownSidechain(
    const MultichannelBufferView<const float>& sidechain, const MultichannelBufferView<float>& carrier) noexcept
{
    if (carrier.GetNumChannels() == 0 || sidechain.GetNumChannels() == 0)
        return;
    float* first = carrier.GetChannel(0);
    const uint32_t frames = std::min(sidechain.GetNumFrames(), carrier.GetNumFrames());
    for (uint32_t c = 0; c < sidechain.GetNumChannels(); ++c) {
        const float* x = sidechain.GetChannel(c);
        // A null channel adds nothing but still counts in the divisor below: with one of two
        // channels null, the other comes out at half level.
        if (!x)
            continue;
        for (uint32_t k = 0; k < frames; ++k)
            first[k] += x[k];
    }
    const float scale = 1.0f / static_cast<float>(sidechain.GetNumChannels());
    // The scaling covers the whole carrier, including frames past the sidechain's end, which stay
    // zero if channel 0 was zero on entry.
    for (uint32_t k = 0; k < carrier.GetNumFrames(); ++k)
        first[k] *= scale;
    for (uint32_t c = 1; c < carrier.GetNumChannels(); ++c)
        std::memcpy(carrier.GetChannel(c), first, sizeof(float) * carrier.GetNumFrames());
}

// Assumes the worst case, where nothing fits the stage's own memory: 4 bytes a frame for the level
// follow, then a run for each mode channel and each voice. For 100 frames, 2 channels and 4 voices
// that is 400 + 6 x 408 = 2848, on top of the output stage's and the bank's needs.
uint32_t ModeCarrierStage::GetScratchSize(uint32_t frames) const noexcept
{
    return output_.GetScratchSize(frames) + 4 * frames + SynthBank::ScratchBytes(frames)
        + (channels_ + voices_) * (4 * frames + 8);
}

} // namespace DSP
