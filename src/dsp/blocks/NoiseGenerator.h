#pragma once

#include <cstdint>
#include <memory>

namespace DSP {

/// Gaussian white noise (standard deviation 0.2) from a seeded Mersenne Twister (MT19937) through Boost's
/// normal distribution: the same seed always gives the same sequence. Generating allocates nothing.
/// One thread at a time.
class NoiseGenerator {
public:
    enum class Type : uint32_t { Gaussian = 0 };

    NoiseGenerator(Type type, uint32_t seed);
    ~NoiseGenerator();
    NoiseGenerator(const NoiseGenerator&) = delete;
    NoiseGenerator& operator=(const NoiseGenerator&) = delete;

    float Next() noexcept;
    void Generate(uint32_t count, float* output) noexcept;
    /// Moves the sequence on by `count` values, as Generate would, keeping none.
    void Skip(uint32_t count) noexcept;
    /// Goes on from where `other` stands in its sequence, allocating nothing.
    void CopyStateFrom(const NoiseGenerator& other) noexcept;
    /// Whether the distribution takes `draw`, one output of the engine, as its value without drawing
    /// again: Skip counts such draws without working out their values.
    static bool KeepsFirstDraw(uint32_t draw) noexcept;

    /// The ways Skip can count the draws kept at once; it takes AVX2 where the processor has it.
    enum class Counting : uint32_t { Plain = 0, Avx2 = 1 };
    static bool CanCount(Counting counting) noexcept;
    /// How many of the `count` twister state words from `words` on give, tempered, draws that
    /// KeepsFirstDraw accepts, up to the first it does not: the run Skip moves over without drawing.
    /// Every way gives the same count; Avx2 only where CanCount says so.
    static uint32_t KeptRun(Counting counting, const uint32_t* words, uint32_t count) noexcept;

    /// The sequence runs on: the engine is never reseeded.
    void Reset() noexcept { }

private:
    struct Engine;

    std::unique_ptr<Engine> engine_;
    float gaussianScale_ = 0.2f;
    float gaussianOffset_ = 0.0f;
};

} // namespace DSP
