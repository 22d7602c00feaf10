#pragma once

// The vector steps that the wavetable oscillator and the bank's voices share: a chunk's reads worked
// out eight frames at a time, weighted sums into an output, and the test for a block of one frequency.
// Included only by the synthesizer's own source files, whose AVX2 builds inline them.

#include "dsp/voice/Wavetable.h"
#include "dsp/voice/modes/OscillatorMath.h"
#include "dsp/voice/modes/WavetableOscillator.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace DSP::SynthKernels {

constexpr float kSilent = WavetableOscillator::kSilentGain;
constexpr int kTableRecheckSamples = 100;

using OscillatorMath::FastExp;
using OscillatorMath::FastLog;
using OscillatorMath::WrapPhase;

// Frames whose phases run before their reads are taken together.
constexpr uint32_t kChunkFrames = 64;

/// What moves an oscillator's table position: the singer's level, the LFO and a fixed offset.
struct ChunkShaping {
    float follow = 0.0f;
    float lfoAmount = 0.0f;
    float offset = 0.0f;
};

/// The read the gathering loop takes for one frame: false where the frame is not heard or reads no table.
inline bool FrameRead(const ChunkShaping& shaping, const Instrument::Wavetable::ShapeIndex& shapes, double tableLength,
    float f, float amplitude, float level, float lfo, float phase, double& position, const float*& start) noexcept
{
    if (!(f > kSilent && amplitude > kSilent))
        return false;
    const float morph = std::clamp(level * shaping.follow + lfo * shaping.lfoAmount + shaping.offset, 0.0f, 1.0f);
    position = static_cast<double>(phase) * tableLength;
    start = shapes.start(position, static_cast<double>(morph));
    return start != nullptr;
}

using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Longs4 = int64_t __attribute__((vector_size(32)));
using Longs2 = int64_t __attribute__((vector_size(16)));

// Unaligned loads into a vector; taken by reference, as wide vectors are not passed by value here.
template <class Vector> void LoadVector(Vector& v, const void* from) noexcept { std::memcpy(&v, from, sizeof(v)); }

/// The positions and shape starts of a chunk's reads when every frame of it is heard and reads the
/// table, eight frames at a time with the arithmetic of FrameRead (the position and shape rounding
/// in doubles, the same clamp); false, with nothing to use, as soon as one frame is not.
/// Inlined into the callers, which are compiled for AVX2 as well: a call of its own cost a short
/// block as much as its loop.
[[gnu::always_inline]] inline bool WholeChunkReads(const ChunkShaping& shaping,
    const Instrument::Wavetable::ShapeIndex& shapes, double tableLength, uint32_t count, const float* f,
    const float* amplitude, const float* level, const float* lfo, const float* phases, double* positions,
    const float** starts) noexcept
{
    // Shape offsets are worked out in 32 bits.
    const auto shapeStride = static_cast<double>(shapes.strideSamples);
    if (!shapes.first || shapes.lastShape * shapeStride >= 2147483647.0)
        return false;
    const auto first = static_cast<int64_t>(reinterpret_cast<std::intptr_t>(shapes.first));
    Ints8 heard = Ints8{} - 1;
    Longs4 inside = Longs4{} - 1;
    uint32_t i = 0;
    // A table of one shape: every read starts at its first sample, and the clamped morph fails a frame
    // only where it is not a number, which its sum before the clamp already is.
    const bool oneShape = shapes.lastShape == 0.0;
    const Longs4 single = Longs4{} + first;
    for (; i + 8 <= count; i += 8) {
        Floats8 fv, av, lv, ov;
        LoadVector(fv, f + i);
        LoadVector(av, amplitude + i);
        LoadVector(lv, level + i);
        LoadVector(ov, lfo + i);
        heard &= (fv > kSilent) & (av > kSilent);
        const Floats8 raw = lv * shaping.follow + ov * shaping.lfoAmount + shaping.offset;
        if (oneShape) {
            heard &= raw == raw;
            for (uint32_t half = 0; half < 8; half += 4) {
                Floats4 phase4;
                LoadVector(phase4, phases + i + half);
                const Doubles4 position = __builtin_convertvector(phase4, Doubles4) * tableLength;
                inside &= (position < shapes.stride) & ~(position < 0.0);
                std::memcpy(positions + i + half, &position, sizeof(position));
                std::memcpy(starts + i + half, &single, sizeof(single));
            }
            continue;
        }
        // std::clamp to 0..1: a value that is not a number passes through as it does there.
        const Floats8 morph = raw < 0.0f ? Floats8{} : (1.0f < raw ? Floats8{} + 1.0f : raw);
        heard &= (morph <= 1.0f) & ~(morph < 0.0f);
        // Where a frame fails, its shape is worked out from 0 and never used.
        const Floats8 usable = heard ? morph : Floats8{};
        for (uint32_t half = 0; half < 8; half += 4) {
            Floats4 phase4;
            LoadVector(phase4, phases + i + half);
            const Doubles4 position = __builtin_convertvector(phase4, Doubles4) * tableLength;
            inside &= (position < shapes.stride) & ~(position < 0.0);
            Floats4 morphs;
            std::memcpy(&morphs, reinterpret_cast<const float*>(&usable) + half, sizeof(morphs));
            // The nearest shape as ShapeIndex::start rounds it, and its offset, in doubles that hold
            // these whole numbers exactly.
            const Doubles4 scaled = shapes.lastShape * __builtin_convertvector(morphs, Doubles4);
            const Doubles4 whole = __builtin_convertvector(__builtin_convertvector(scaled, Ints4), Doubles4);
            const Doubles4 shape = whole + (scaled - whole >= 0.5 ? Doubles4{} + 1.0 : Doubles4{});
            const Ints4 offset = __builtin_convertvector(shape * shapeStride, Ints4);
            const Longs4 address = first + (__builtin_convertvector(offset, Longs4) << 2);
            std::memcpy(positions + i + half, &position, sizeof(position));
            std::memcpy(starts + i + half, &address, sizeof(address));
        }
    }
    // Every lane's mask set, read as sign bits a half at a time.
    Ints4 heardLow, heardHigh;
    std::memcpy(&heardLow, &heard, sizeof(heardLow));
    std::memcpy(&heardHigh, reinterpret_cast<const char*>(&heard) + sizeof(heardLow), sizeof(heardHigh));
    const Ints4 heardBoth = heardLow & heardHigh;
    Longs2 insideLow, insideHigh;
    std::memcpy(&insideLow, &inside, sizeof(insideLow));
    std::memcpy(&insideHigh, reinterpret_cast<const char*>(&inside) + sizeof(insideLow), sizeof(insideHigh));
    const Longs2 insideBoth = insideLow & insideHigh;
    if (_mm_movemask_ps(reinterpret_cast<__m128>(heardBoth)) != 0xF
        || _mm_movemask_pd(reinterpret_cast<__m128d>(insideBoth)) != 0x3)
        return false;
    for (; i < count; ++i)
        if (!FrameRead(
                shaping, shapes, tableLength, f[i], amplitude[i], level[i], lfo[i], phases[i], positions[i], starts[i]))
            return false;
    return true;
}

