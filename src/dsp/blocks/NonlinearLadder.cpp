#include "dsp/blocks/NonlinearLadder.h"

#include "dsp/blocks/DoublePair.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP::Filter {

namespace {

constexpr double kSaturationShape = 1.846248627;
constexpr double kTinyStep = 1e-240;
constexpr int kOversampling = 3;

using Pair = DoublePair;

double Sqrt(double a) noexcept { return std::sqrt(a); }

/// Saturation of the feedback loop: the root of its quadratic, in the form for each sign of v.
double SaturateLanes(double g, double v) noexcept
{
    const double d = kSaturationShape - 2.0 * g;
    if (v >= 0.0) {
        const double c = v - g + 1.0;
        return 2.0 * v / (c + Sqrt(c * c - 2.0 * d * v));
    }
    const double a = g + v - 1.0;
    return -2.0 * v / (a - Sqrt(a * a + 2.0 * d * v));
}

/// a where the mask is set, else b, lane by lane.
[[gnu::always_inline]] inline Pair Select(__m128d mask, Pair a, Pair b) noexcept
{
    return {_mm_or_pd(_mm_and_pd(mask, a.v), _mm_andnot_pd(mask, b.v))};
}

/// The same in one instruction, a step shorter on the ladder's feedback path.
__attribute__((target("avx"))) inline Pair Blend(__m128d mask, Pair a, Pair b) noexcept
{
    return {_mm_blendv_pd(b.v, a.v, mask)};
}

// Inlined into the AVX loop. Left a call of its own, as the product's build left it, it was SSE code
// entered with the loop's 256-bit registers in use, three times a sample, and the ladder took 2.7 times
// as long. Each lane picks its form's operands before the root and the quotient, so that one root and
// one division serve both forms: the loop waits on the ladder's feedback, and a second root and
// division queued behind the first added to that wait.
template <bool kBlend = false> [[gnu::always_inline]] inline Pair SaturateLanes(Pair g, Pair v) noexcept
{
    const auto pick = [](__m128d mask, Pair a, Pair b) {
        if constexpr (kBlend)
            return Blend(mask, a, b);
        else
            return Select(mask, a, b);
    };
    const Pair d = kSaturationShape - 2.0 * g;
    const Pair c = v - g + 1.0;
    const Pair a = g + v - 1.0;
    const __m128d positive = _mm_cmpge_pd(v.v, _mm_setzero_pd());
    const Pair root = Sqrt(pick(positive, c * c - 2.0 * d * v, a * a + 2.0 * d * v));
    return pick(positive, 2.0 * v, -2.0 * v) / pick(positive, c + root, a - root);
}

/// A stage's step with steps too small to matter made exactly zero.
double DropTiny(double v) noexcept { return std::abs(v) < kTinyStep ? 0.0 : v; }

/// Set in the lanes whose step is too small to matter. A NaN is not below the limit, so it is kept, as
/// in the scalar form.
[[gnu::always_inline]] inline __m128d TinyLanes(Pair v) noexcept
{
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v.v);
    return _mm_cmplt_pd(magnitude, _mm_set1_pd(kTinyStep));
}

[[gnu::always_inline]] inline Pair DropTiny(Pair v) noexcept { return {_mm_andnot_pd(TinyLanes(v), v.v)}; }

/// How the ladder's stages take their steps.
enum class Steps {
    /// Steps too small to matter are made +0, as the ladder is defined.
    Dropping,
    /// The same, with a note of each step that dropping changed (a tiny one other than +0).
    DroppingNoted,
    /// Every step added as it is, with the same note: where it stays empty, the samples are exactly
    /// those that dropping gives, and the addition is off the feedback path.
    KeepingNoted,
};

/// The oversampling filters' step on state of the lanes' own type.
template <class T> T Oversample(T* state, T x) noexcept { return allpass3_detail::StepOf(state, x); }

/// The oversampling filter of a pair of channels with its two allpass chains side by side as well, in
/// one AVX register per history value: lanes chain A left, A right, B left, B right. Each lane does
/// the scalar step's operations in its order.
struct QuadAllpass {
    __m256d inputHistory1[4];
    __m256d inputHistory2[4];
    __m128d firstOrder;
};

