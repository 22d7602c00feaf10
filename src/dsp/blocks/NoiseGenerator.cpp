#include "dsp/blocks/NoiseGenerator.h"

#include "base/TargetClones.h"

#include <boost/random/normal_distribution.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <immintrin.h>

namespace DSP {

namespace {

/// The 32-bit Mersenne twister (MT19937) with its state words in the open, so that a skip can look at
/// many draws at once. Its sequence is that of the standard engine of the same name.
class Twister {
public:
    using result_type = uint32_t;
    static constexpr uint32_t kWords = 624;
    static constexpr uint32_t kShift = 397;

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return 0xffffffffu; }

    explicit Twister(uint32_t seed) noexcept
    {
        words[0] = seed;
        for (uint32_t j = 1; j < kWords; ++j)
            words[j] = 1812433253u * (words[j - 1] ^ (words[j - 1] >> 30)) + j;
    }

    result_type operator()() noexcept
    {
        if (next == kWords)
            refill();
        return Temper(words[next++]);
    }

    static uint32_t Temper(uint32_t y) noexcept
    {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        return y ^ (y >> 18);
    }

    /// Makes the next kWords words at once and starts reading from the first.
    void refill() noexcept;

    std::array<uint32_t, kWords> words{};
    uint32_t next = kWords;
};

using Words8 = uint32_t __attribute__((vector_size(32)));

constexpr uint32_t kUpperBit = 0x80000000u;
constexpr uint32_t kLowerBits = 0x7fffffffu;
constexpr uint32_t kMatrix = 0x9908b0dfu;

inline uint32_t Twisted(uint32_t word, uint32_t following, uint32_t far) noexcept
{
    const uint32_t y = (word & kUpperBit) | (following & kLowerBits);
    return far ^ (y >> 1) ^ ((following & 1u) ? kMatrix : 0u);
}

// Each new word depends on the old word after it and on one 397 ahead, or, for the last 227, on one
// already made: eight at a time never read a word of the same step.
TESSALY_AVX2_CLONES void Twister::refill() noexcept
{
    uint32_t* x = words.data();
    constexpr uint32_t kBack = kWords - kShift;
    auto eight = [x](uint32_t j, uint32_t far) __attribute__((always_inline))
    {
        Words8 word, following, distant;
        std::memcpy(&word, x + j, sizeof(word));
        std::memcpy(&following, x + j + 1, sizeof(following));
        std::memcpy(&distant, x + far, sizeof(distant));
        const Words8 y = (word & kUpperBit) | (following & kLowerBits);
        const Words8 odd = Words8{} - (following & 1u);
        const Words8 result = distant ^ (y >> 1) ^ (odd & kMatrix);
        std::memcpy(x + j, &result, sizeof(result));
    };
    uint32_t j = 0;
    for (; j + 8 <= kBack; j += 8)
        eight(j, j + kShift);
    for (; j < kBack; ++j)
        x[j] = Twisted(x[j], x[j + 1], x[j + kShift]);
    for (; j + 8 <= kWords - 1; j += 8)
        eight(j, j - kBack);
    for (; j < kWords - 1; ++j)
        x[j] = Twisted(x[j], x[j + 1], x[j - kBack]);
    x[kWords - 1] = Twisted(x[kWords - 1], x[0], x[kShift - 1]);
    next = 0;
}

/// The normal distribution's ziggurat keeps a draw as its value at once where the draw's upper 24 bits,
/// scaled into its layer, fall inside the layer's inner box; the box's edge is found once, by the
/// distribution's own arithmetic, as the first 24-bit value that falls outside it. Layer and sign come
/// from the low 8 bits.
struct KeptDraws {
    static constexpr uint32_t kLayers = 128;
    std::array<int32_t, kLayers> below{};

    KeptDraws() noexcept
    {
        const double* edges = boost::random::detail::normal_table<double>::table_x;
        const float unit = 1.0f / static_cast<float>(1u << 24);
        for (uint32_t layer = 0; layer < kLayers; ++layer) {
            const float width = static_cast<float>(edges[layer]);
            auto kept = [&](uint32_t high) { return static_cast<float>(high) * unit * width < edges[layer + 1]; };
            // Kept values form a run from zero: the product only grows with the draw.
            uint32_t low = 0, high = 1u << 24;
            while (low < high) {
                const uint32_t middle = low + (high - low) / 2;
                if (kept(middle))
                    low = middle + 1;
                else
                    high = middle;
            }
            below[layer] = static_cast<int32_t>(low);
        }
    }

