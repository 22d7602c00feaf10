#include "dsp/voice/modes/StateVariableFilter.h"

#include "base/TargetClones.h"
#include "dsp/blocks/IIRCascadeSteps.h"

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

/// The steps of a HighPassThenShelfPass: the first sample when made, then `step(i)` for each sample i
/// from 1 to frames - 1 in order, then `finish`, which stores the states. Each stage's arithmetic is
/// as in its own loop above, the high-pass output rounded to float as it would be stored between the
/// two passes. The shelf takes each sample a step after the high-pass, so that both run side by side
/// in one register: the high-pass at sample i in the low lane, the shelf at sample i - 1 in the high
/// one, each lane doing its stage's own operations in their order. The first sample's high-pass and
/// the last one's shelf run alone. With `kFollows`, a mean square m = m + (x * x - m) * c over the
/// followed samples goes beside them.
template <bool kFollows> class HighPassThenShelfSteps {
public:
    __attribute__((always_inline)) explicit HighPassThenShelfSteps(const HighPassThenShelfPass& p) noexcept
        : input_(p.input)
        , output_(p.output)
        , followed_(p.followed)
        , coefficient_(p.coefficient)
    {
        const double g1 = p.highPassG, k1 = p.highPassK, g2 = p.shelfG, k2 = p.shelfK;
        const double d1 = 1.0 / (1.0 + g1 * (g1 + k1));
        const double gk1 = g1 + k1;
        const double twoG1 = 2.0 * g1;
        d2_ = 1.0 / (1.0 + g2 * (g2 + k2));
        gk2_ = g2 + k2;
        twoG2_ = 2.0 * g2;
        g2_ = g2;
        const double root = p.shelfGainRoot * p.shelfGainRoot;
        highGain_ = root * root;
        bandGain_ = root * k2;
        double a1 = p.highPass->first[0], b1 = p.highPass->second[0];
        const double a2 = p.shelf->first[0], b2 = p.shelf->second[0];
        const double x0 = static_cast<double>(input_[0]);
        const double hp0 = (x0 - gk1 * a1 - b1) * d1;
        const double bp0 = g1 * hp0 + a1;
        b1 += twoG1 * bp0;
        a1 += twoG1 * hp0;
        const double passed = static_cast<float>(hp0);
        if constexpr (kFollows) {
            m_ = *p.meanSquare;
            follow(0);
        }
        gk_ = _mm_set_pd(gk2_, gk1), d_ = _mm_set_pd(d2_, d1), g_ = _mm_set_pd(g2, g1);
        twoG_ = _mm_set_pd(twoG2_, twoG1);
        // The low lane's output is of no use; its gains only keep it a number.
        high_ = _mm_set_pd(highGain_, 0.0), band_ = _mm_set_pd(bandGain_, 0.0);
        a_ = _mm_set_pd(a2, a1), b_ = _mm_set_pd(b2, b1);
        // Only the low lane is read.
        shelfIn_ = _mm_set1_pd(passed);
    }
    __attribute__((always_inline)) void step(uint32_t i) noexcept
    {
        // Sample i is read before sample i - 1 is written, so the block may be filtered in place.
        const __m128d x = _mm_unpacklo_pd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(input_ + i)), shelfIn_);
        const __m128d hp = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(gk_, a_)), b_), d_);
        const __m128d bp = _mm_add_pd(_mm_mul_pd(g_, hp), a_);
        const __m128d y
            = _mm_add_pd(_mm_add_pd(_mm_mul_pd(high_, hp), _mm_mul_pd(band_, bp)), _mm_add_pd(_mm_mul_pd(g_, bp), b_));
        b_ = _mm_add_pd(b_, _mm_mul_pd(twoG_, bp));
        a_ = _mm_add_pd(a_, _mm_mul_pd(twoG_, hp));
        _mm_store_ss(output_ + i - 1, _mm_cvtsd_ss(_mm_setzero_ps(), _mm_unpackhi_pd(y, y)));
        // The high-pass output rounded to float, as the shelf's next input.
        shelfIn_ = _mm_cvtss_sd(_mm_setzero_pd(), _mm_cvtsd_ss(_mm_setzero_ps(), hp));
        // The follower's own chain waits on nothing of the filters', so it runs in their shadow.
        if constexpr (kFollows)
            follow(i);
    }
    __attribute__((always_inline)) void finish(const HighPassThenShelfPass& p) noexcept
    {
        const double a1 = _mm_cvtsd_f64(a_);
        const double b1 = _mm_cvtsd_f64(b_);
        double a2 = _mm_cvtsd_f64(_mm_unpackhi_pd(a_, a_));
        double b2 = _mm_cvtsd_f64(_mm_unpackhi_pd(b_, b_));
        const double passed = _mm_cvtsd_f64(shelfIn_);
        const double hp2 = (passed - gk2_ * a2 - b2) * d2_;
        const double bp2 = g2_ * hp2 + a2;
        const double y = highGain_ * hp2 + bandGain_ * bp2 + (g2_ * bp2 + b2);
        b2 += twoG2_ * bp2;
        a2 += twoG2_ * hp2;
        output_[p.frames - 1] = static_cast<float>(y);
        p.highPass->first[0] = a1;
        p.highPass->second[0] = b1;
        p.shelf->first[0] = a2;
        p.shelf->second[0] = b2;
        if constexpr (kFollows)
            *p.meanSquare = m_;
    }