__attribute__((target("avx"))) inline Pair Oversample(QuadAllpass* q, Pair x) noexcept
{
    using allpass3_detail::kChainA;
    using allpass3_detail::kChainB;
    const __m256d in = _mm256_set_m128d(x.v, x.v);
    __m256d out[3];
    __m256d section = in;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m256d p = _mm256_set_pd(kChainB[k].p, kChainB[k].p, kChainA[k].p, kChainA[k].p);
        const __m256d qc = _mm256_set_pd(kChainB[k].q, kChainB[k].q, kChainA[k].q, kChainA[k].q);
        __m256d y = _mm256_mul_pd(p, section);
        y = _mm256_add_pd(y, _mm256_mul_pd(qc, q->inputHistory1[k]));
        y = _mm256_add_pd(y, q->inputHistory2[k]);
        y = _mm256_sub_pd(y, _mm256_mul_pd(qc, q->inputHistory1[k + 1]));
        y = _mm256_sub_pd(y, _mm256_mul_pd(p, q->inputHistory2[k + 1]));
        out[k] = y;
        section = y;
    }
    const __m128d outA = _mm256_castpd256_pd128(out[2]);
    const __m128d outB = _mm256_extractf128_pd(out[2], 1);
    const __m128d lastA = _mm256_castpd256_pd128(q->inputHistory1[3]);
    const __m128d v = _mm_add_pd(
        _mm_mul_pd(_mm_set1_pd(allpass3_detail::kChainAFirstOrder), _mm_sub_pd(outA, q->firstOrder)), lastA);
#pragma GCC unroll 4
    for (int k = 3; k >= 0; --k) {
        q->inputHistory2[k] = q->inputHistory1[k];
        q->inputHistory1[k] = k == 0 ? in : out[k - 1];
    }
    q->firstOrder = v;
    return {_mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(v, outB))};
}

/// Where one lane's (or pair of lanes') filter state lives while a block runs.
template <class T, class F = T> struct LadderState {
    F* up;
    F* down;
    T* stages;
};

/// A sample raised to the high rate. The stuffed zeros cost a factor of 3 in level; the input makes up for it.
template <class T, class F> [[gnu::always_inline]] inline void Upsample(F* up, T x, T high[3]) noexcept
{
    const T zero{};
    high[0] = Oversample(up, 3.0 * x);
    high[1] = Oversample(up, zero);
    high[2] = Oversample(up, zero);
}

/// Three high-rate samples back down to one.
template <class T, class F> [[gnu::always_inline]] inline T Downsample(F* down, const T out[3]) noexcept
{
    const T first = Oversample(down, out[0]);
    Oversample(down, out[1]);
    Oversample(down, out[2]);
    return first;
}

/// The ladder's coefficients for one sample's cutoff and resonance.
template <class T> struct Coefficients {
    T d;
    T e;
    T e2;
    T e3;
    T feedback;
    T resonance;
};

template <class T>
[[gnu::always_inline]] inline Coefficients<T> LadderCoefficients(T cutoffHz, T resonance, double k) noexcept
{
    const T g = cutoffHz * k;
    const T d = 1.0 / (1.0 + g);
    const T e = g * d;
    const T e2 = e * e;
    return {d, e, e2, e2 * e, -resonance * e2 * e2, resonance};
}

