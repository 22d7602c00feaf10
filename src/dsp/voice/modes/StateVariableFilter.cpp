#include "dsp/voice/modes/StateVariableFilter.h"

#include "base/TargetClones.h"

#include <emmintrin.h>

namespace DSP::Filter {

double FastTan(double x) noexcept
{
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double numerator = 0.06984410699721913 * x3 + 0.26028726871465285 * x2 - 1.570761257796212 * x;
    const double denominator
        = -0.07463401635898298 * x3 + 0.5874359341671258 * x2 + 0.26140984646484844 * x - 1.5707963267948966;
    return numerator / denominator;
}

namespace {

enum class Output { HighPass, BandPass, HighShelf };

/// One integrator pair per lane. The shelf's gains are unused by the other outputs. Two lanes and the
/// general case share this loop; the per-frame recursion is exact, so one lane needs no special form.
template <Output kind>
inline void run(uint32_t frames, const float* input, float* output, double* s1, double* s2, uint32_t lanes, double g,
    double k, double highGain, double bandGain) noexcept
{
    const double d = 1.0 / (1.0 + g * (g + k));
    const double gk = g + k;
    const double twoG = 2.0 * g;
    if (lanes == 1) {
        double a = s1[0];
        double b = s2[0];
        for (uint32_t i = 0; i < frames; ++i) {
            const double x = input[i];
            const double hp = (x - gk * a - b) * d;
            const double bp = g * hp + a;
            double y = hp;
            if constexpr (kind == Output::BandPass)
                y = bp;
            if constexpr (kind == Output::HighShelf)
                y = highGain * hp + bandGain * bp + (g * bp + b);
            b += twoG * bp;
            a += twoG * hp;
            output[i] = static_cast<float>(y);
        }
        s1[0] = a;
        s2[0] = b;
        return;
    }
    if (lanes == 2) {
        // Stereo carriers: the two lanes' integrators stay in registers rather than making each
        // sample's recursion wait on a store and a load.
        double a0 = s1[0];
        double a1 = s1[1];
        double b0 = s2[0];
        double b1 = s2[1];
        for (uint32_t i = 0; i < frames; ++i) {
            const double x0 = input[2 * i];
            const double x1 = input[2 * i + 1];
            const double hp0 = (x0 - gk * a0 - b0) * d;
            const double hp1 = (x1 - gk * a1 - b1) * d;
            const double bp0 = g * hp0 + a0;
            const double bp1 = g * hp1 + a1;
            double y0 = hp0;
            double y1 = hp1;
            if constexpr (kind == Output::BandPass) {
                y0 = bp0;
                y1 = bp1;
            }
            if constexpr (kind == Output::HighShelf) {
                y0 = highGain * hp0 + bandGain * bp0 + (g * bp0 + b0);
                y1 = highGain * hp1 + bandGain * bp1 + (g * bp1 + b1);
            }
            b0 += twoG * bp0;
            b1 += twoG * bp1;
            a0 += twoG * hp0;
            a1 += twoG * hp1;
            output[2 * i] = static_cast<float>(y0);
            output[2 * i + 1] = static_cast<float>(y1);
        }
        s1[0] = a0;
        s1[1] = a1;
        s2[0] = b0;
        s2[1] = b1;
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        const float* in = input + static_cast<std::size_t>(i) * lanes;
        float* out = output + static_cast<std::size_t>(i) * lanes;
        for (uint32_t j = 0; j < lanes; ++j) {
            const double x = in[j];
            const double hp = (x - gk * s1[j] - s2[j]) * d;
            const double bp = g * hp + s1[j];
            double y = hp;
            if constexpr (kind == Output::BandPass)
                y = bp;
            if constexpr (kind == Output::HighShelf)
                y = highGain * hp + bandGain * bp + (g * bp + s2[j]);
            s2[j] += twoG * bp;
            s1[j] += twoG * hp;
            out[j] = static_cast<float>(y);
        }
    }
}

} // namespace

void ProcessSvfHighPass(uint32_t frames, const float* input, float* output, double* s1, double* s2, uint32_t lanes,
    double g, double k) noexcept
{
    run<Output::HighPass>(frames, input, output, s1, s2, lanes, g, k, 0.0, 0.0);
}

void ProcessSvfHighShelf(uint32_t frames, const float* input, float* output, double gainRoot, double* s1, double* s2,
    uint32_t lanes, double g, double k) noexcept
{
    const double a = gainRoot * gainRoot;
    run<Output::HighShelf>(frames, input, output, s1, s2, lanes, g, k, a * a, a * k);
}

namespace {

/// The high-pass and the shelf of ProcessSvfHighPassThenHighShelf, and with `kFollows` a mean square
/// m = m + (x * x - m) * c over `followed` beside them.
template <bool kFollows>
__attribute__((always_inline)) inline void highPassThenHighShelf(uint32_t frames, const float* input, float* output,
    FilterStatePair& highPass, double g1, double k1, FilterStatePair& shelf, double gainRoot, double g2, double k2,
    const float* followed, float* meanSquare, float coefficient) noexcept
{
    // Each stage's arithmetic as in its own loop above, the high-pass output rounded to float as it
    // would be stored between the two passes.
    const double d1 = 1.0 / (1.0 + g1 * (g1 + k1));
    const double gk1 = g1 + k1;
    const double twoG1 = 2.0 * g1;
    const double d2 = 1.0 / (1.0 + g2 * (g2 + k2));
    const double gk2 = g2 + k2;
    const double twoG2 = 2.0 * g2;
    const double root = gainRoot * gainRoot;
    const double highGain = root * root;
    const double bandGain = root * k2;
    double a1 = highPass.first[0], b1 = highPass.second[0];
    double a2 = shelf.first[0], b2 = shelf.second[0];
    if (frames == 0)
        return;
    float m = kFollows ? *meanSquare : 0.0f;
    const auto follow = [&](uint32_t i) {
        if constexpr (kFollows)
            m = m + (followed[i] * followed[i] - m) * coefficient;
    };
    // The shelf takes each sample a step after the high-pass, so that both run side by side in one
    // register: the high-pass at sample i in the low lane, the shelf at sample i - 1 in the high one,
    // each lane doing its stage's own operations in their order. The first sample's high-pass and the
    // last one's shelf run alone.
    const double x0 = static_cast<double>(input[0]);
    const double hp0 = (x0 - gk1 * a1 - b1) * d1;
    const double bp0 = g1 * hp0 + a1;
    b1 += twoG1 * bp0;
    a1 += twoG1 * hp0;
    double passed = static_cast<float>(hp0);
    follow(0);
    if (frames > 1) {
        const __m128d gk = _mm_set_pd(gk2, gk1), d = _mm_set_pd(d2, d1), g = _mm_set_pd(g2, g1);
        const __m128d twoG = _mm_set_pd(twoG2, twoG1);
        // The low lane's output is of no use; its gains only keep it a number.
        const __m128d high = _mm_set_pd(highGain, 0.0), band = _mm_set_pd(bandGain, 0.0);
        __m128d a = _mm_set_pd(a2, a1), b = _mm_set_pd(b2, b1);
        __m128d shelfIn = _mm_set_sd(passed);
        for (uint32_t i = 1; i < frames; ++i) {
            // Sample i is read before sample i - 1 is written, so the block may be filtered in place.
            const __m128d x = _mm_unpacklo_pd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(input + i)), shelfIn);
            const __m128d hp = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(gk, a)), b), d);
            const __m128d bp = _mm_add_pd(_mm_mul_pd(g, hp), a);
            const __m128d y
                = _mm_add_pd(_mm_add_pd(_mm_mul_pd(high, hp), _mm_mul_pd(band, bp)), _mm_add_pd(_mm_mul_pd(g, bp), b));
            b = _mm_add_pd(b, _mm_mul_pd(twoG, bp));
            a = _mm_add_pd(a, _mm_mul_pd(twoG, hp));
            _mm_store_ss(output + i - 1, _mm_cvtsd_ss(_mm_setzero_ps(), _mm_unpackhi_pd(y, y)));
            // The high-pass output rounded to float, as the shelf's next input.
            shelfIn = _mm_cvtss_sd(_mm_setzero_pd(), _mm_cvtsd_ss(_mm_setzero_ps(), hp));
            // The follower's own chain waits on nothing of the filters', so it runs in their shadow.
            follow(i);
        }
        a1 = _mm_cvtsd_f64(a);
        b1 = _mm_cvtsd_f64(b);
        a2 = _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
        b2 = _mm_cvtsd_f64(_mm_unpackhi_pd(b, b));
        passed = _mm_cvtsd_f64(shelfIn);
    }
    const double hp2 = (passed - gk2 * a2 - b2) * d2;
    const double bp2 = g2 * hp2 + a2;
    const double y = highGain * hp2 + bandGain * bp2 + (g2 * bp2 + b2);
    b2 += twoG2 * bp2;
    a2 += twoG2 * hp2;
    output[frames - 1] = static_cast<float>(y);
    highPass.first[0] = a1;
    highPass.second[0] = b1;
    shelf.first[0] = a2;
    shelf.second[0] = b2;
    if constexpr (kFollows)
        *meanSquare = m;
}

} // namespace

