#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include "base/Path.h"
#include "base/TargetClones.h"
#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/PartConvNoLock.h"
#include "dsp/blocks/Vector.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace DSP {

namespace {

constexpr uint32_t kMaxChannels = MultichannelBufferView<float>::kMaxChannels;
constexpr float kDbToLn = 0.115129255f;
constexpr float kSpeakerSeconds = 0.01f;
// Every scratch take is rounded up by the pool; this covers it for the blocks of one call.
constexpr uint32_t kScratchRounding = 64;
// Longer than this, the samples that a resting convolver has to catch up on would cost more than a few
// blocks' work at once: such an impulse runs throughout.
constexpr uint32_t kMostRestRingFrames = 1u << 14;
// Far below the largest float: the convolved clipped signal cannot overflow.
constexpr double kMostImpulseSum = 1e30;
constexpr uint32_t kBitsPerWord = 64;
// The talkbox's level in each latency mode (normal, minimal), a fixed gain: -8 dB and -5 dB. Its output
// once went through the mode bus's compressor (2.2 to 1 above -40 dB, +11 dB make-up), whose curve, on a
// voice at -20 dBFS RMS, took the normal mode's speech down by 7.5 to 8.5 dB and the minimal mode's by about
// 5 dB. The talkbox now passes the compressor by, so that a word's quiet parts stay as far under its vowels
// as the voice put them, and these gains keep it as loud as it was there.
constexpr float kOutputTrim[2] = {0.39810717f, 0.56234133f};

/// The quadratic soft clipper: slope 2 at zero, flat from +-1 on.
inline float softClip(float d) noexcept
{
    if (d >= 0.0f && d <= 1.0f)
        return 1.0f - (d - 1.0f) * (d - 1.0f);
    if (d >= -1.0f && d < 0.0f)
        return (d + 1.0f) * (d + 1.0f) - 1.0f;
    return d > 1.0f ? 1.0f : -1.0f;
}

using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));

/// softClip of eight values in place: each lane takes the branch's value that the scalar clipper would
/// have taken, computed as it computes it. By reference: wide vectors are not passed by value here.
__attribute__((always_inline)) inline void softClip8(Floats8& d) noexcept
{
    const Floats8 one = Floats8{} + 1.0f;
    const Floats8 rising = one - (d - one) * (d - one);
    const Floats8 falling = (d + one) * (d + one) - one;
    const Floats8 flat = d > one ? one : -one;
    const Ints8 upper = (d >= 0.0f) & (d <= one);
    const Ints8 lower = (d >= -one) & (d < 0.0f);
    d = upper ? rising : (lower ? falling : flat);
}

/// out[i] = softClip(in[i] * gain) * post.
__attribute__((always_inline)) inline void clipRun(
    const float* in, float* out, uint32_t frames, float gain, float post) noexcept
{
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        Floats8 x;
        std::memcpy(&x, in + i, sizeof(x));
        x *= gain;
        softClip8(x);
        x *= post;
        std::memcpy(out + i, &x, sizeof(x));
    }
    for (; i < frames; ++i)
        out[i] = softClip(in[i] * gain) * post;
}

/// out[i] = out[i] * wet + dry[i] * dryShare.
__attribute__((always_inline)) inline void blendRun(
    float* out, const float* dry, uint32_t frames, float wet, float dryShare) noexcept
{
    uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        Floats8 o, d;
        std::memcpy(&o, out + i, sizeof(o));
        std::memcpy(&d, dry + i, sizeof(d));
        const Floats8 y = o * wet + d * dryShare;
        std::memcpy(out + i, &y, sizeof(y));
    }
    for (; i < frames; ++i)
        out[i] = out[i] * wet + dry[i] * dryShare;
}

} // namespace

TalkboxSpeakerStage::TalkboxSpeakerStage() = default;
TalkboxSpeakerStage::~TalkboxSpeakerStage() = default;

void TalkboxSpeakerStage::Create(std::unique_ptr<TalkboxSpeakerStage>& holder, uint32_t channels, ElementHost* host,
    std::shared_ptr<const TalkboxImpulseSource> impulses, const String& impulseFolder, float sampleRate,
    uint32_t maxBlockFrames)
{
    auto stage = std::make_unique<TalkboxSpeakerStage>();
    stage->Init(channels, host, std::move(impulses), impulseFolder, sampleRate, maxBlockFrames);
    holder = std::move(stage);
}

