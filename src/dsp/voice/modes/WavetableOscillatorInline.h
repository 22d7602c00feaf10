#pragma once

// WavetableOscillator's reading and moving-on paths, which the bank's voices inline into their own
// rendering. Included only by the synthesizer's own source files.

#include "dsp/voice/modes/OscillatorMath.h"
#include "dsp/voice/modes/SynthKernels.h"
#include "dsp/voice/modes/WavetableOscillator.h"

namespace DSP {

[[gnu::always_inline]] inline void WavetableOscillator::advance(uint32_t frames, const float* frequency,
    const float* lfo, float ratio, const SynthBankSettings::Oscillator& s) noexcept
{
    using namespace SynthKernels;
    const Instrument::Wavetable* pending = nullptr;
    float step = 0.0f;
    if (!startBlock(frames, frequency, ratio, s, pending, step))
        return;
    const WavetableSet& set = *set_;
    int countdown = kTableRecheckSamples;
    const float pitchLfoAmount = s.pitchLfoAmount;
    const Instrument::Wavetable* current = current_;
    float phase = phase_;
    for (uint32_t k = 0; k < frames;) {
        if (countdown == 0) {
            pending = tableFor(set, frequency[k]);
            countdown = kTableRecheckSamples + 1;
        }
        // Frames up to the next look-up of the table, with and without the pitch LFO.
        const uint32_t stop = std::min(frames, k + static_cast<uint32_t>(countdown));
        countdown -= static_cast<int>(stop - k);
        if (pitchLfoAmount > 0.0f) {
            for (; k < stop; ++k) {
                phase += step * FastExp(FastLog(frequency[k]) + pitchLfoAmount * (2.0f * lfo[k] - 1.0f));
                if (WrapPhase(phase))
                    current = pending;
            }
        } else if (SteadyAt(frequency + k, stop - k, frequency[k])) {
            // A stretch at one frequency steps by one increment: taken at once, as the loop below would.
            uint32_t wraps = 0;
            phase = OscillatorMath::StepPhase(phase, step * frequency[k], stop - k, wraps);
            if (wraps != 0)
                current = pending;
            k = stop;
        } else {
#pragma GCC unroll 4
            for (; k < stop; ++k) {
                phase += step * frequency[k];
                if (WrapPhase(phase))
                    current = pending;
            }
        }
    }
    phase_ = phase;
    current_ = current;
}

[[gnu::always_inline]] inline void WavetableOscillator::render(float* sum, uint32_t frames, const float* frequency,
    const float* amplitude, const float* lfo, const float* level, float ratio,
    const SynthBankSettings::Oscillator& s) noexcept
{
    using namespace SynthKernels;
    const Instrument::Wavetable* pending = nullptr;
    float step = 0.0f;
    if (!startBlock(frames, frequency, ratio, s, pending, step))
        return;
    const WavetableSet& set = *set_;
    int countdown = kTableRecheckSamples;
    // Settings, phase and table live in locals for the block: the sum's stores could otherwise alias
    // them, and every frame would reload the settings and wait on the phase going through memory.
    const float gain = s.gain;
    const float pitchLfoAmount = s.pitchLfoAmount;
    const float waveshapeFollow = s.waveshapeFollow;
    const float waveshapeLfoAmount = s.waveshapeLfoAmount;
    const float waveshape = s.waveshape;
    const Instrument::Wavetable* current = current_;
    float phase = phase_;
    // A shape index's stride is the table's length: one value serves both.
    Instrument::Wavetable::ShapeIndex shapes = current->firstChannelShapes();
    double tableLength = shapes.stride;
    // The phases of up to a chunk of frames run first, in a tight loop that stops where the table
    // changes; then the chunk's heard reads gather up, so that the interpolator takes them together
    // (several at a time where the processor allows). A read's taps and sums are those of a single read.
    float phases[kChunkFrames];
    float modulated[kChunkFrames];
    double positions[kChunkFrames];
    const float* starts[kChunkFrames];
    uint32_t framesOf[kChunkFrames];
    float values[kChunkFrames];
    const ChunkShaping shaping{waveshapeFollow, waveshapeLfoAmount, waveshape};
    // Inlined where it is called: building its closure and calling it cost a short block as much as
    // the chunk's own set-up.
    auto readChunk = [&](uint32_t begin, uint32_t count, const float* f) __attribute__((always_inline))
    {
        const Resampler& interpolator = *current->interpolator();
        // Most chunks are heard and inside the table throughout: their reads need no gathering.
        if (WholeChunkReads(shaping, shapes, tableLength, count, f, amplitude + begin, level + begin, lfo + begin,
                phases, positions, starts)) {
            interpolator.InterpolateEach(starts, current->length(), positions, count, values, shapes.guard);
            AddTerms(sum + begin, amplitude + begin, values, gain, count, Terms::GainFirst);
            return;
        }
        uint32_t gathered = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = begin + i;
            if (!(f[i] > kSilent && amplitude[k] > kSilent))
                continue;
            const float morph
                = std::clamp(level[k] * waveshapeFollow + lfo[k] * waveshapeLfoAmount + waveshape, 0.0f, 1.0f);
            const double position = static_cast<double>(phases[i]) * tableLength;
            const float* start = shapes.start(position, static_cast<double>(morph));
            if (!start) {
                sum[k] += amplitude[k] * gain * 0.0f;
                continue;
            }
            positions[gathered] = position;
            starts[gathered] = start;
            framesOf[gathered] = k;
            ++gathered;
        }
        if (gathered == 0)
            return;
        interpolator.InterpolateEach(starts, current->length(), positions, gathered, values, shapes.guard);
        for (uint32_t i = 0; i < gathered; ++i)
            sum[framesOf[i]] += amplitude[framesOf[i]] * gain * values[i];
    };
    // The phase loop, with and without the pitch LFO: the frequency of frame begin + i is f[i].
    // A frame whose wrap hands over to another table opens the next chunk, its phase already run.
    uint32_t carried = 0;
    uint32_t k = 0;
    while (k < frames) {
        const uint32_t begin = k - carried;
        const uint32_t end = std::min(frames, begin + kChunkFrames);
        bool handOver = false;
        const float* f = frequency + begin;
        if (pitchLfoAmount > 0.0f)
            f = modulated;
        while (k < end) {
            if (countdown == 0) {
                pending = tableFor(set, frequency[k]);
                countdown = kTableRecheckSamples + 1;
            }
            // Frames up to the next look-up of the table.
            const uint32_t stop = std::min(end, k + static_cast<uint32_t>(countdown));
            const uint32_t from = k;
            if (pitchLfoAmount > 0.0f) {
                for (; k < stop; ++k) {
                    const float g = FastExp(FastLog(frequency[k]) + pitchLfoAmount * (2.0f * lfo[k] - 1.0f));
                    modulated[k - begin] = g;
                    phase += step * g;
                    if (WrapPhase(phase) && current != pending) {
                        handOver = true;
                        break;
                    }
                    phases[k - begin] = phase;
                }
            } else {
#pragma GCC unroll 4
                for (; k < stop; ++k) {
                    phase += step * frequency[k];
                    if (WrapPhase(phase) && current != pending) {
                        handOver = true;
                        break;
                    }
                    phases[k - begin] = phase;
                }
            }
            countdown -= static_cast<int>(k - from + (handOver ? 1 : 0));
            if (handOver)
                break;
        }
        readChunk(begin, k - begin, f);
        carried = 0;
        if (handOver) {
            current = pending;
            shapes = current->firstChannelShapes();
            tableLength = shapes.stride;
            phases[0] = phase;
            if (pitchLfoAmount > 0.0f)
                modulated[0] = modulated[k - begin];
            carried = 1;
            ++k;
        }
    }
    if (carried > 0)
        readChunk(frames - 1, 1, pitchLfoAmount > 0.0f ? modulated : frequency + frames - 1);
    phase_ = phase;
    current_ = current;
}

