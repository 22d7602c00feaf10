#include "ui/meters/FramePacer.h"

#include <algorithm>
#include <cstring>

namespace UI {

namespace {
// Timer ticks come a little early or late; a frame is due this much before its interval has passed.
constexpr double kToleranceSeconds = 0.008;
// Weight of each new frame in the mean: a passing load elsewhere moves the rate only a little.
constexpr double kMeanWeight = 0.125;
} // namespace

void FramePacer::frameDrawn(double processorSeconds)
{
    const double cost = std::max(processorSeconds, 0.0);
    meanCost_ = measured_ ? meanCost_ + kMeanWeight * (cost - meanCost_) : cost;
    measured_ = true;
}

double FramePacer::intervalSeconds() const { return std::clamp(meanCost_ / kShare, kShortestSeconds, kLongestSeconds); }

bool FramePacer::isFrameDue(double nowSeconds)
{
    if (started_ && nowSeconds - lastFrame_ < intervalSeconds() - kToleranceSeconds)
        return false;
    started_ = true;
    lastFrame_ = nowSeconds;
    return true;
}

bool isSoftwareRenderer(const char* rendererName)
{
    if (!rendererName)
        return false;
    // Mesa's processor drivers, old and new.
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(rendererName, name))
            return true;
    return false;
}

} // namespace UI
