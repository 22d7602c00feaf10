/*
 * Steps a 32-bit state that wraps modulo 2^32 and returns bits 16 to 30 of it.
 */
#include "base/LCGRandom.h"

#include <ctime>

namespace Util {

void LCGRandom::Seed(checked_value<unsigned> seed) { Reseed(seed); }

void LCGRandom::Reseed(checked_value<unsigned> seed)
{
    seed_ = seed.m_bValid ? seed.m_val : std::uint32_t(std::time(nullptr));
    state_ = seed_;
}

unsigned LCGRandom::Next() noexcept
{
    // From seed 0 the first state is 2531011, and 2531011 >> 16 gives a first draw of 38.
    state_ = state_ * kMultiplier + kIncrement;
    return (state_ >> 16) & 0x7FFF;
}

} // namespace Util