/// One step of the ladder at the high rate. The noted forms are for pairs on processors with AVX, and
/// set bits of `changed` in the lanes of the steps noted.
template <class T, NonlinearLadder::Mode M, Steps S = Steps::Dropping>
[[gnu::always_inline]] inline T LadderHighStep(const Coefficients<T>& c, T* s, T x, __m128d* changed = nullptr) noexcept
{
    using Mode = NonlinearLadder::Mode;
    const auto stage = [&](T in, T& si) {
        T v = (in - si) * c.e;
        if constexpr (S != Steps::Dropping) {
            // Dropping changes a step only where it is tiny and has a bit set.
            *changed = _mm_or_pd(*changed, _mm_and_pd(TinyLanes(v), v.v));
        }
        if constexpr (S != Steps::KeepingNoted)
            v = DropTiny(v);
        const T y = si + v;
        si = y + v;
        return y;
    };
    const T sum = c.d * (c.e * s[2] + c.e2 * s[1] + c.e3 * s[0] + s[3]);
    T u;
    if constexpr (S == Steps::Dropping)
        u = SaturateLanes(c.feedback, x - c.resonance * sum);
    else
        u = SaturateLanes<true>(c.feedback, x - c.resonance * sum);
    const T y1 = stage(u, s[0]);
    const T y2 = stage(y1, s[1]);
    const T y3 = stage(y2, s[2]);
    const T y4 = stage(y3, s[3]);
    if constexpr (M == Mode::HighPass)
        return u - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4;
    else if constexpr (M == Mode::BandPass)
        return y2 - 2.0 * y3 + y4;
    else
        return y4;
}

template <class T, NonlinearLadder::Mode M, class F = T>
[[gnu::always_inline]] inline T LadderStep(
    const LadderState<T, F>& state, T x, T cutoffHz, T resonance, double k) noexcept
{
    T high[3];
    T out[3];
    Upsample(state.up, x, high);
    const Coefficients<T> c = LadderCoefficients(cutoffHz, resonance, k);
    for (int i = 0; i < 3; ++i)
        out[i] = LadderHighStep<T, M>(c, state.stages, high[i]);
    return Downsample(state.down, out);
}

template <NonlinearLadder::Mode M>
void RunOne(const LadderState<double>& state, uint32_t count, const float* input, float* output, const float* cutoffHz,
    const float* resonance, double k) noexcept
{
    for (uint32_t i = 0; i < count; ++i)
        output[i] = static_cast<float>(LadderStep<double, M>(state, input[i], cutoffHz[i], resonance[i], k));
}

template <NonlinearLadder::Mode M>
void RunPair(const LadderState<Pair>& state, uint32_t count, const float* left, const float* right, float* leftOut,
    float* rightOut, const float* cutoffHz, const float* resonance, double k) noexcept
{
    for (uint32_t i = 0; i < count; ++i) {
        const Pair x{_mm_set_pd(right[i], left[i])};
        const Pair y
            = LadderStep<Pair, M>(state, x, Pair{_mm_set1_pd(cutoffHz[i])}, Pair{_mm_set1_pd(resonance[i])}, k);
        leftOut[i] = static_cast<float>(_mm_cvtsd_f64(y.v));
        rightOut[i] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(y.v, y.v)));
    }
}

__attribute__((target("avx"))) inline bool AnyBit(__m128d v) noexcept
{
    return !_mm_testz_si128(_mm_castpd_si128(v), _mm_castpd_si128(v));
}

/// One sample's ladder steps, each beside a step of raising the next sample (`x`, into `nextHigh`)
/// and of lowering the previous one (`lastOut`, whose sample it returns); gives the note of the steps.
template <NonlinearLadder::Mode M, Steps S>
__attribute__((target("avx"))) inline __m128d SampleAvx(const Coefficients<Pair>& c, Pair* s, const Pair high[3],
    Pair out[3], QuadAllpass* up, Pair x, Pair nextHigh[3], QuadAllpass* down, const Pair lastOut[3],
    Pair& lowered) noexcept
{
    __m128d changed = _mm_setzero_pd();
    const Pair zero{_mm_setzero_pd()};
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        out[i] = LadderHighStep<Pair, M, S>(c, s, high[i], &changed);
        nextHigh[i] = Oversample(up, i == 0 ? 3.0 * x : zero);
        const Pair y = Oversample(down, lastOut[i]);
        if (i == 0)
            lowered = y;
    }
    return changed;
}

