#include "dsp/blocks/HoldReleaseFollower.h"

#include <cmath>

namespace DSP {

void HoldReleaseFollower::Configure(uint32_t holdMs, uint32_t releaseMs, bool ignoreFalls, bool ignoreRises,
                                    float sampleRate, float rest, float threshold) noexcept
{
    ignoreFalls_ = ignoreFalls;
    ignoreRises_ = ignoreRises;
    rest_ = rest;
    threshold_ = threshold;
    current_ = rest;
    const double releaseSeconds = releaseMs * 0.001;
    releaseCoeff_ = releaseSeconds > 0.0 ? float(1.0 - std::exp(-1.0 / (releaseSeconds * sampleRate))) : 1.0f;
    holdSamples_ = uint32_t(std::lround(holdMs * double(sampleRate) * 0.001));
    holdCounter_ = 0;
}

void HoldReleaseFollower::Reset() noexcept
{
    current_ = rest_;
    holdCounter_ = 0;
}

void HoldReleaseFollower::Process(uint32_t count, float* buffer) noexcept
{
    // Meters run this on every sample of several traces: the state lives in registers for the call.
    const bool takeRises = !ignoreRises_, takeFalls = !ignoreFalls_;
    const float rest = rest_, threshold = threshold_, coefficient = releaseCoeff_;
    const uint32_t holdSamples = holdSamples_;
    // With a threshold of at least 0 a follower at rest snaps back to rest on every sample that is no new
    // extreme, whatever the release, so a resting stretch is only searched for the sample that ends it.
    const bool restSnaps = threshold >= 0.0f;
    float current = current_;
    uint32_t hold = holdCounter_;
    for (uint32_t i = 0; i < count; ++i) {
        if (restSnaps && current == rest) {
            while (i < count && !((takeRises && buffer[i] > rest) || (takeFalls && buffer[i] < rest)))
                buffer[i++] = rest;
            if (i == count)
                break;
        }
        const float x = buffer[i];
        if ((takeRises && x > rest && x > current) || (takeFalls && x < rest && x < current)) {
            current = x;
            hold = 1;
            continue;
        }
        if (hold != 0) {
            ++hold;
            if (hold > holdSamples) {
                hold = 0;
            } else {
                buffer[i] = current;
                continue;
            }
        }
        if (std::fabs(current - rest) > threshold)
            current += (rest - current) * coefficient;
        else
            current = rest;
        buffer[i] = current;
    }
    current_ = current;
    holdCounter_ = hold;
}

} // namespace DSP
