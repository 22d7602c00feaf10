#include "dsp/voice/modes/SynthBank.h"

#include "base/TargetClones.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/NoiseGenerator.h"
#include "dsp/voice/Wavetable.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/OscillatorMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace DSP {

namespace {

constexpr float kSilent = WavetableOscillator::kSilentGain;
constexpr int kTableRecheckSamples = 100;
constexpr uint32_t kNoiseSeed = 12345;
constexpr float kCrushMinHz = 50.0f;
constexpr float kCrushMaxHz = 7999.0f;
// Oscillators 2 and 3 each sit 0.85 of the detune below the one before.
constexpr float kDetuneStep = -0.85f;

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
inline bool FrameRead(const ChunkShaping& shaping, const Instrument::Wavetable::ShapeIndex& shapes,
    double tableLength, float f, float amplitude, float level, float lfo, float phase, double& position,
    const float*& start) noexcept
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
template <class Vector>
void LoadVector(Vector& v, const void* from) noexcept
{
    std::memcpy(&v, from, sizeof(v));
}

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
        if (!FrameRead(shaping, shapes, tableLength, f[i], amplitude[i], level[i], lfo[i], phases[i], positions[i],
                starts[i]))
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

} // namespace

WavetableSet MakeWavetableSet(const Instrument::WavetableManager::HarmonicsMap& family, float upperHz)
{
    WavetableSet result;
    if (family.empty())
        return result;
    const auto richest = family.rbegin();
    const float nyquist = 0.5f * richest->second->sampleRate();
    const float upper = upperHz > 0.0f ? upperHz : nyquist;
    const float aliasLimit = upper < nyquist ? 2.0f * nyquist - upper : nyquist;
    result[0.0f] = richest->second;
    for (auto previous = richest, it = std::next(richest); it != family.rend(); previous = it, ++it) {
        const float key
            = std::min(upper / static_cast<float>(it->first + 1), aliasLimit / static_cast<float>(previous->first));
        result[key] = it->second;
    }
    return result;
}

const Instrument::Wavetable* FindWavetable(const WavetableSet& set, float frequencyHz) noexcept
{
    if (set.empty())
        return nullptr;
    auto it = set.lower_bound(frequencyHz);
    if (it == set.begin())
        return it->second.get();
    return std::prev(it)->second.get();
}

const Instrument::Wavetable* FindWavetable(
    const WavetableSet& set, float frequencyHz, float& above, float& upTo) noexcept
{
    // Keys are ordered and not numbers-that-are-not: the frequencies that find the same table lie
    // between the keys around the one this frequency finds. One that is not a number finds the first
    // table and lies in no range, so it is looked up again each time, as FindWavetable would.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (set.empty()) {
        above = kInfinity;
        upTo = -kInfinity;
        return nullptr;
    }
    auto it = set.lower_bound(frequencyHz);
    upTo = it == set.end() ? kInfinity : it->first;
    if (it == set.begin()) {
        above = -kInfinity;
        return it->second.get();
    }
    --it;
    above = it->first;
    return it->second.get();
}

void WavetableOscillator::SetSet(std::shared_ptr<const WavetableSet> set) noexcept
{
    set_ = std::move(set);
    phase_ = 0.0f;
    current_ = nullptr;
    lookedUp_ = nullptr;
}

void WavetableOscillator::Reset() noexcept
{
    phase_ = 0.0f;
    current_ = nullptr;
}

void WavetableOscillator::Render(float* sum, uint32_t frames, const float* frequency, const float* amplitude,
    const float* lfo, const float* level, float ratio, const SynthBankSettings::Oscillator& s) noexcept
{
    Render(sum, frames, frequency, amplitude, lfo, level, ratio, s,
        std::any_of(amplitude, amplitude + frames, [](float a) { return a > kSilent; }));
}