[[gnu::always_inline]] inline WavetableOscillator::Prepared WavetableOscillator::prepareReads(uint32_t frames,
    const float* frequency, const float* amplitude, const float* lfo, const float* level, float ratio,
    const SynthBankSettings::Oscillator& s, double* positions, const float** starts) noexcept
{
    using namespace SynthKernels;
    const Instrument::Wavetable* pending = nullptr;
    float step = 0.0f;
    if (!startBlock(frames, frequency, ratio, s, pending, step))
        return Prepared::Nothing;
    // Within one chunk render never looks the table up again, and a wrap that keeps the table changes
    // nothing but the phase.
    static_assert(kChunkFrames < kTableRecheckSamples);
    const Instrument::Wavetable* current = current_;
    const float pitchLfoAmount = s.pitchLfoAmount;
    float phase = phase_;
    float phases[kChunkFrames];
    float modulated[kChunkFrames];
    const float* f = frequency;
    if (pitchLfoAmount > 0.0f) {
        for (uint32_t k = 0; k < frames; ++k) {
            const float g = FastExp(FastLog(frequency[k]) + pitchLfoAmount * (2.0f * lfo[k] - 1.0f));
            modulated[k] = g;
            phase += step * g;
            if (WrapPhase(phase) && current != pending)
                return Prepared::Render;
            phases[k] = phase;
        }
        f = modulated;
    } else {
#pragma GCC unroll 4
        for (uint32_t k = 0; k < frames; ++k) {
            phase += step * frequency[k];
            if (WrapPhase(phase) && current != pending)
                return Prepared::Render;
            phases[k] = phase;
        }
    }
    const Instrument::Wavetable::ShapeIndex& shapes = current->firstChannelShapes();
    if (!WholeChunkReads(ChunkShaping{s.waveshapeFollow, s.waveshapeLfoAmount, s.waveshape}, shapes, shapes.stride,
            frames, f, amplitude, level, lfo, phases, positions, starts))
        return Prepared::Render;
    phase_ = phase;
    return Prepared::Reads;
}

} // namespace DSP
