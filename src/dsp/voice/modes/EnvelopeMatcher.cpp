#include "dsp/voice/modes/EnvelopeMatcher.h"

#include "base/TargetClones.h"

#include "dsp/voice/modes/ModeUtilityProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DSP {

EnvelopeMatcher::EnvelopeMatcher(float sampleRate)
{
    modulatorFollower_.Configure(sampleRate, kFollowSeconds);
    carrierFollower_.Configure(sampleRate, kFollowSeconds);
}

void EnvelopeMatcher::Create(std::unique_ptr<EnvelopeMatcher>& holder, float sampleRate)
{
    holder = std::make_unique<EnvelopeMatcher>(sampleRate);
}

void EnvelopeMatcher::Reset(EnvelopeMatcher& matcher) noexcept
{
    matcher.modulatorFollower_.Reset();
    matcher.carrierFollower_.Reset();
}

bool EnvelopeMatcher::FollowSilentCarrier(
    EnvelopeMatcher& m, const MultichannelBufferView<const float>& modulator, uint32_t frames) noexcept
{
    // A carrier meter at zero that hears silence stays at zero, and a silent sample times any gain that
    // is a number keeps its value and sign.
    if (m.carrierFollower_.GetMeanSquare() != 0.0f || frames == 0)
        return m.carrierFollower_.GetMeanSquare() == 0.0f;
    const float* voice = modulator.GetNumChannels() > 0 ? modulator.GetChannel(0) : nullptr;
    if (!voice)
        return false;
    const float meanSquare = m.modulatorFollower_.GetMeanSquare();
    const float level = m.modulatorFollower_.GetOutput();
    m.modulatorFollower_.Advance(frames, voice);
    // A level that turns NaN stays NaN, so the last one shows whether any gain was NaN.
    if (std::isnan(m.modulatorFollower_.GetMeanSquare())) {
        m.modulatorFollower_.RestoreMeanSquare(meanSquare, level);
        return false;
    }
    return true;
}

bool EnvelopeMatcher::FollowSilentCarrier(EnvelopeMatcher& m, float meanSquare) noexcept
{
    if (m.carrierFollower_.GetMeanSquare() != 0.0f || std::isnan(meanSquare))
        return false;
    m.modulatorFollower_.AdvanceTo(meanSquare);
    return true;
}

TESSALY_AVX2_CLONES void EnvelopeMatcher::Process(EnvelopeMatcher& m,
    const MultichannelBufferView<const float>& modulator, const MultichannelBufferView<const float>& carrier,
    const MultichannelBufferView<float>& output, ProcessingMemoryPool& /*pool*/)
{
    const uint32_t frames = output.GetNumFrames();
    const uint32_t carrierChannels = carrier.GetNumChannels();
    const uint32_t outChannels = std::min(output.GetNumChannels(), carrierChannels);
    const float* voice = modulator.GetNumChannels() > 0 ? modulator.GetChannel(0) : nullptr;
    const float mean = carrierChannels > 0 ? 1.0f / static_cast<float>(carrierChannels) : 0.0f;
    // The levels of a stretch at a time on the stack: two scratch takes a call cost more than the
    // followers at a few dozen frames. Each frame is worked out as a whole block at once would have it,
    // so where the stretches end changes nothing.
    float mod[kStretchFrames];
    float car[kStretchFrames];
    // Four frames a step where the run allows, each frame's arithmetic as one frame at a time has it.
    using Floats4 = float __attribute__((vector_size(16)));
    using Ints4 = int32_t __attribute__((vector_size(16)));
    constexpr uint32_t kWidth = 4;
    auto load = [](const float* from) {
        Floats4 v;
        std::memcpy(&v, from, sizeof(v));
        return v;
    };
    auto store = [](float* to, Floats4 v) { std::memcpy(to, &v, sizeof(v)); };
    const float ceiling = m.ceiling_, floor = m.floor_;
    const bool ceilingEnabled = m.ceilingEnabled_, floorEnabled = m.floorEnabled_;
    const Floats4 ceilings = Floats4{} + ceiling, floors = Floats4{} + floor;
    for (uint32_t start = 0; start < frames; start += kStretchFrames) {
        const uint32_t n = std::min(kStretchFrames, frames - start);
        const uint32_t whole = n - n % kWidth;
        // The channels are summed onto zeros, as a cleared run would be: a lone -0 comes out +0.
        std::fill_n(car, n, 0.0f);
        for (uint32_t c = 0; c < carrierChannels; ++c) {
            const float* x = carrier.GetChannel(c) + start;
            uint32_t i = 0;
            for (; i < whole; i += kWidth)
                store(car + i, load(car + i) + load(x + i));
            for (; i < n; ++i)
                car[i] += x[i];
        }
        // The two followers share one pass: each waits on its own last value, and side by side those
        // waits overlap instead of adding up.
        for (uint32_t i = 0; i < n; ++i)
            car[i] *= mean;
        RmsFollower::ProcessTwo(
            m.modulatorFollower_, voice ? voice + start : nullptr, mod, m.carrierFollower_, car, car, n);

        // The gains replace the modulator's levels. Within the ceiling's reach the floor is not looked at,
        // and a ratio that is not a number passes both.
        uint32_t i = 0;
        for (; i < whole; i += kWidth) {
            const Floats4 ratio = (load(mod + i) + kLevelOffset) / (load(car + i) + kLevelOffset);
            const Ints4 above = ceilingEnabled ? Ints4(ratio > ceiling) : Ints4{};
            const Ints4 below = floorEnabled ? Ints4(ratio < floor) : Ints4{};
            store(mod + i, above ? ceilings : (below ? floors : ratio));
        }
        for (; i < n; ++i) {
            const float ratio = (mod[i] + kLevelOffset) / (car[i] + kLevelOffset);
            float gain = ratio;
            if (ceilingEnabled && ratio > ceiling)
                gain = ceiling;
            else if (floorEnabled && ratio < floor)
                gain = floor;
            mod[i] = gain;
        }
        for (uint32_t c = 0; c < outChannels; ++c) {
            const float* in = carrier.GetChannel(c) + start;
            float* out = output.GetChannel(c) + start;
            uint32_t j = 0;
            for (; j < whole; j += kWidth)
                store(out + j, load(in + j) * load(mod + j));
            for (; j < n; ++j)
                out[j] = in[j] * mod[j];
        }
    }
}

} // namespace DSP