    bool keeps(uint32_t draw) const noexcept { return static_cast<int32_t>(draw >> 8) < below[(draw & 0xffu) >> 1]; }
};

const KeptDraws& Kept() noexcept
{
    static const KeptDraws kept;
    return kept;
}

/// How many of the `count` words from `words` on are, tempered, draws the distribution keeps at once,
/// counted up to the first that it does not keep. Always inlined, so the AVX2 count's tail costs no call.
[[gnu::always_inline]] inline uint32_t KeptRunPlain(
    const uint32_t* words, uint32_t count, const KeptDraws& kept) noexcept
{
    uint32_t k = 0;
    while (k < count && kept.keeps(Twister::Temper(words[k])))
        ++k;
    return k;
}

/// Eight state words from `words` on, tempered as the twister hands them out.
__attribute__((target("avx2"), always_inline)) inline __m256i TemperedAvx2(const uint32_t* words) noexcept
{
    const __m256i second = _mm256_set1_epi32(static_cast<int32_t>(0x9d2c5680u));
    const __m256i third = _mm256_set1_epi32(static_cast<int32_t>(0xefc60000u));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), second));
    y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), third));
    return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

__attribute__((target("avx2"), noinline)) uint32_t KeptRunAvx2(
    const uint32_t* words, uint32_t count, const KeptDraws& kept) noexcept
{
    const __m256i layerBits = _mm256_set1_epi32(0x7f);
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i y = TemperedAvx2(words + k);
        const __m256i layer = _mm256_and_si256(_mm256_srli_epi32(y, 1), layerBits);
        const __m256i edge = _mm256_i32gather_epi32(kept.below.data(), layer, 4);
        const __m256i inside = _mm256_cmpgt_epi32(edge, _mm256_srli_epi32(y, 8));
        const auto mask = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside)));
        if (mask != 0xffu)
            return k + static_cast<uint32_t>(std::countr_one(mask));
    }
    return k + KeptRunPlain(words + k, count - k, kept);
}

/// The arithmetic of a value after its draw: the distribution's mean and deviation, then the generator's
/// scale and offset, each a multiply and an add in turn.
struct Affine {
    float sigma, mean, scale, offset;
};

/// Values of the draws from `words` on, eight at a time, as long as the distribution keeps every draw of
/// the eight at once, into `out`: at most `count` of them, up to the first draw it does not keep. Each is
/// worked out as the distribution works out a draw it keeps (the upper 24 bits as a fraction times the
/// layer's width, signed by the lowest bit) and then as Generate goes on with it.
__attribute__((target("avx2"), noinline)) uint32_t KeptValuesAvx2(
    const uint32_t* words, uint32_t count, const KeptDraws& kept, const float* widths, Affine a, float* out) noexcept
{
    const __m256i layerBits = _mm256_set1_epi32(0x7f);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 unit = _mm256_set1_ps(1.0f / static_cast<float>(1u << 24));
    const __m256 plus = _mm256_set1_ps(1.0f), minus = _mm256_set1_ps(-1.0f);
    const __m256 sigma = _mm256_set1_ps(a.sigma), mean = _mm256_set1_ps(a.mean);
    const __m256 scale = _mm256_set1_ps(a.scale), offset = _mm256_set1_ps(a.offset);
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i y = TemperedAvx2(words + k);
        const __m256i layer = _mm256_and_si256(_mm256_srli_epi32(y, 1), layerBits);
        const __m256i high = _mm256_srli_epi32(y, 8);
        const __m256i edge = _mm256_i32gather_epi32(kept.below.data(), layer, 4);
        const __m256i inside = _mm256_cmpgt_epi32(edge, high);
        const auto mask = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside)));
        const __m256 fraction = _mm256_mul_ps(_mm256_cvtepi32_ps(high), unit);
        const __m256 x = _mm256_mul_ps(fraction, _mm256_i32gather_ps(widths, layer, 4));
        const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(y, one), one);
        const __m256 signedX = _mm256_mul_ps(x, _mm256_blendv_ps(minus, plus, _mm256_castsi256_ps(odd)));
        const __m256 value = _mm256_add_ps(_mm256_mul_ps(signedX, sigma), mean);
        const __m256 result = _mm256_add_ps(_mm256_mul_ps(value, scale), offset);
        if (mask == 0xffu) {
            _mm256_storeu_ps(out + k, result);
            continue;
        }
        const uint32_t run = static_cast<uint32_t>(std::countr_one(mask));
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        _mm256_maskstore_ps(out + k, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(run)), lanes), result);
        return k + run;
    }
    return k;
}