/// The terms AddTerms adds into its output, each in the order of its own multiplications.
enum class Terms {
    Plain, ///< out[i] += x[i]
    GainFirst, ///< out[i] += x[i] * gain * w[i]
    GainLast, ///< out[i] += x[i] * w[i] * gain
};

[[gnu::always_inline]] inline void AddTerms(
    float* out, const float* x, const float* w, float gain, uint32_t count, Terms terms) noexcept
{
    // The same steps for eight floats and for one: `add` is written once for both.
    auto run = [&](auto add) {
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8) {
            Floats8 total, value, weight{};
            LoadVector(total, out + i);
            LoadVector(value, x + i);
            if (w)
                LoadVector(weight, w + i);
            add(total, value, weight);
            std::memcpy(out + i, &total, sizeof(total));
        }
        for (; i < count; ++i)
            add(out[i], x[i], w ? w[i] : 0.0f);
    };
    switch (terms) {
    case Terms::Plain:
        run([](auto& total, const auto& value, const auto&) { total += value; });
        break;
    case Terms::GainFirst:
        run([gain](auto& total, const auto& value, const auto& weight) { total += value * gain * weight; });
        break;
    case Terms::GainLast:
        run([gain](auto& total, const auto& value, const auto& weight) { total += value * weight * gain; });
        break;
    }
}

/// Whether every frame's frequency has the bits of `hz`.
[[gnu::always_inline]] inline bool SteadyAt(const float* frequency, uint32_t frames, float hz) noexcept
{
    const int32_t bits = std::bit_cast<int32_t>(hz);
    Ints8 differ{};
    uint32_t k = 0;
    for (; k + 8 <= frames; k += 8) {
        Ints8 f;
        LoadVector(f, frequency + k);
        differ |= f ^ bits;
    }
    Ints4 low, high;
    std::memcpy(&low, &differ, sizeof(low));
    std::memcpy(&high, reinterpret_cast<const char*>(&differ) + sizeof(low), sizeof(high));
    const Ints4 both = (low | high) != 0;
    bool steady = _mm_movemask_ps(reinterpret_cast<__m128>(both)) == 0;
    for (; k < frames; ++k)
        steady &= std::bit_cast<int32_t>(frequency[k]) == bits;
    return steady;
}

} // namespace DSP::SynthKernels
