/*
 * Times three vector primitives at several sizes: a complex multiply-add, a forward and inverse
 * real transform, and a dot product. Each fills its buffers with constants before the loop and
 * counts elements, so the rates of different sizes can be compared.
 */
#include "dsp/blocks/FFTPool.h"
#include "dsp/blocks/Vector.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The partitioned convolution's inner loop: one spectral multiply-add per partition and block.
void SpectralMultiplyAdd(benchmark::State& state)
{
    const auto bins = static_cast<uint32_t>(state.range(0));
    // A complex bin takes two floats, so 65 bins need 130. The sum is not cleared between passes.
    std::vector<float> a(2 * bins, 0.5f), b(2 * bins, 0.25f), sum(2 * bins, 0.0f);
    for (auto _ : state) {
        IPP::AddProductComplex(bins, a.data(), b.data(), sum.data());
        benchmark::DoNotOptimize(sum.data());
    }
    state.SetItemsProcessed(state.iterations() * bins);
}
BENCHMARK(SpectralMultiplyAdd)->Arg(65)->Arg(257)->Arg(513);

void RealTransformRoundTrip(benchmark::State& state)
{
    const auto order = static_cast<uint32_t>(state.range(0));
    Util::FFTPool pool("BenchPool");
    IPP::FFTState_Float* fft = pool.Get(order);
    const uint32_t n = 1u << order;
    // A real signal of n samples has n / 2 + 1 complex bins, hence n + 2 floats: 130 for order 7.
    std::vector<float> signal(n, 0.25f), spectrum(n + 2);
    for (auto _ : state) {
        IPP::FFTForwardFloat(signal.data(), spectrum.data(), fft, nullptr);
        // Writes back into the signal, which is thus the next pass's input.
        IPP::FFTInverseFloat(spectrum.data(), signal.data(), fft, nullptr);
        benchmark::DoNotOptimize(signal.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(RealTransformRoundTrip)->DenseRange(7, 12);

void DotProduct(benchmark::State& state)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    std::vector<float> a(n, 0.5f), b(n, 0.25f);
    for (auto _ : state)
        benchmark::DoNotOptimize(IPP::DotProduct(n, a.data(), b.data()));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(DotProduct)->Arg(16)->Arg(256);

} // namespace