/// `dropping` says whether the last sample had steps that dropping changed; it picks how the next
/// one is taken.
template <NonlinearLadder::Mode M>
__attribute__((target("avx"))) void RunPairAvx(const LadderState<Pair, QuadAllpass>& state, bool& dropping,
    uint32_t count, const float* left, const float* right, float* leftOut, float* rightOut, const float* cutoffHz,
    const float* resonance, double k) noexcept
{
    if (count == 0)
        return;
    // Each sample's ladder steps wait on the previous sample's, while the oversampling filters wait on
    // nothing of the ladder's. Taken a sample at a time, raising, steps and lowering, the filters' work
    // stood in the processor's window ahead of the waiting steps, and the whole took as long as the
    // filters and the steps apart. So each ladder step runs beside a step of raising the next sample and
    // one of lowering the previous sample, and the filters' work fills the steps' waits.
    const auto input = [&](uint32_t i) { return Pair{_mm_set_pd(right[i], left[i])}; };
    const auto store = [&](uint32_t i, Pair y) {
        leftOut[i] = static_cast<float>(_mm_cvtsd_f64(y.v));
        rightOut[i] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(y.v, y.v)));
    };
    // Takes the raising after the last sample and the lowering before the first, which have no sample;
    // fed only zeros, it stays zero.
    QuadAllpass spare{};
    // The high-rate samples pass from one sample's turn to the next through memory, by turns in two
    // places: kept in registers, they left too few for the steps, whose values went to memory instead.
    Pair high[2][3];
    Pair out[2][3] = {};
    Pair s[4] = {state.stages[0], state.stages[1], state.stages[2], state.stages[3]};
    bool droppingNow = dropping;
    Upsample(state.up, input(0), high[0]);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t now = i & 1;
        const uint32_t next = now ^ 1;
        const bool last = i + 1 == count;
        QuadAllpass* up = last ? &spare : state.up;
        QuadAllpass* down = i == 0 ? &spare : state.down;
        const Pair x = last ? Pair{_mm_setzero_pd()} : input(i + 1);
        const Coefficients<Pair> c
            = LadderCoefficients(Pair{_mm_set1_pd(cutoffHz[i])}, Pair{_mm_set1_pd(resonance[i])}, k);
        Pair lowered;
        // Tiny steps come only as a sound dies away, so a sample first adds its steps as they are and is
        // taken again dropping them if any was tiny; after one that was, samples drop them until one
        // has none.
        if (!droppingNow) {
            // Kept for a second take in memory, where they do not crowd the steps' registers.
            std::copy(s, s + 4, state.stages);
            droppingNow = AnyBit(SampleAvx<M, Steps::KeepingNoted>(
                c, s, high[now], out[now], up, x, high[next], down, out[next], lowered));
            if (droppingNow) {
                std::copy(state.stages, state.stages + 4, s);
                for (int j = 0; j < 3; ++j)
                    out[now][j] = LadderHighStep<Pair, M>(c, s, high[now][j]);
            }
        } else {
            droppingNow = AnyBit(SampleAvx<M, Steps::DroppingNoted>(
                c, s, high[now], out[now], up, x, high[next], down, out[next], lowered));
        }
        if (i > 0)
            store(i - 1, lowered);
    }
    store(count - 1, Downsample(state.down, out[(count - 1) & 1]));
    std::copy(s, s + 4, state.stages);
    dropping = droppingNow;
}

/// The two ladders' oversampling states, chains and channels side by side, and back.
__attribute__((target("avx"))) void LoadQuad(QuadAllpass& q, const double* left, const double* right) noexcept
{
    for (int k = 0; k < 4; ++k) {
        q.inputHistory1[k] = _mm256_set_pd(right[4 * k + 1], left[4 * k + 1], right[4 * k], left[4 * k]);
        q.inputHistory2[k] = _mm256_set_pd(right[4 * k + 3], left[4 * k + 3], right[4 * k + 2], left[4 * k + 2]);
    }
    q.firstOrder = _mm_set_pd(right[16], left[16]);
}