private:
    __attribute__((always_inline)) void follow(uint32_t i) noexcept
    {
        m_ = m_ + (followed_[i] * followed_[i] - m_) * coefficient_;
    }

    const float* input_;
    float* output_;
    const float* followed_;
    float coefficient_;
    float m_ = 0.0f;
    double d2_, gk2_, twoG2_, g2_, highGain_, bandGain_;
    __m128d gk_, d_, g_, twoG_, high_, band_, a_, b_, shelfIn_;
};

template <bool kFollows> __attribute__((always_inline)) inline void runAlone(const HighPassThenShelfPass& p) noexcept
{
    HighPassThenShelfSteps<kFollows> steps(p);
    for (uint32_t i = 1; i < p.frames; ++i)
        steps.step(i);
    steps.finish(p);
}

template <bool kFollows>
__attribute__((always_inline)) inline void runBeside(const HighPassThenShelfPass& p, const float* src,
    const float* offsets, float* dst, IPP::IIRState_Double* first, float* chain, uint32_t ahead, uint32_t fed,
    IPP::IIRState_Double* second) noexcept
{
    HighPassThenShelfSteps<kFollows> steps(p);
    IPP::TwoBiquadsThenBiquad(p.frames, src, offsets, dst, first, chain, ahead, fed, second, steps);
    steps.finish(p);
}

} // namespace

// A recursion sample by sample, which the three-operand form runs without copying its coefficients.
TESSALY_AVX2_CLONES void ProcessSvfHighPassThenHighShelf(uint32_t frames, const float* input, float* output,
    FilterStatePair& highPass, double g1, double k1, FilterStatePair& shelf, double gainRoot, double g2,
    double k2) noexcept
{
    HighPassThenShelfPass pass;
    pass.frames = frames;
    pass.input = input;
    pass.output = output;
    pass.highPass = &highPass;
    pass.highPassG = g1;
    pass.highPassK = k1;
    pass.shelf = &shelf;
    pass.shelfGainRoot = gainRoot;
    pass.shelfG = g2;
    pass.shelfK = k2;
    if (frames != 0)
        runAlone<false>(pass);
}

TESSALY_AVX2_CLONES void RunPass(HighPassThenShelfPass& pass) noexcept
{
    if (pass.frames != 0) {
        if (pass.followed)
            runAlone<true>(pass);
        else
            runAlone<false>(pass);
    }
    pass.done = true;
}

TESSALY_AVX2_CLONES void RunPassBesideTwoBiquadsThenBiquad(HighPassThenShelfPass& pass, const float* src,
    const float* offsets, float* dst, IPP::IIRState_Double* first, float* chain, uint32_t ahead, uint32_t fed,
    IPP::IIRState_Double* second) noexcept
{
    if (pass.followed)
        runBeside<true>(pass, src, offsets, dst, first, chain, ahead, fed, second);
    else
        runBeside<false>(pass, src, offsets, dst, first, chain, ahead, fed, second);
    pass.done = true;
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