void WavetableOscillator::advanceSteady(
    const uint32_t* frames, const float* frequencyHz, uint32_t blocks, float step) noexcept
{
    // advance's steps for blocks of one frequency each: every look-up within a block finds the same
    // table, and each frame's increment is the same product.
    if (!set_ || set_->empty())
        return;
    const WavetableSet& set = *set_;
    float phase = phase_;
    for (uint32_t b = 0; b < blocks; ++b) {
        const float hz = frequencyHz[b];
        if (!current_)
            current_ = tableFor(set, hz);
        const Instrument::Wavetable* pending = tableFor(set, hz);
        const Instrument::Wavetable* current = current_;
        const float increment = step * hz;
        uint32_t wraps = 0;
        phase = OscillatorMath::StepPhase(phase, increment, frames[b], wraps);
        if (wraps != 0)
            current = pending;
        current_ = current;
    }
    phase_ = phase;
}

void WavetableOscillator::Advance(uint32_t frames, const float* frequency, const float* lfo, float ratio,
    const SynthBankSettings::Oscillator& s) noexcept
{
    advance(frames, frequency, lfo, ratio, s);
}

[[gnu::always_inline]] inline void WavetableOscillator::advance(uint32_t frames, const float* frequency,
    const float* lfo, float ratio, const SynthBankSettings::Oscillator& s) noexcept
{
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

TESSALY_AVX2_CLONES void WavetableOscillator::Render(float* sum, uint32_t frames, const float* frequency,
    const float* amplitude, const float* lfo, const float* level, float ratio, const SynthBankSettings::Oscillator& s,
    bool audible) noexcept
{
    // A voice that is silent all block (an idle one) reads no table value: its phase and its choice of
    // table move on exactly as a reading block's would, without the morph that only a read would use.
    if (!audible)
        advance(frames, frequency, lfo, ratio, s);
    else
        render(sum, frames, frequency, amplitude, lfo, level, ratio, s);
}

[[gnu::always_inline]] inline void WavetableOscillator::render(float* sum, uint32_t frames, const float* frequency,
    const float* amplitude, const float* lfo, const float* level, float ratio,
    const SynthBankSettings::Oscillator& s) noexcept
{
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

NoiseOscillator::NoiseOscillator(float sampleRate)
    : samplePeriod_(1.0f / sampleRate)
    , generator_(std::make_shared<NoiseGenerator>(NoiseGenerator::Type::Gaussian, kNoiseSeed))
{
    heldValue_ = generator_->Next();
}

NoiseOscillator::~NoiseOscillator() = default;

void NoiseOscillator::CopyStateFrom(const NoiseOscillator& other) noexcept
{
    generator_->CopyStateFrom(*other.generator_);
    pendingDraws_ = other.pendingDraws_;
    heldValue_ = other.heldValue_;
    phase_ = other.phase_;
}

NoiseOscillator::NoiseOscillator(NoiseOscillator&&) noexcept = default;
NoiseOscillator& NoiseOscillator::operator=(NoiseOscillator&&) noexcept = default;

void NoiseOscillator::Reset() noexcept
{
    phase_ = 0.0f;
    generator_->Reset();
}

void NoiseOscillator::Render(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    render(out, frames, lfo, frequency, settings);
}

[[gnu::always_inline]] inline void NoiseOscillator::render(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    if (pendingDraws_ != 0)
        drawPending();
    if (settings.noiseMode != static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush))
        generator_->Generate(frames, out);
    else
        renderCrushed(out, frames, lfo, frequency, settings);
}

void NoiseOscillator::drawPending() noexcept
{
    generator_->Skip(pendingDraws_);
    pendingDraws_ = 0;
}

void NoiseOscillator::renderCrushed(
    float* out, uint32_t frames, const float* lfo, const float* frequency, const SynthBankSettings& settings) noexcept
{
    float crush = settings.noiseCrushFrequencyHz;
    const float amount = settings.noiseLfoAmount;
    const float follow = settings.noiseVoiceFollow;
    // The LFO's values are finite and never negative, so with no LFO amount its term is a zero that
    // leaves the (positive) base rate as it is: the logarithm is then skipped.
    const bool lfoMoves = amount != 0.0f;
    // The phase and the held value live in locals: as members, every store into `out` (which the
    // compiler cannot tell apart from them) sent them through memory and back each frame.
    const float period = samplePeriod_;
    float phase = phase_;
    float held = heldValue_;
    for (uint32_t k = 0; k < frames; ++k) {
        const float g = lfoMoves ? std::log(1.0f + 1.7182819f * lfo[k]) : 0.0f;
        const float base = follow < kSilent ? crush : crush * std::pow(frequency[k] / 440.0f, follow);
        phase += ((50.0f + 7950.0f * g) * amount + base) * 2.0f * period;
        if (WrapPhase(phase))
            held = generator_->Next();
        out[k] = held;
        crush = std::clamp(crush, kCrushMinHz, kCrushMaxHz);
    }
    phase_ = phase;
    heldValue_ = held;
}

SynthBankVoice::SynthBankVoice(float sampleRate)
    : oscillators_{WavetableOscillator(sampleRate), WavetableOscillator(sampleRate), WavetableOscillator(sampleRate)}
    , lfo_(sampleRate)
    , noise_(sampleRate)
{
}

void SynthBankVoice::Reset() noexcept
{
    // Every state a rest would move on starts again from here.
    restFrames_ = 0;
    for (WavetableOscillator& oscillator : oscillators_)
        oscillator.Reset();
    noise_.Reset();
    lfo_.Reset();
}

void SynthBankVoice::SetTables(const std::array<std::shared_ptr<const WavetableSet>, 3>& sets,
    const std::shared_ptr<Instrument::Wavetable>& lfoTable) noexcept
{
    // The rest's frames moved on the tables it was counted with.
    flushRest();
    for (size_t i = 0; i < oscillators_.size(); ++i)
        oscillators_[i].SetSet(sets[i]);
    lfo_.SetWavetable(lfoTable);
}

SynthBankVoice::LfoReach SynthBankVoice::reachOf(const SynthBankSettings& settings) noexcept
{
    // The LFO reaches the sound through an oscillator's pitch, an audible oscillator's waveshape morph
    // or the crushed noise's rate, each scaled by its amount. Its values are finite and never negative,
    // so at an amount of zero every one of them gives the same product as the zeros put in its place.
    // A silent voice reads the LFO only where it steers a phase: its table values are never heard.
    LfoReach reach{false, false};
    for (const SynthBankSettings::Oscillator& s : settings.oscillators) {
        if (s.gain < kSilent)
            continue;
        if (s.pitchLfoAmount > 0.0f)
            return {true, true};
        reach.audible |= s.waveshapeLfoAmount != 0.0f;
    }
    if (settings.noiseGain > kSilent
        && settings.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush)
        && settings.noiseLfoAmount != 0.0f)
        return {true, true};
    return reach;
}