void TalkboxSpeakerStage::Destroy(std::unique_ptr<TalkboxSpeakerStage>& holder) noexcept { holder.reset(); }

void TalkboxSpeakerStage::Init(uint32_t channels, ElementHost* host,
    std::shared_ptr<const TalkboxImpulseSource> impulses, const String& impulseFolder, float sampleRate,
    uint32_t maxBlockFrames)
{
    dry_.assign(size_t{std::min(channels, kMaxChannels)} * maxBlockFrames, 0.0f);
    speakerTarget_ = speakerCurrent_ = 0.0f;
    snap_ = true;
    driveGain_ = 1.0f;
    impulseInstalled_ = false;
    convolvers_.clear();
    for (uint32_t c = 0; c < channels; ++c) {
        convolvers_.push_back(std::make_unique<PartConvNoLock>(
            kImpulseCapacity, 1, 1, kSmallestPartitionOrder, kLargestPartitionOrder, host, host != nullptr));
        if (c < 2)
            convolvers_.back()->ReserveTwinSharing();
    }
    if (impulses && impulses->load && !impulseFolder.IsEmpty()) {
        const String path = Util::Path::Join(Util::Path::JoinFolder(impulseFolder, "Talkbox"), "talkboximpulse.wav");
        impulse_ = impulses->load(path, kImpulseCapacity, sampleRate);
        // A one-channel speaker impulse is kept but not used: the speaker is a stereo recording.
        if (impulse_.size() >= 2 && impulses->install) {
            std::vector<PartConvNoLock*> targets;
            for (auto& convolver : convolvers_)
                targets.push_back(convolver.get());
            impulses->install(targets, impulse_);
            impulseInstalled_ = true;
        }
    }
    // At share 0 the blend adds the convolved signal times zero to the dry signal, which gives the dry
    // signal exactly: the clipper never gives -0, and a finite signal times zero is a zero.
    double impulseSum = 0.0;
    for (const auto& channel : impulse_)
        for (const float h : channel)
            impulseSum += std::fabs(double(h));
    impulseBounded_ = impulseSum < kMostImpulseSum;
    restRingFrames_ = 0;
    restRing_.clear();
    restCallStarts_.clear();
    if (impulseInstalled_ && !convolvers_.empty() && convolvers_[0]->MostCatchUpFrames() <= kMostRestRingFrames) {
        restRingFrames_ = std::bit_ceil(std::max(convolvers_[0]->MostCatchUpFrames(), kBitsPerWord));
        restRing_.assign(convolvers_.size() * size_t{restRingFrames_}, 0.0f);
        restCallStarts_.assign(restRingFrames_ / kBitsPerWord, 0);
    }
    resting_ = false;
    restFrames_ = 0;
    restEnd_ = 0;
    speakerCoefficient_ = float(1.0 - std::exp(-1.0 / (double(kSpeakerSeconds) * double(sampleRate))));
}

void TalkboxSpeakerStage::setDrive(float position) noexcept
{
    const float db = 40.0f * position;
    driveGain_ = db < -400.0f ? 0.0f : float(std::exp(double(db) * kDbToLn));
}

void TalkboxSpeakerStage::setSpeaker(float position) noexcept
{
    speakerTarget_ = position;
    if (snap_)
        speakerCurrent_ = position;
}

void TalkboxSpeakerStage::Reset() noexcept
{
    if (impulseInstalled_)
        for (auto& convolver : convolvers_)
            convolver->Reset();
    speakerCurrent_ = speakerTarget_;
    snap_ = true;
    // A rest goes on from the cleared stream.
    restFrames_ = 0;
}

uint32_t TalkboxSpeakerStage::GetScratchSize(uint32_t frames) const noexcept
{
    return ScratchChannels::Bytes(uint32_t(convolvers_.size()), frames) + kScratchRounding;
}

bool TalkboxSpeakerStage::restsNow(uint32_t channels) const noexcept
{
    if (!restsWhileDry_ || speakerCurrent_ != 0.0f || speakerTarget_ != 0.0f)
        return false;
    // A convolver that a block leaves out stands still; the rest keeps every convolver's channel.
    return !impulseInstalled_ || (impulseBounded_ && restRingFrames_ > 0 && channels == convolvers_.size());
}