__attribute__((target("avx"))) void StoreQuad(const QuadAllpass& q, double* left, double* right) noexcept
{
    for (int k = 0; k < 4; ++k) {
        alignas(32) double h1[4];
        alignas(32) double h2[4];
        _mm256_store_pd(h1, q.inputHistory1[k]);
        _mm256_store_pd(h2, q.inputHistory2[k]);
        left[4 * k] = h1[0];
        right[4 * k] = h1[1];
        left[4 * k + 1] = h1[2];
        right[4 * k + 1] = h1[3];
        left[4 * k + 2] = h2[0];
        right[4 * k + 2] = h2[1];
        left[4 * k + 3] = h2[2];
        right[4 * k + 3] = h2[3];
    }
    _mm_storel_pd(&left[16], q.firstOrder);
    _mm_storeh_pd(&right[16], q.firstOrder);
}

// Asked once, when the library loads.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

} // namespace

/// Two ladders' states in the layout their AVX loop reads, left lane first.
struct NonlinearLadder::PairState {
    QuadAllpass up;
    QuadAllpass down;
    Pair stages[4];
    /// Whether the last run of samples had tiny steps, which only picks how the next run is taken.
    bool dropping = false;
};

double LadderSaturate(double g, double v) noexcept { return SaturateLanes(g, v); }

NonlinearLadder::NonlinearLadder(float sampleRate)
    : k_(std::numbers::pi / sampleRate / kOversampling)
    , upsampler_(std::make_unique<AllpassUpsampler3>())
    , downsampler_(std::make_unique<AllpassDownsampler3>())
    , pairState_(std::make_unique<PairState>())
{
}

NonlinearLadder::~NonlinearLadder() { releasePair(); }

void NonlinearLadder::releasePair() noexcept
{
    if (!partner_)
        return;
    NonlinearLadder& left = holdsPair_ ? *this : *partner_;
    NonlinearLadder& right = holdsPair_ ? *partner_ : *this;
    const PairState& held = *left.pairState_;
    StoreQuad(held.up, left.upsampler_->State(), right.upsampler_->State());
    StoreQuad(held.down, left.downsampler_->State(), right.downsampler_->State());
    for (size_t i = 0; i < 4; ++i) {
        _mm_storel_pd(&left.stages_[i], held.stages[i].v);
        _mm_storeh_pd(&right.stages_[i], held.stages[i].v);
    }
    left.partner_ = right.partner_ = nullptr;
    left.holdsPair_ = right.holdsPair_ = false;
}

void NonlinearLadder::Reset() noexcept
{
    releasePair();
    stages_.fill(0.0);
    upsampler_->Reset();
    downsampler_->Reset();
}

float NonlinearLadder::Step(Mode mode, float x, double cutoffHz, double resonance) noexcept
{
    releasePair();
    const LadderState<double> state{upsampler_->State(), downsampler_->State(), stages_.data()};
    switch (mode) {
    case Mode::HighPass:
        return static_cast<float>(LadderStep<double, Mode::HighPass>(state, x, cutoffHz, resonance, k_));
    case Mode::BandPass:
        return static_cast<float>(LadderStep<double, Mode::BandPass>(state, x, cutoffHz, resonance, k_));
    default:
        return static_cast<float>(LadderStep<double, Mode::LowPass>(state, x, cutoffHz, resonance, k_));
    }
}

void NonlinearLadder::Process(uint32_t count, const float* input, float* output, const float* cutoffHz,
    const float* resonance, Mode mode) noexcept
{
    releasePair();
    const LadderState<double> state{upsampler_->State(), downsampler_->State(), stages_.data()};
    switch (mode) {
    case Mode::HighPass:
        RunOne<Mode::HighPass>(state, count, input, output, cutoffHz, resonance, k_);
        break;
    case Mode::BandPass:
        RunOne<Mode::BandPass>(state, count, input, output, cutoffHz, resonance, k_);
        break;
    default:
        RunOne<Mode::LowPass>(state, count, input, output, cutoffHz, resonance, k_);
        break;
    }
}

