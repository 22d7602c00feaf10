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

float HoldReleaseFollower::step(float x) noexcept
{
    const bool rises = !ignoreRises_ && x > rest_ && x > current_;
    const bool falls = !ignoreFalls_ && x < rest_ && x < current_;
    if (rises || falls) {
        current_ = x;
        holdCounter_ = 1;
        return x;
    }
    if (holdCounter_ != 0) {
        ++holdCounter_;
        if (holdCounter_ > holdSamples_)
            holdCounter_ = 0;
        else
            return current_;
    }
    if (std::fabs(current_ - rest_) > threshold_)
        current_ += (rest_ - current_) * releaseCoeff_;
    else
        current_ = rest_;
    return current_;
}

void HoldReleaseFollower::Process(uint32_t count, float* buffer) noexcept
{
    for (uint32_t i = 0; i < count; ++i)
        buffer[i] = step(buffer[i]);
}

} // namespace DSP