void SynthBankVoice::Render(float* output, uint32_t frames, const float* frequency, const float* amplitude,
    const float* level, const SynthBankSettings& settings, Scratch& scratch)
{
    Render(output, frames, frequency, amplitude, level, settings, ReachOf(settings), scratch);
}

TESSALY_AVX2_CLONES void SynthBankVoice::Render(float* output, uint32_t frames, const float* frequency,
    const float* amplitude, const float* level, const SynthBankSettings& settings, const LfoReach& reach,
    Scratch& scratch)
{
    // Only the bank sees its settings change between blocks: a voice rendered on its own keeps no rest.
    render(output, frames, frequency, amplitude, level, settings, reach, scratch);
    flushRest();
}

[[gnu::always_inline]] inline void SynthBankVoice::updateRatios(float d) noexcept
{
    // The ratios follow the detune alone: they are worked out again only when it moves.
    if (!ratiosValid_ || std::bit_cast<uint32_t>(d) != std::bit_cast<uint32_t>(ratiosDetune_)) {
        const float r1 = std::exp2(d / 1200.0f);
        const float r2 = r1 * std::exp2(kDetuneStep * d / 1200.0f);
        const float r3 = r2 * std::exp2(kDetuneStep * d / 1200.0f);
        ratios_ = {r1, r2, r3};
        ratiosDetune_ = d;
        ratiosValid_ = true;
    }
}