// A recursion sample by sample, which the three-operand form runs without copying its coefficients.
TESSALY_AVX2_CLONES void ProcessSvfHighPassThenHighShelf(uint32_t frames, const float* input, float* output,
    FilterStatePair& highPass, double g1, double k1, FilterStatePair& shelf, double gainRoot, double g2,
    double k2) noexcept
{
    highPassThenHighShelf<false>(
        frames, input, output, highPass, g1, k1, shelf, gainRoot, g2, k2, nullptr, nullptr, 0.0f);
}

TESSALY_AVX2_CLONES void ProcessSvfHighPassThenHighShelfFollowing(uint32_t frames, const float* input, float* output,
    FilterStatePair& highPass, double g1, double k1, FilterStatePair& shelf, double gainRoot, double g2, double k2,
    const float* followed, float& meanSquare, float coefficient) noexcept
{
    highPassThenHighShelf<true>(
        frames, input, output, highPass, g1, k1, shelf, gainRoot, g2, k2, followed, &meanSquare, coefficient);
}

void ProcessSvfHighPassThenHighShelf(uint32_t frames, float* x, FilterStatePair& highPass, const SvfHighPassStage& pass,
    FilterStatePair& shelf, const SvfHighShelfStage& shelfStage) noexcept
{
    ProcessSvfHighPassThenHighShelf(
        frames, x, x, highPass, pass.g, pass.k, shelf, shelfStage.gainRoot, shelfStage.g, shelfStage.k);
}

void ProcessSvfBandPass(
    uint32_t frames, const float* input, float* output, FilterStatePair& state, double g, double k) noexcept
{
    const auto lanes = static_cast<uint32_t>(state.first.size());
    if (lanes == 0 || state.second.size() < lanes)
        return;
    run<Output::BandPass>(frames, input, output, state.first.data(), state.second.data(), lanes, g, k, 0.0, 0.0);
}

} // namespace DSP::Filter