void TalkboxSpeakerStage::keepWhileResting(const MultichannelBufferView<float>& clipped, uint32_t frames) noexcept
{
    if (!resting_) {
        resting_ = true;
        restFrames_ = 0;
    }
    const uint32_t mask = restRingFrames_ - 1;
    const uint32_t kept = std::min(frames, restRingFrames_);
    const uint32_t at = (restEnd_ + (frames - kept)) & mask;
    for (uint32_t done = 0; done < kept;) {
        const uint32_t i = (at + done) & mask;
        const uint32_t bit = i % kBitsPerWord;
        const uint32_t span = std::min(kBitsPerWord - bit, kept - done);
        const uint64_t bits = span == kBitsPerWord ? ~uint64_t{0} : ((uint64_t{1} << span) - 1) << bit;
        restCallStarts_[i / kBitsPerWord] &= ~bits;
        done += span;
    }
    if (kept == frames)
        restCallStarts_[at / kBitsPerWord] |= uint64_t{1} << (at % kBitsPerWord);
    const uint32_t beforeEnd = std::min(kept, restRingFrames_ - at);
    for (uint32_t c = 0; c < convolvers_.size(); ++c) {
        const float* from = clipped.GetChannelPointers()[c] + (frames - kept);
        float* ring = restRing_.data() + size_t{c} * restRingFrames_;
        IPP::Copy32(beforeEnd, from, ring + at);
        IPP::Copy32(kept - beforeEnd, from + beforeEnd, ring);
    }
    restEnd_ = (at + kept) & mask;
    restFrames_ += frames;
}

uint32_t TalkboxSpeakerStage::nextCallStart(uint32_t start, uint32_t from, uint32_t frames) const noexcept
{
    const uint32_t mask = restRingFrames_ - 1;
    for (uint32_t offset = from; offset < frames;) {
        const uint32_t i = (start + offset) & mask;
        const uint32_t bit = i % kBitsPerWord;
        const uint64_t word = restCallStarts_[i / kBitsPerWord] >> bit;
        if (word != 0)
            return std::min(frames, offset + uint32_t(std::countr_zero(word)));
        offset += kBitsPerWord - bit;
    }
    return frames;
}

void TalkboxSpeakerStage::catchUp() noexcept
{
    resting_ = false;
    const uint32_t frames = convolvers_[0]->CatchUpFrames(restFrames_);
    restFrames_ = 0;
    if (frames == 0)
        return;
    const uint32_t start = (restEnd_ - frames) & (restRingFrames_ - 1);
    // The convolvers take the kept samples in place, in calls that each read one run of memory: a ring
    // whose samples wrap past its end is turned to start with them. Nothing reads the ring after this.
    uint32_t first = start;
    if (start + frames > restRingFrames_) {
        for (uint32_t c = 0; c < convolvers_.size(); ++c) {
            float* ring = restRing_.data() + size_t{c} * restRingFrames_;
            std::rotate(ring, ring + start, ring + restRingFrames_);
        }
        first = 0;
    }
    for (auto& convolver : convolvers_)
        convolver->SetUnheard(frames);
    const auto channel
        = [&](uint32_t c, uint32_t offset) { return restRing_.data() + size_t{c} * restRingFrames_ + first + offset; };
    for (uint32_t done = 0; done < frames;) {
        const uint32_t next = nextCallStart(start, done + 1, frames);
        const uint32_t n = next - done;
        uint32_t c = 0;
        if (convolvers_.size() >= 2) {
            convolvers_[0]->ProcessInPlaceWithTwin(*convolvers_[1], n, channel(0, done), channel(1, done));
            c = 2;
        }
        for (; c < convolvers_.size(); ++c) {
            float* samples[1] = {channel(c, done)};
            convolvers_[c]->ProcessInPlace(n, samples);
        }
        done = next;
    }
}

