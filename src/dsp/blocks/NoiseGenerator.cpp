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

// Flattened so the distribution's draw is inlined into the loop: a call per value spent more on saving
// and restoring registers than the common path of the draw itself. The code is the same, so the values are.
[[gnu::flatten]] void NoiseGenerator::Generate(uint32_t count, float* output) noexcept
{
    // The same draws and arithmetic as Next, with the engine and scale held in locals: the stores to
    // `output` could otherwise alias the scale and make every value reload it.
    Engine& engine = *engine_;
    const float scale = gaussianScale_;
    const float offset = gaussianOffset_;
    for (uint32_t i = 0; i < count; ++i)
        output[i] = engine.normal(engine.twister) * scale + offset;
}

// Flattened as Generate is: the same draws, one by one, without the scaling or the stores.
[[gnu::flatten]] void NoiseGenerator::Skip(uint32_t count) noexcept
{
    Engine& engine = *engine_;
    for (uint32_t i = 0; i < count; ++i)
        static_cast<void>(engine.normal(engine.twister));
}

} // namespace DSP
