/*
 * Turns a delay time into a capacity rounded up to whole samples and reserves it; the vector
 * itself starts empty.
 */
#include "dsp/blocks/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace DSP {

DelayLine::DelayLine(float sampleRate, float milliseconds)
    : capacity_(uint32_t(std::ceil(double(milliseconds) / 1000.0 * double(sampleRate))))
{
    buffer_.samples.reserve(capacity_);
}

void DelayLine::Reset() noexcept
{
    std::fill(buffer_.samples.begin(), buffer_.samples.end(), 0.0f);
    buffer_.position = 0;
}

} // namespace DSP