bool SynthBankVoice::beginRest(const SynthBankSettings& settings, const LfoReach& reach) noexcept
{
    // Only fixed steps move: the LFO off or a table LFO that reaches no silent voice, and no
    // oscillator whose pitch it would steer.
    if (settings.lfoEnabled && (settings.lfoMode != static_cast<uint32_t>(SynthLFO::Mode::Wavetable) || reach.silent))
        return false;
    for (const SynthBankSettings::Oscillator& s : settings.oscillators)
        if (!(s.gain < kSilent) && s.pitchLfoAmount > 0.0f)
            return false;
    updateRatios(settings.detuneCents);
    restOscillators_ = 0;
    for (uint32_t i = 0; i < oscillators_.size(); ++i) {
        const SynthBankSettings::Oscillator& s = settings.oscillators[i];
        if (s.gain < kSilent)
            continue;
        restOscillators_ |= 1u << i;
        restSteps_[i] = oscillators_[i].stepFor(s.octave, ratios_[i]);
    }
    restLfo_ = settings.lfoEnabled;
    restLfoHz_ = settings.lfoFrequencyHz;
    restBlocks_ = 0;
    return true;
}

void SynthBankVoice::addBlockToRest(float frequencyHz, uint32_t frames) noexcept
{
    if (restBlocks_ != 0 && std::bit_cast<uint32_t>(frequencyHz) == std::bit_cast<uint32_t>(restHz_[restBlocks_ - 1])) {
        restLengths_[restBlocks_ - 1] += frames;
    } else {
        if (restBlocks_ == kRestBlocks)
            catchUpRest();
        restHz_[restBlocks_] = frequencyHz;
        restLengths_[restBlocks_] = frames;
        ++restBlocks_;
    }
    restFrames_ += frames;
    if (restFrames_ >= kRestFrames)
        catchUpRest();
}

void SynthBankVoice::catchUpRest() noexcept
{
    // What the rest noted stays valid for the next one under the same settings.
    for (uint32_t i = 0; i < oscillators_.size(); ++i)
        if ((restOscillators_ >> i) & 1u)
            oscillators_[i].advanceSteady(restLengths_.data(), restHz_.data(), restBlocks_, restSteps_[i]);
    if (restLfo_)
        lfo_.Advance(nullptr, restFrames_, static_cast<uint32_t>(SynthLFO::Mode::Wavetable), restLfoHz_);
    restFrames_ = 0;
    restBlocks_ = 0;
}


