#include "dsp/voice/modes/ModeUtilityProcessor.h"

#include "base/TargetClones.h"
#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/ProcessingPools.h"
#include "dsp/blocks/Vector.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace DSP {

namespace {
constexpr double kGainTimeSeconds = 0.05;
constexpr double kFadeSeconds = 0.1;

/// Trades `n` samples between two runs that do not overlap, eight at a time.
TESSALY_AVX2_CLONES void SwapRuns(float* __restrict a, float* __restrict b, uint32_t n) noexcept
{
    using Floats8 = float __attribute__((vector_size(32)));
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Floats8 x, y;
        std::memcpy(&x, a + i, sizeof(x));
        std::memcpy(&y, b + i, sizeof(y));
        std::memcpy(a + i, &y, sizeof(y));
        std::memcpy(b + i, &x, sizeof(x));
    }
    for (; i < n; ++i) {
        const float x = a[i];
        a[i] = b[i];
        b[i] = x;
    }
}
} // namespace

ModeUtilityProcessor::ModeUtilityProcessor() = default;
ModeUtilityProcessor::~ModeUtilityProcessor() = default;

void ModeUtilityProcessor::Init(uint32_t channels, float sampleRate)
{
    channels_ = channels;
    delayLines_.assign(channels, DelayRing{});
    const auto fadeLength = static_cast<uint32_t>(std::lround(kFadeSeconds * sampleRate));
    crossfader_ = std::make_unique<CrossfadeBypass>();
    crossfader_->Create(channels, fadeLength, 0, fadeLength);
    muteFade_ = FadeSwitch(channels, std::max<uint32_t>(1, static_cast<uint32_t>(kFadeSeconds * sampleRate)));
    targetGain_ = 0.0f;
    currentGain_ = 0.0f;
    snap_ = true;
    latencySamples_ = 0;
    latencyEnabled_ = false;
    gainCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (kGainTimeSeconds * sampleRate)));
}

void ModeUtilityProcessor::Reset()
{
    ClearHistory();
    muteFade_.Jump();
    currentGain_ = targetGain_;
    snap_ = true;
}

void ModeUtilityProcessor::ClearHistory()
{
    // The pending change first: it may give the lines their new length.
    if (crossfader_)
        crossfader_->Reset();
    for (DelayRing& line : delayLines_) {
        std::fill(line.ring.begin(), line.ring.end(), 0.0f);
        line.position = 0;
    }
}

// Inline in Process: a call of its own cost more a block than the trade of a block that fits.
[[gnu::always_inline]] inline void ModeUtilityProcessor::delay(const MultichannelBufferView<float>& buffers) noexcept
{
    const uint32_t frames = buffers.GetNumFrames();
    // Init gives every channel its line.
    const uint32_t channels = std::min(buffers.GetNumChannels(), channels_);
    DelayRing* const lines = delayLines_.data();
    for (uint32_t c = 0; c < channels; ++c) {
        DelayRing& line = lines[c];
        const uint32_t length = line.length;
        if (length == 0)
            continue;
        float* x = buffers.GetChannelPointers()[c];
        // Most blocks fit before the ring's end.
        if (frames < length - line.position) {
            SwapRuns(x, line.ring.data() + line.position, frames);
            line.position += frames;
            continue;
        }
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t run = std::min(frames - done, length - line.position);
            SwapRuns(x + done, line.ring.data() + line.position, run);
            done += run;
            line.position += run;
            if (line.position == length)
                line.position = 0;
        }
    }
}

void ModeUtilityProcessor::Process(const MultichannelBufferView<float>& buffers, ProcessingMemoryPool& pool)
{
    const uint32_t frames = buffers.GetNumFrames();
    const uint32_t channels = std::min(buffers.GetNumChannels(), channels_);
    if (restShortcuts_ && muteFade_.RestsOn() && currentGain_ == targetGain_) {
        // Muted with the gain settled: the gain would leave itself as it is and the mute fade would copy
        // its zeroed silence over every channel, so the channels are cleared in its place. The latency
        // lines and the bypass crossfade still take the block, which they keep a memory of.
        if (latencyEnabled_)
            delay(buffers);
        crossfader_->Process(frames, buffers.GetChannelPointers());
        snap_ = false;
        for (uint32_t c = 0; c < muteFade_.GetNumChannels(); ++c)
            std::memset(buffers.GetChannelPointers()[c], 0, sizeof(float) * frames);
        muteFade_.ProcessRestingOnInPlace();
        return;
    }
    // The mute fade reads its silence only while it moves or holds; an unmuted stage needs none.
    std::optional<ScratchChannels> silence;
    if (!muteFade_.RestsOff())
        silence.emplace(pool, channels_, frames);

    if (latencyEnabled_)
        delay(buffers);
    crossfader_->Process(frames, buffers.GetChannelPointers());
    snap_ = false;

    const float target = targetGain_;
    float g = currentGain_;
    // Settled on its target the gain steps no more: the block takes the same multiplies in one pass.
    if (restShortcuts_ && g == target) {
        for (uint32_t c = 0; c < channels; ++c)
            IPP::ScaleInPlace(frames, buffers.GetChannelPointers()[c], g);
        muteFade_.Process(frames, silence ? silence->Channels() : nullptr, buffers.GetChannelPointers());
        return;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        float* x = buffers.GetChannelPointers()[c];
        g = currentGain_;
        for (uint32_t i = 0; i < frames; ++i) {
            if (g != target) {
                const float h = (target - g) * gainCoefficient_ + g;
                g = (h == g) ? target : h;
            }
            x[i] *= g;
        }
    }
    if (channels > 0)
        currentGain_ = g;

    muteFade_.Process(frames, silence ? silence->Channels() : nullptr, buffers.GetChannelPointers());
}

void ModeUtilityProcessor::SetOutputGain(float linearGain) noexcept
{
    targetGain_ = linearGain;
    if (snap_)
        currentGain_ = linearGain;
}

void ModeUtilityProcessor::SetMuted(bool muted) noexcept { muteFade_.SetOn(muted); }

void ModeUtilityProcessor::SetLatencyComp(uint32_t samples)
{
    latencySamples_ = samples;
    latencyEnabled_ = samples != 0;
    if (!latencyEnabled_)
        return;
    for (DelayRing& line : delayLines_) {
        line.ring.assign(samples, 0.0f);
        line.length = samples;
        line.position = 0;
    }
}

void ModeUtilityProcessor::SetLatencyCompWithCrossfade(uint32_t samples)
{
    if (samples == latencySamples_)
        return;
    latencySamples_ = samples;
    crossfader_->SetChangeFunction([this](CrossfadeBypass* fader) {
        SetLatencyComp(latencySamples_);
        fader->EndChange();
    });
    crossfader_->BeginChange();
}

void ModeUtilityProcessor::ReserveLatencyComp(uint32_t samples)
{
    for (DelayRing& line : delayLines_)
        line.ring.reserve(samples);
}

uint32_t ModeUtilityProcessor::GetScratchSize(uint32_t frames) const noexcept
{
    return ScratchChannels::Bytes(channels_, frames);
}

} // namespace DSP
