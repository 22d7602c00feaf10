/*
 * Times the two halves of the voice shifter apart: the pitch tracker's analysis, and the engines
 * that resynthesize a shifted voice. Both read a synthetic sawtooth held in a ring buffer, with a
 * position that moves on and wraps. The engines are given a fixed period and clarity instead of a
 * tracker's results, so their figures hold no analysis.
 */
#include "dsp/voice/GranularSynthLent.h"
#include "dsp/voice/GranularSynthPSOLA.h"
#include "dsp/voice/PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

std::vector<float> sawtooth(double hz, float rate, size_t frames)
{
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        double v = 0;
        // Adds harmonics at 1/h amplitude while they stay below half the rate, so none folds back.
        // At 220 Hz and 12 kHz that is 27 of them: 27 * 220 = 5940, under 6000.
        for (int h = 1; h * hz < rate / 2; ++h)
            v += std::sin(2 * std::numbers::pi * hz * h * double(i) / rate) / h;
        out[i] = float(0.25 * v);
    }
    return out;
}

// One analysis of the voice's tracker at its decimated rate; 1500 analyses make a second at 48 kHz.
// Ranges: 0 Bass, 1 Tenor/Alto, 2 Soprano.
void TrackerAnalysis(benchmark::State& state)
{
    constexpr unsigned kMinLag[] = {7, 14, 10};
    constexpr unsigned kMaxLag[] = {266, 120, 70};
    const auto range = size_t(state.range(0));
    const bool lattice = state.range(1) != 0;
    DSP::Synapse::PitchTracker tracker(19, 267, true, 64, 4, kRate / 4);
    tracker.setDynamicProgramming(lattice, lattice ? 64 : 0);
    tracker.configure(kMinLag[range], kMaxLag[range], 32);
    tracker.reset();
    // The period is 12000 / 220, about 54.5 samples, which lies within the lag limits of all three
    // ranges.
    const auto ring = sawtooth(220, kRate / 4, 4096);
    uint32_t end = 0;
    for (auto _ : state) {
        tracker.analyze(ring.data(), uint32_t(ring.size()), end);
        // Eight samples at 12 kHz are 32 at 48 kHz, which gives the 1500 analyses a second.
        end = (end + 8) % uint32_t(ring.size());
        benchmark::DoNotOptimize(tracker.lag());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrackerAnalysis)->Args({1, 0})->Args({1, 1})->Args({0, 1})->Args({2, 1});

// One second of one shifted voice through each engine at high quality (0: formant-keeping, 1: resampling).
void ResynthesisSecond(benchmark::State& state)
{
    constexpr uint32_t kBlock = 256;
    std::vector<float> ring = sawtooth(200, kRate, 48000);
    DSP::Synapse::GranularSynthLent lent(ring, 1, 73, 1066, 4800.0f);
    DSP::Synapse::GranularSynthPSOLA psola(ring, 1, 73, 1066);
    // The cast gives both branches the base type, without which the conditional would not compile.
    // Both engines are built, but just the chosen one runs.
    DSP::Synapse::GranularSynth& engine = state.range(0) == 0 ? static_cast<DSP::Synapse::GranularSynth&>(lent) : psola;
    engine.reset();
    engine.setVoiceActive(0, true);
    engine.setVoiceGain(0, 1.0f);
    engine.setVoicePitchRatio(0, 1.26f);
    std::vector<float> out(kBlock);
    float* buffers[] = {out.data()};
    uint32_t position = 0;
    for (auto _ : state) {
        for (uint32_t block = 0; block < 48000 / kBlock; ++block) {
            for (uint32_t i = 0; i < kBlock; ++i) {
                // 240 samples is the true period of the 200 Hz ring at 48 kHz. The engine gets one
                // tick for each frame before the block is rendered.
                engine.setPeriod(240.0f);
                engine.setClarity(0.9f);
                engine.tick(position);
                position = (position + 1) % 48000;
            }
            engine.render(kBlock, buffers);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(ResynthesisSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