[[gnu::always_inline]] inline void SynthBankVoice::render(float* output, uint32_t frames, const float* frequency,
    const float* amplitude, const float* level, const SynthBankSettings& settings, const LfoReach& reach,
    Scratch& scratch, bool silent) noexcept
{
    // One pass, eight frames a step, tells whether any frame is above silence and whether any is off
    // zero at all (its bits but the sign); the lanes are folded a half at a time and read as sign bits.
    // An amplitude known to be +0 throughout has neither, and is left unread.
    Ints8 above{}, bits{};
    uint32_t k = silent ? frames : 0;
    for (; k + 8 <= frames; k += 8) {
        Floats8 a;
        LoadVector(a, amplitude + k);
        above |= a > kSilent;
        bits |= reinterpret_cast<Ints8>(a) & 0x7fffffff;
    }
    Ints4 aboveLow, aboveHigh, bitsLow, bitsHigh;
    std::memcpy(&aboveLow, &above, sizeof(aboveLow));
    std::memcpy(&aboveHigh, reinterpret_cast<const char*>(&above) + sizeof(aboveLow), sizeof(aboveHigh));
    std::memcpy(&bitsLow, &bits, sizeof(bitsLow));
    std::memcpy(&bitsHigh, reinterpret_cast<const char*>(&bits) + sizeof(bitsLow), sizeof(bitsHigh));
    const Ints4 aboveAny = aboveLow | aboveHigh;
    const Ints4 offZero = (bitsLow | bitsHigh) != 0;
    bool audible = _mm_movemask_ps(reinterpret_cast<__m128>(aboveAny)) != 0;
    bool anyOffZero = _mm_movemask_ps(reinterpret_cast<__m128>(offZero)) != 0;
    for (; k < frames; ++k) {
        audible |= amplitude[k] > kSilent;
        anyOffZero |= (std::bit_cast<uint32_t>(amplitude[k]) & 0x7fffffffu) != 0;
    }
    float* lfo = scratch.lfo;
    float* sum = scratch.sum;
    if (!audible && silentShortcut_ && frames != 0 && SteadyAt(frequency, frames, frequency[0])
        && (restFrames_ != 0 || beginRest(settings, reach))) {
        addToRest(frequency[0], frames);
        // As a table LFO's move would: the run is left reading zero.
        if (settings.lfoEnabled && scratch.lfoWritten) {
            std::fill(lfo, lfo + frames, 0.0f);
            scratch.lfoWritten = false;
        }
        if (settings.noiseGain > kSilent) {
            // White noise weighed by zeros alone is not heard: only its place in the sequence matters.
            const bool values
                = anyOffZero || settings.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush);
            const float* noise = this->noise(values, frames, lfo, frequency, settings, scratch);
            if (anyOffZero)
                AddTerms(output, noise, amplitude, settings.noiseGain, frames, Terms::GainLast);
        }
        return;
    }
    flushRest();
    if (settings.lfoEnabled) {
        if (audible ? reach.audible : reach.silent) {
            lfo_.Render(lfo, frames, settings.lfoMode, settings.lfoFrequencyHz);
            scratch.lfoWritten = true;
        } else {
            // Moving a table LFO on leaves the run alone: while no voice before wrote it, it is still zero.
            lfo_.Advance(lfo, frames, settings.lfoMode, settings.lfoFrequencyHz);
            if (scratch.lfoWritten || settings.lfoMode != static_cast<uint32_t>(SynthLFO::Mode::Wavetable)) {
                std::fill(lfo, lfo + frames, 0.0f);
                scratch.lfoWritten = false;
            }
        }
    }

    updateRatios(settings.detuneCents);
    // A voice silent all block adds nothing to its oscillators' sum, which stays at +0: the output,
    // filled with +0 and then summed, is never -0, so adding that sum cannot change a bit of it, and
    // the sum is neither cleared nor added. The oscillators still move their phases and tables on.
    const bool added = audible || !silentShortcut_;
    if (added)
        std::fill(sum, sum + frames, 0.0f);
    // An oscillator turned down below silence neither reads nor moves on (its own first test): the
    // call is left out here.
    if (audible && frames <= kChunkFrames) {
        // A block of one chunk: the oscillators' reads that share an interpolator and a table length are
        // taken in one call, and each oscillator's terms are still added in turn.
        double positions[3 * kChunkFrames];
        const float* starts[3 * kChunkFrames];
        float values[3 * kChunkFrames];
        uint32_t base = 0;
        uint32_t waiting = 0;
        std::array<uint32_t, 3> waitingIndex{};
        const Resampler* interpolator = nullptr;
        uint32_t length = 0;
        uint32_t guard = 0;
        auto readWaiting = [&]() __attribute__((always_inline))
        {
            if (waiting == 0)
                return;
            interpolator->InterpolateEach(
                starts + base, length, positions + base, waiting * frames, values + base, guard);
            for (uint32_t w = 0; w < waiting; ++w)
                AddTerms(sum, amplitude, values + base + w * frames, settings.oscillators[waitingIndex[w]].gain,
                    frames, Terms::GainFirst);
            base += waiting * frames;
            waiting = 0;
        };
        for (uint32_t i = 0; i < oscillators_.size(); ++i) {
            const SynthBankSettings::Oscillator& s = settings.oscillators[i];
            if (s.gain < kSilent)
                continue;
            WavetableOscillator& oscillator = oscillators_[i];
            const uint32_t at = base + waiting * frames;
            switch (oscillator.prepareReads(
                frames, frequency, amplitude, lfo, level, ratios_[i], s, positions + at, starts + at)) {
            case WavetableOscillator::Prepared::Nothing:
                break;
            case WavetableOscillator::Prepared::Reads: {
                const Instrument::Wavetable& table = *oscillator.current_;
                const Resampler* used = table.interpolator().get();
                const uint32_t tableGuard = table.firstChannelShapes().guard;
                if (waiting != 0 && (used != interpolator || table.length() != length || tableGuard != guard))
                    readWaiting();
                interpolator = used;
                length = table.length();
                guard = tableGuard;
                waitingIndex[waiting++] = i;
                break;
            }
            case WavetableOscillator::Prepared::Render:
                readWaiting();
                oscillator.render(sum, frames, frequency, amplitude, lfo, level, ratios_[i], s);
                break;
            }
        }
        readWaiting();
    } else if (audible) {
        for (size_t i = 0; i < oscillators_.size(); ++i)
            if (!(settings.oscillators[i].gain < kSilent))
                oscillators_[i].render(sum, frames, frequency, amplitude, lfo, level, ratios_[i],
                    settings.oscillators[i]);
    } else {
        for (size_t i = 0; i < oscillators_.size(); ++i)
            if (!(settings.oscillators[i].gain < kSilent))
                oscillators_[i].advance(frames, frequency, lfo, ratios_[i], settings.oscillators[i]);
    }
    if (added)
        AddTerms(output, sum, nullptr, 1.0f, frames, Terms::Plain);

    if (settings.noiseGain > kSilent) {
        // Noise is drawn whether or not it is heard, so that its sequence stays where it would be. Weighed
        // by an amplitude of exactly zero its finite values add only signed zeros, which change no sum
        // that is not -0.
        const float* noise = this->noise(true, frames, lfo, frequency, settings, scratch);
        if (audible || !silentShortcut_ || anyOffZero)
            AddTerms(output, noise, amplitude, settings.noiseGain, frames, Terms::GainLast);
    }
}