TESSALY_AVX2_CLONES void TalkboxSpeakerStage::Process(const MultichannelBufferView<const float>& input,
    const MultichannelBufferView<float>& output, ProcessingMemoryPool& scratch) noexcept
{
    const uint32_t channels = std::min(output.GetNumChannels(), input.GetNumChannels());
    const uint32_t frames = output.GetNumFrames();
    const float gain = kPreGain * driveGain_;
    for (uint32_t c = 0; c < channels; ++c)
        clipRun(input.GetChannelPointers()[c], output.GetChannelPointers()[c], frames, gain, kPostGain);
    if (restsNow(channels)) {
        // The clipped signal is what the blend gives at share 0.
        if (impulseInstalled_)
            keepWhileResting(output, frames);
        snap_ = false;
        return;
    }
    if (resting_)
        catchUp();

    std::optional<ScratchChannels> dryScratch;
    float* const* dry = dryChannels_;
    if (size_t{channels} * frames <= dry_.size()) {
        for (uint32_t c = 0; c < channels; ++c)
            dryChannels_[c] = dry_.data() + size_t{c} * frames;
    } else {
        dryScratch.emplace(scratch, channels, frames, false);
        dry = dryScratch->Channels();
    }
    for (uint32_t c = 0; c < channels; ++c)
        IPP::Copy32(frames, output.GetChannelPointers()[c], dry[c]);
    if (impulseInstalled_) {
        // Two channels side by side: a carrier that is the same on both (the synthesizer's) is transformed once.
        uint32_t c = 0;
        if (channels >= 2 && convolvers_.size() >= 2) {
            convolvers_[0]->ProcessInPlaceWithTwin(
                *convolvers_[1], frames, output.GetChannelPointers()[0], output.GetChannelPointers()[1]);
            c = 2;
        }
        for (; c < channels && c < convolvers_.size(); ++c) {
            float* channel[1] = {output.GetChannelPointers()[c]};
            convolvers_[c]->ProcessInPlace(frames, channel);
        }
    }

    // Sample by sample while the share glides, then the rest of the block at the share it settled on.
    uint32_t i = 0;
    for (; i < frames && speakerCurrent_ != speakerTarget_; ++i) {
        const float next = speakerCurrent_ + (speakerTarget_ - speakerCurrent_) * speakerCoefficient_;
        speakerCurrent_ = next == speakerCurrent_ ? speakerTarget_ : next;
        const float wet = speakerCurrent_;
        for (uint32_t c = 0; c < channels; ++c) {
            float* out = output.GetChannelPointers()[c];
            out[i] = out[i] * wet + dry[c][i] * (1.0f - wet);
        }
    }
    const float wet = speakerCurrent_;
    for (uint32_t c = 0; c < channels; ++c)
        blendRun(output.GetChannelPointers()[c] + i, dry[c] + i, frames - i, wet, 1.0f - wet);
    snap_ = false;
}

TalkboxModeProcessor::TalkboxModeProcessor(ElementHost* host, uint32_t voices, uint32_t channels,
    std::shared_ptr<const TalkboxImpulseSource> impulses, const String& impulseFolder, float sampleRate,
    uint32_t maxBlockFrames)
    : dct_(sampleRate, int32_t(std::max(channels, 1u)), int32_t(maxBlockFrames))
    , channels_(std::clamp(channels, 1u, kMaxChannels))
{
    carrier_.Init(voices, channels_, sampleRate, maxBlockFrames);
    SpeakerStage::Create(speaker_, channels_, host, std::move(impulses), impulseFolder, sampleRate, maxBlockFrames);
    const auto fade = uint32_t(std::lround(kCrossfadeSeconds * sampleRate));
    latencyFader_ = std::make_unique<CrossfadeBypass>();
    latencyFader_->Create(channels_, fade, 0, fade);
    appliedLatencyMode_ = requestedLatencyMode_ = 0;
    dct_.setLatencyShift(0);
    dct_.setEnvelopeDepth(100.0f);
    dct_.setGainCeiling({kLimitGain, true});
    dct_.setGainFloor({1.0f / kLimitGain, true});
}

TalkboxModeProcessor::~TalkboxModeProcessor()
{
    latencyFader_.reset();
    SpeakerStage::Destroy(speaker_);
}

void TalkboxModeProcessor::Reset()
{
    carrier_.Reset();
    clearHistory();
}

void TalkboxModeProcessor::clearHistory()
{
    speaker_->Reset();
    dct_.Reset();
    latencyFader_->Reset();
}

