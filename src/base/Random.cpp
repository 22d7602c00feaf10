/*
 * Draws single values through the block generator, whose state a unique_ptr owns and frees.
 */
#include "base/Random.h"

#include "base/RandUniform.h"

#include <ctime>

namespace Util {

Random::Random(float min, float max, checked_value<int> seed)
    : seed_(seed.m_bValid ? seed.m_val : int(std::time(nullptr)))
{
    IPP::RandUniformState* state = nullptr;
    // seed_ is set before this body runs, so GetSeed can reproduce even a sequence started from
    // the clock.
    IPP::RandUniformInit(&state, seed_, min, max);
    generator_.reset(state);
}

Random::~Random() = default;

void Random::FreeState::operator()(IPP::RandUniformState* state) const noexcept { IPP::RandUniformFree(state); }

float Random::NextFloat() noexcept
{
    float value = 0.0f;
    IPP::RandUniform(generator_.get(), 1, &value);
    return value;
}

} // namespace Util