[[gnu::always_inline]] inline const float* SynthBankVoice::noise(bool values, uint32_t frames, const float* lfo,
    const float* frequency, const SynthBankSettings& settings, Scratch& scratch) noexcept
{
    if (noiseInStep_ && scratch.noise) {
        // What this voice's own oscillator would draw, as the bank's stands where it would stand.
        SharedNoise& shared = *scratch.noise;
        if (!values) {
            if (shared.block == SharedNoise::Block::Untouched)
                shared.block = SharedNoise::Block::Skipped;
            return nullptr;
        }
        if (shared.block != SharedNoise::Block::Made) {
            shared.oscillator->render(shared.values, frames, lfo, frequency, settings);
            shared.block = SharedNoise::Block::Made;
        }
        return shared.values;
    }
    if (!values) {
        noise_.skip(frames);
        return nullptr;
    }
    noise_.render(scratch.sum, frames, lfo, frequency, settings);
    return scratch.sum;
}

SynthBank::SynthBank(uint32_t voices, float sampleRate)
    : tableCrossfader_(std::make_unique<CrossfadeBypass>())
    , sharedNoise_(sampleRate)
{
    voices_.reserve(voices);
    for (uint32_t i = 0; i < voices; ++i) {
        voices_.emplace_back(sampleRate);
        voices_.back().noiseInStep_ = true;
    }
    const auto fade = static_cast<uint32_t>(std::lround(0.1 * sampleRate));
    tableCrossfader_->Create(1, fade, 0, fade);
}

SynthBank::~SynthBank() = default;

uint32_t SynthBank::ScratchBytes(uint32_t frames) noexcept
{
    return 3 * ScratchRuns::RunBytes(frames);
}

void SynthBank::Reset()
{
    for (SynthBankVoice& voice : voices_)
        voice.Reset();
    sharedNoise_.Reset();
    tableCrossfader_->Reset();
}

