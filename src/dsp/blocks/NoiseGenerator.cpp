#include "dsp/blocks/NoiseGenerator.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>

namespace DSP {

struct NoiseGenerator::Engine {
    explicit Engine(uint32_t seed) : twister(seed) {}
    boost::random::mt19937 twister;
    boost::random::normal_distribution<float> normal;
};

NoiseGenerator::NoiseGenerator(Type type, uint32_t seed) : engine_(std::make_unique<Engine>(seed)) {}

NoiseGenerator::~NoiseGenerator() = default;

float NoiseGenerator::Next() noexcept
{
    return engine_->normal(engine_->twister) * gaussianScale_ + gaussianOffset_;
}

void NoiseGenerator::Generate(uint32_t count, float* output) noexcept
{
    for (uint32_t i = 0; i < count; ++i)
        output[i] = Next();
}

} // namespace DSP
