/*
 * Times three filter tasks: convolving noise with a very long impulse, designing a high-pass
 * biquad, and fitting a filter to a magnitude curve. Each benchmark builds its objects and buffers
 * before the timed loop, so construction stays out of the figures. DoNotOptimize keeps the
 * compiler from dropping results that nothing reads.
 */
#include "dsp/blocks/BiquadDesign.h"
#include "dsp/blocks/Fir.h"
#include "dsp/blocks/IIRDesign.h"
#include "dsp/blocks/LeastSquaresFilterFit.h"
#include "dsp/blocks/PartConvNoLock.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// The convolution effect's longest impulse (six seconds at 48 kHz) in the effect's block size, one
// channel: one second of audio is 93.75 blocks.
void LongImpulseConvolution(benchmark::State& state)
{
    constexpr uint32_t kTaps = 288000;
    const auto block = static_cast<uint32_t>(state.range(0));
    // A fixed seed gives the same noise on each run, so that timings can be compared.
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> impulse(kTaps), audio(block);
    for (float& v : impulse)
        v = dist(generator) * 1e-3f;
    for (float& v : audio)
        v = dist(generator);
    DSP::PartConvNoLock convolver(kTaps, 1, 1, 7, 9, nullptr, nullptr, false);
    const float* impulses[] = {impulse.data()};
    convolver.SetImpulse(kTaps, impulses, true, false);
    std::vector<float> out(block);
    for (auto _ : state) {
        const float* in[] = {audio.data()};
        float* outs[] = {out.data()};
        convolver.Process(block, in, outs);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts frames, so the items per second divided by 48000 tell how many times faster than real
    // time it runs.
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(LongImpulseConvolution)->Arg(128)->Arg(512);

void MagnitudeFittedBiquad(benchmark::State& state)
{
    DSP::IIRDesign design(48000.0f);
    DSP::BiquadCoefficients out;
    double frequency = 100.0;
    for (auto _ : state) {
        design.HighPass(out, frequency, 0.7071);
        // Each pass designs for a new frequency, 1 % higher. From 100 Hz it takes 463 steps to
        // pass 10 kHz, and then the sweep starts over.
        frequency = frequency > 10000.0 ? 100.0 : frequency * 1.01;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(MagnitudeFittedBiquad);

// The level meter's start-up fit of its weighting curve.
void LeastSquaresWeightingFit(benchmark::State& state)
{
    constexpr unsigned kLength = 16384, kOrder = 12, kFftSize = 131072;
    std::vector<float> target(kLength / 2 + 1);
    for (unsigned i = 0; i < target.size(); ++i)
        target[i] = 1.0f + float(i) / float(target.size());
    Fir designer(kLength, kFftSize);
    // Room for 2 * 12 + 2 = 26 coefficients, 13 for each of the two polynomials of order 12.
    std::vector<double> fit(2 * kOrder + 2);
    for (auto _ : state) {
        DSP::LeastSquaresFilterFit(target.data(), kOrder, kLength, fit.data(), kFftSize, &designer, 9.0f);
        benchmark::DoNotOptimize(fit.data());
    }
}
BENCHMARK(LeastSquaresWeightingFit)->Unit(benchmark::kMillisecond);

} // namespace