// The voices and their oscillators are inlined here: calls per voice and oscillator cost a short block as
// much as their set-up.
TESSALY_AVX2_CLONES void SynthBank::Render(float* output, uint32_t frames,
    const MultichannelBufferView<float>& frequency, const MultichannelBufferView<float>& amplitude,
    const float* level, ProcessingMemoryPool& pool, uint32_t silentVoices)
{
    std::fill(output, output + frames, 0.0f);
    // Rests counted under other settings move on by those before these apply, and the LFO's reach,
    // which the settings alone decide, is worked out again.
    if (std::memcmp(&settings_, &restSettings_, sizeof(settings_)) != 0) {
        for (SynthBankVoice& voice : voices_)
            voice.flushRest();
        std::memcpy(&restSettings_, &settings_, sizeof(settings_));
        reach_ = settings_.lfoEnabled ? SynthBankVoice::reachOf(settings_) : SynthBankVoice::LfoReach{};
    }
    const uint32_t voices
        = std::min({static_cast<uint32_t>(voices_.size()), frequency.GetNumChannels(), amplitude.GetNumChannels()});
    // Three scratch runs, taken in one call, serve the voices in turn: a pool call per voice would take a
    // lock each. They lie as three runs of ScratchRuns would. Each voice writes its sum before it reads
    // it; the LFO run starts at zero, which is what its voices read while the LFO is off or has no table
    // to write from; the third holds the block's noise of the voices in step, once one has asked for it.
    const uint32_t runBytes = ScratchRuns::RunBytes(frames);
    const ScratchFloats runs(pool, 0, 3 * runBytes, false);
    SharedNoise shared{&sharedNoise_, runs.Data() + 2 * (runBytes / sizeof(float))};
    SynthBankVoice::Scratch scratch{runs.Data(), runs.Data() + runBytes / sizeof(float), false, &shared};
    std::fill(scratch.lfo, scratch.lfo + frames, 0.0f);
    if (settings_.noiseGain > kSilent)
        keepNoiseInStep(voices);
    const SynthBankVoice::LfoReach reach = reach_;
    // The channel tables are read in place: every voice is below both channel counts, and a view without
    // frames hands out no channel, as GetChannel would.
    float* const* frequencies = frequency.GetChannelPointers();
    float* const* amplitudes = amplitude.GetChannelPointers();
    const bool withFrames = frequency.GetNumFrames() != 0 && amplitude.GetNumFrames() != 0;
    for (uint32_t i = 0; i < voices; ++i)
        voices_[i].render(output, frames, withFrames ? frequencies[i] : nullptr, withFrames ? amplitudes[i] : nullptr,
            level, settings_, reach, scratch, i < 32 && ((silentVoices >> i) & 1u) != 0);
    if (shared.block == SharedNoise::Block::Skipped)
        sharedNoise_.skip(frames);
    float* channels[1] = {output};
    tableCrossfader_->Process(frames, channels);
}

void SynthBank::keepNoiseInStep(uint32_t rendered) noexcept
{
    // Crushed noise whose rate follows a voice's own pitch or LFO draws as often as that voice's
    // signals say, and a voice that this block leaves out draws nothing: from then on each goes its own way.
    const SynthBankSettings& s = settings_;
    const bool apart = s.noiseMode == static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush)
        && (s.noiseLfoAmount != 0.0f || !(s.noiseVoiceFollow < kSilent));
    if (!apart && rendered >= voices_.size())
        return;
    for (uint32_t i = 0; i < voices_.size(); ++i) {
        SynthBankVoice& voice = voices_[i];
        if (voice.noiseInStep_ && (apart || i >= rendered)) {
            voice.noise_.CopyStateFrom(sharedNoise_);
            voice.noiseInStep_ = false;
        }
    }
}

void SynthBank::SetOscillatorSet(uint32_t index, std::shared_ptr<const WavetableSet>& set) noexcept
{
    if (index >= oscillatorSets_.size())
        return;
    oscillatorSets_[index].swap(set);
    handOutTables();
}

void SynthBank::SetLfoTable(std::shared_ptr<Instrument::Wavetable>& table) noexcept
{
    lfoTable_.swap(table);
    handOutTables();
}

void SynthBank::handOutTables() noexcept
{
    for (SynthBankVoice& voice : voices_)
        voice.SetTables(oscillatorSets_, lfoTable_);
}

} // namespace DSP