uint32_t TalkboxModeProcessor::GetScratchSize(uint32_t frames) const noexcept
{
    // The carrier stage's figure covers the work block and the carrier; the speaker's dry copy and its
    // convolvers nest inside the work block too, and after them the spectral stage's work.
    const uint32_t work = ScratchChannels::Bytes(channels_, frames);
    const uint32_t speaker = work + std::max(speaker_->GetScratchSize(frames), dct_.GetScratchSize());
    return std::max(carrier_.GetScratchSize(frames), speaker) + kScratchRounding;
}

void TalkboxModeProcessor::SetSibilanceMode(uint32_t mode) noexcept
{
    switch (mode) {
    case 1:
        dct_.setSibilanceFrequency(6000.0f);
        dct_.setSibilanceGain(float(std::exp(-2.7631021)));
        break;
    case 2:
        dct_.setSibilanceFrequency(3400.0f);
        dct_.setSibilanceGain(float(std::exp(-11.512925)));
        break;
    default:
        dct_.setSibilanceFrequency(8000.0f);
        dct_.setSibilanceGain(1.0f);
        break;
    }
}

void TalkboxModeProcessor::SetLatencyMode(uint32_t mode)
{
    if (mode == requestedLatencyMode_)
        return;
    requestedLatencyMode_ = mode;
    latencyFader_->SetChangeFunction([this](CrossfadeBypass* fader) {
        appliedLatencyMode_ = requestedLatencyMode_;
        dct_.setLatencyShift(shiftFor(appliedLatencyMode_));
        fader->EndChange();
    });
    latencyFader_->BeginChange();
}

uint32_t TalkboxModeProcessor::LatencyForMode(uint32_t mode) const noexcept
{
    return dct_.latencySamples(shiftFor(mode));
}

void TalkboxModeProcessor::Process(const MultichannelBufferView<float>& modeBus, ModeVoiceBlock& voiceBlock,
    const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames,
    const float* analysis, uint32_t analysisFrames, const MultichannelBufferView<const float>* sidechain,
    ProcessingMemoryPool& scratch, uint16_t flags, bool soloCarrier)
{
    if (carrier_.SkipsBlock())
        return;
    if (carrier_.ResumesFromRest())
        clearHistory();
    const uint32_t frames = modeBus.GetNumFrames();
    const uint32_t channels = std::min(modeBus.GetNumChannels(), channels_);
    // Cleared only for a sidechain, which may be mixed down into it or, in kazoo mode, leave it
    // untouched: the synthesizer overwrites the first channel and the others are copies of it.
    ModeWorkBlock work(carrier_, scratch, channels, frames, sidechain != nullptr);
    const MultichannelBufferView<float>& w = work.View();
    const MultichannelBufferView<const float>& wRead = work.ConstView();

    const MultichannelBufferView<const float>* source = &wRead;
    if (sidechain && sidechain->GetNumChannels() == channels) {
        source = sidechain;
    } else if (sidechain) {
        ModeCarrierStage::MixDownSidechain(*sidechain, w);
    } else {
        carrier_.RenderCarrier(
            work.Channel(0), frames, voiceBlock, flags, levelReference, levelFrames, singer, singerFrames, scratch);
        for (uint32_t c = 1; c < channels; ++c)
            IPP::Copy32(frames, work.Channel(0), work.Channel(c));
    }

    if ((flags & ModeSynthFlags::kKazoo) == 0) {
        speaker_->Process(*source, w, scratch);
        if (!soloCarrier) {
            dct_.process(w, carrier_.OneChannelView(analysis, std::min(analysisFrames, frames)), wRead, &scratch);
            const float trim = kOutputTrim[appliedLatencyMode_ == 1 ? 1 : 0];
            for (uint32_t c = 0; c < channels; ++c)
                IPP::ScaleInPlace(frames, work.Channel(c), trim);
        }
        latencyFader_->Process(frames, work.Channels());
    }

    if ((flags & ModeSynthFlags::kSoloAnalysis) != 0)
        for (uint32_t c = 0; c < channels; ++c) {
            IPP::Zero32(frames, work.Channel(c));
            IPP::Copy32(std::min(analysisFrames, frames), analysis, work.Channel(c));
        }

    carrier_.GetModeUtility().Process(w, scratch);
    for (uint32_t c = 0; c < channels; ++c)
        IPP::AddInPlace(frames, work.Channel(c), modeBus.GetChannelPointers()[c]);
}

} // namespace DSP