/// Each layer's width as the distribution multiplies by it.
const std::array<float, KeptDraws::kLayers>& LayerWidths() noexcept
{
    static const std::array<float, KeptDraws::kLayers> widths = [] {
        std::array<float, KeptDraws::kLayers> w{};
        for (uint32_t layer = 0; layer < KeptDraws::kLayers; ++layer)
            w[layer] = static_cast<float>(boost::random::detail::normal_table<double>::table_x[layer]);
        return w;
    }();
    return widths;
}

const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

} // namespace

struct NoiseGenerator::Engine {
    explicit Engine(uint32_t seed)
        : twister(seed)
        , kept(Kept())
    {
    }
    Twister twister;
    boost::random::normal_distribution<float> normal;
    const KeptDraws& kept;
};

NoiseGenerator::NoiseGenerator(Type type, uint32_t seed)
    : engine_(std::make_unique<Engine>(seed))
{
}

NoiseGenerator::~NoiseGenerator() = default;

bool NoiseGenerator::KeepsFirstDraw(uint32_t draw) noexcept { return Kept().keeps(draw); }

bool NoiseGenerator::CanCount(Counting counting) noexcept { return counting == Counting::Plain || kHasAvx2; }

uint32_t NoiseGenerator::KeptRun(Counting counting, const uint32_t* words, uint32_t count) noexcept
{
    return counting == Counting::Avx2 ? KeptRunAvx2(words, count, Kept()) : KeptRunPlain(words, count, Kept());
}

void NoiseGenerator::CopyStateFrom(const NoiseGenerator& other) noexcept
{
    engine_->twister = other.engine_->twister;
    engine_->normal = other.engine_->normal;
    gaussianScale_ = other.gaussianScale_;
    gaussianOffset_ = other.gaussianOffset_;
}

float NoiseGenerator::Next() noexcept { return engine_->normal(engine_->twister) * gaussianScale_ + gaussianOffset_; }

// Flattened so the distribution's draw is inlined into the loop: a call per value spent more on saving
// and restoring registers than the common path of the draw itself. The code is the same, so the values are.
[[gnu::flatten]] void NoiseGenerator::Generate(uint32_t count, float* output) noexcept
{
    // The same draws and arithmetic as Next, with the engine and scale held in locals: the stores to
    // `output` could otherwise alias the scale and make every value reload it.
    Engine& engine = *engine_;
    const float scale = gaussianScale_;
    const float offset = gaussianOffset_;
    if (!kHasAvx2) {
        for (uint32_t i = 0; i < count; ++i)
            output[i] = engine.normal(engine.twister) * scale + offset;
        return;
    }
    // Nearly every value is one draw kept at once: those are worked out eight at a time straight from the
    // state words, and the distribution draws in full from a word it does not keep and near the ends.
    Twister& twister = engine.twister;
    const Affine affine{engine.normal.sigma(), engine.normal.mean(), scale, offset};
    const float* widths = LayerWidths().data();
    uint32_t i = 0;
    while (i < count) {
        if (twister.next == Twister::kWords)
            twister.refill();
        const uint32_t ready = std::min(count - i, Twister::kWords - twister.next);
        const uint32_t made
            = KeptValuesAvx2(twister.words.data() + twister.next, ready, engine.kept, widths, affine, output + i);
        twister.next += made;
        i += made;
        if (made < ready) {
            output[i] = engine.normal(twister) * scale + offset;
            ++i;
        }
    }
}

[[gnu::flatten]] void NoiseGenerator::Skip(uint32_t count) noexcept
{
    // Nearly every value is one draw kept at once: those are counted straight from the state words, and
    // the distribution draws in full only from a word that it does not keep, so the sequence moves
    // through exactly the draws it would.
    Engine& engine = *engine_;
    Twister& twister = engine.twister;
    while (count != 0) {
        if (twister.next == Twister::kWords)
            twister.refill();
        const uint32_t ready = std::min(count, Twister::kWords - twister.next);
        const uint32_t* words = twister.words.data() + twister.next;
        const uint32_t kept
            = kHasAvx2 ? KeptRunAvx2(words, ready, engine.kept) : KeptRunPlain(words, ready, engine.kept);
        twister.next += kept;
        count -= kept;
        if (kept < ready) {
            static_cast<void>(engine.normal(twister));
            --count;
        }
    }
}

} // namespace DSP