void NonlinearLadder::ProcessPair(NonlinearLadder& left, NonlinearLadder& right, uint32_t count, const float* leftIn,
    const float* rightIn, float* leftOut, float* rightOut, const float* cutoffHz, const float* resonance,
    Mode mode) noexcept
{
    if (left.k_ != right.k_) {
        left.Process(count, leftIn, leftOut, cutoffHz, resonance, mode);
        right.Process(count, rightIn, rightOut, cutoffHz, resonance, mode);
        return;
    }
    if (kHasAvx) {
        processPairAvx(left, right, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, mode);
        return;
    }
    left.releasePair();
    right.releasePair();
    // The two ladders' states are interleaved for the block and handed back after it.
    constexpr size_t kSize = allpass3_detail::kStateSize;
    Pair up[kSize];
    Pair down[kSize];
    Pair stages[4];
    const double* leftUp = left.upsampler_->State();
    const double* rightUp = right.upsampler_->State();
    const double* leftDown = left.downsampler_->State();
    const double* rightDown = right.downsampler_->State();
    for (size_t i = 0; i < kSize; ++i) {
        up[i] = {_mm_set_pd(rightUp[i], leftUp[i])};
        down[i] = {_mm_set_pd(rightDown[i], leftDown[i])};
    }
    for (size_t i = 0; i < 4; ++i)
        stages[i] = {_mm_set_pd(right.stages_[i], left.stages_[i])};

    const LadderState<Pair> state{up, down, stages};
    switch (mode) {
    case Mode::HighPass:
        RunPair<Mode::HighPass>(state, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, left.k_);
        break;
    case Mode::BandPass:
        RunPair<Mode::BandPass>(state, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, left.k_);
        break;
    default:
        RunPair<Mode::LowPass>(state, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, left.k_);
        break;
    }

    double* leftUpOut = left.upsampler_->State();
    double* rightUpOut = right.upsampler_->State();
    double* leftDownOut = left.downsampler_->State();
    double* rightDownOut = right.downsampler_->State();
    for (size_t i = 0; i < kSize; ++i) {
        _mm_storel_pd(&leftUpOut[i], up[i].v);
        _mm_storeh_pd(&rightUpOut[i], up[i].v);
        _mm_storel_pd(&leftDownOut[i], down[i].v);
        _mm_storeh_pd(&rightDownOut[i], down[i].v);
    }
    for (size_t i = 0; i < 4; ++i) {
        _mm_storel_pd(&left.stages_[i], stages[i].v);
        _mm_storeh_pd(&right.stages_[i], stages[i].v);
    }
}

} // namespace DSP::Filter

namespace DSP::Filter {

void NonlinearLadder::processPairAvx(NonlinearLadder& left, NonlinearLadder& right, uint32_t count, const float* leftIn,
    const float* rightIn, float* leftOut, float* rightOut, const float* cutoffHz, const float* resonance,
    Mode mode) noexcept
{
    // Loading the two ladders' states side by side and storing them back cost more than the ladders
    // at a few dozen frames a block, so they stay side by side until something else needs them.
    PairState& held = *left.pairState_;
    if (left.partner_ != &right || !left.holdsPair_) {
        left.releasePair();
        right.releasePair();
        LoadQuad(held.up, left.upsampler_->State(), right.upsampler_->State());
        LoadQuad(held.down, left.downsampler_->State(), right.downsampler_->State());
        for (size_t i = 0; i < 4; ++i)
            held.stages[i] = {_mm_set_pd(right.stages_[i], left.stages_[i])};
        left.partner_ = &right;
        right.partner_ = &left;
        left.holdsPair_ = true;
    }
    const LadderState<Pair, QuadAllpass> state{&held.up, &held.down, held.stages};
    switch (mode) {
    case Mode::HighPass:
        RunPairAvx<Mode::HighPass>(
            state, held.dropping, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, left.k_);
        break;
    case Mode::BandPass:
        RunPairAvx<Mode::BandPass>(
            state, held.dropping, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, left.k_);
        break;
    default:
        RunPairAvx<Mode::LowPass>(
            state, held.dropping, count, leftIn, rightIn, leftOut, rightOut, cutoffHz, resonance, left.k_);
        break;
    }
}

} // namespace DSP::Filter
