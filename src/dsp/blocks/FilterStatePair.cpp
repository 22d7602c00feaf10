/*
 * Sizes and clears the two per-channel state vectors; Resize also zeroes channels that existed
 * before, since assign overwrites them.
 */
#include "dsp/blocks/FilterStatePair.h"

#include <algorithm>

namespace DSP {

void FilterStatePair::Resize(uint32_t channels)
{
    first.assign(channels, 0.0);
    second.assign(channels, 0.0);
}

void FilterStatePair::Zero() noexcept
{
    std::fill(first.begin(), first.end(), 0.0);
    std::fill(second.begin(), second.end(), 0.0);
}

} // namespace DSP
