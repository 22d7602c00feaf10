#include "dsp/blocks/IIRCascade.h"
#include "dsp/blocks/IIRCascadeSteps.h"

#include "base/TargetClones.h"

#include <algorithm>

#include <emmintrin.h>

namespace IPP {
namespace {

template <typename T> uint32_t sectionCount(const IIRState<T>& s) noexcept { return s.sections == 0 ? 1 : s.sections; }

template <typename T>
void initState(IIRState<T>** out, const T* taps, uint32_t order, uint32_t sections, const T* initialDelay, double a0)
{
    auto state = new IIRState<T>;
    state->order = order;
    state->sections = sections;
    const size_t tapCount = size_t{sections} * (2 * order + 2);
    state->taps.resize(tapCount);
    // The factor is taken in double whatever the precision, so both sets normalise alike.
    const double factor = 1.0 / a0;
    for (size_t i = 0; i < tapCount; ++i)
        state->taps[i] = static_cast<T>(static_cast<double>(taps[i]) * factor);
    state->delay.assign(size_t{sections} * order, T(0));
    if (initialDelay)
        std::copy(initialDelay, initialDelay + state->delay.size(), state->delay.begin());
    *out = state;
}

// One transposed direct form II section of any order. b points at b0, a at a0, d at d0.
template <typename T> inline T sectionStep(const T* b, const T* a, T* d, uint32_t order, T x) noexcept
{
    const T y = b[0] * x + d[0];
    for (uint32_t k = 1; k < order; ++k)
        d[k - 1] = b[k] * x + d[k] - a[k] * y;
    d[order - 1] = b[order] * x - a[order] * y;
    return y;
}

template <typename T> T generalStep(IIRState<T>& s, T x) noexcept
{
    const uint32_t order = s.order;
    const uint32_t stride = 2 * order + 2;
    for (uint32_t section = 0; section < sectionCount(s); ++section) {
        const T* b = s.taps.data() + size_t{section} * stride;
        x = sectionStep(b, b + order + 1, s.delay.data() + size_t{section} * order, order, x);
    }
    return x;
}

// The common shapes keep coefficients and delays in registers for the whole block and store the
// delays once at the end; each computes exactly the general recurrence. The samples may be of another
// type than the state: they are converted as they are read and written.
template <typename T, typename In, typename Out>
void biquadBlock(uint32_t n, const In* src, Out* dst, IIRState<T>& s) noexcept
{
    const T* t = s.taps.data();
    const T b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[4], a2 = t[5];
    T d0 = s.delay[0], d1 = s.delay[1];
    for (uint32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(src[i]);
        const T y = b0 * x + d0;
        d0 = b1 * x + d1 - a1 * y;
        d1 = b2 * x - a2 * y;
        dst[i] = static_cast<Out>(y);
    }
    s.delay[0] = d0;
    s.delay[1] = d1;
}

template <typename T, typename In, typename Out>
void twoBiquadBlock(uint32_t n, const In* src, Out* dst, IIRState<T>& s) noexcept
{
    const T* t = s.taps.data();
    const T b0 = t[0], b1 = t[1], b2 = t[2], a1 = t[4], a2 = t[5];
    const T c0 = t[6], c1 = t[7], c2 = t[8], e1 = t[10], e2 = t[11];
    T d0 = s.delay[0], d1 = s.delay[1], f0 = s.delay[2], f1 = s.delay[3];
    for (uint32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(src[i]);
        const T y = b0 * x + d0;
        d0 = b1 * x + d1 - a1 * y;
        d1 = b2 * x - a2 * y;
        const T z = c0 * y + f0;
        f0 = c1 * y + f1 - e1 * z;
        f1 = c2 * y - e2 * z;
        dst[i] = static_cast<Out>(z);
    }
    s.delay[0] = d0;
    s.delay[1] = d1;
    s.delay[2] = f0;
    s.delay[3] = f1;
}

void twoBiquadBlock(uint32_t n, const float* src, float* dst, IIRState<double>& s) noexcept
{
    if (n < 2) {
        twoBiquadBlock<double, float, float>(n, src, dst, s);
        return;
    }
    SkewedBiquads pair(s, src[0]);
    // Sample i is read before sample i - 1 is written, so the block may be filtered in place.
    for (uint32_t i = 1; i < n; ++i)
        dst[i - 1] = pair.step(src[i]);
    dst[n - 1] = pair.finish(s);
}

template <typename T, typename In, typename Out>
void firstOrderBlock(uint32_t n, const In* src, Out* dst, IIRState<T>& s) noexcept
{
    const T* t = s.taps.data();
    const T b0 = t[0], b1 = t[1], a1 = t[3];
    T d0 = s.delay[0];
    for (uint32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(src[i]);
        const T y = b0 * x + d0;
        d0 = b1 * x - a1 * y;
        dst[i] = static_cast<Out>(y);
    }
    s.delay[0] = d0;
}

template <typename T, typename In, typename Out>
void filterBlock(uint32_t n, const In* src, Out* dst, IIRState<T>& s) noexcept
{
    const uint32_t sections = sectionCount(s);
    if (s.order == 2 && sections == 1)
        biquadBlock(n, src, dst, s);
    else if (s.order == 2 && sections == 2)
        twoBiquadBlock(n, src, dst, s);
    else if (s.order == 1 && sections == 1)
        firstOrderBlock(n, src, dst, s);
    else
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = static_cast<Out>(generalStep(s, static_cast<T>(src[i])));
}

template <typename T> void setTaps(IIRState<T>* state, const T* taps) noexcept
{
    if (state && taps)
        std::copy(taps, taps + state->taps.size(), state->taps.begin());
}

template <typename T> void setDelay(IIRState<T>* state, const T* delay) noexcept
{
    if (!state)
        return;
    if (delay)
        std::copy(delay, delay + state->delay.size(), state->delay.begin());
    else
        std::fill(state->delay.begin(), state->delay.end(), T(0));
}

} // namespace

void IIRInitDouble(IIRState_Double** state, const double* taps, uint32_t order, const double* initialDelay)
{
    if (!state || !taps || order == 0)
        return;
    initState(state, taps, order, 1, initialDelay, taps[order + 1]);
}

void IIRInitFloat(IIRState_Float** state, const float* taps, uint32_t order, const float* initialDelay)
{
    if (!state || !taps || order == 0)
        return;
    initState(state, taps, order, 1, initialDelay, static_cast<double>(taps[order + 1]));
}

void IIRInitBiquadDouble(IIRState_Double** state, const double* taps, uint32_t sections, const double* initialDelay)
{
    if (!state || !taps || sections == 0)
        return;
    initState(state, taps, 2, sections, initialDelay, taps[3]);
}

void IIRInitBiquadFloat(IIRState_Float** state, const float* taps, uint32_t sections, const float* initialDelay)
{
    if (!state || !taps || sections == 0)
        return;
    initState(state, taps, 2, sections, initialDelay, static_cast<double>(taps[3]));
}

void IIRSetTapsDouble(IIRState_Double* state, const double* taps) noexcept { setTaps(state, taps); }
void IIRSetTapsFloat(IIRState_Float* state, const float* taps) noexcept { setTaps(state, taps); }
void IIRSetDelayLineDouble(IIRState_Double* state, const double* delay) noexcept { setDelay(state, delay); }
void IIRSetDelayLineFloat(IIRState_Float* state, const float* delay) noexcept { setDelay(state, delay); }

namespace {

// One sample through the same shape-specific recurrences as a block.
template <typename T> T oneStep(IIRState<T>& s, T x) noexcept
{
    T y;
    const uint32_t sections = sectionCount(s);
    if (s.order == 2 && sections == 1)
        biquadBlock<T>(1, &x, &y, s);
    else if (s.order == 2 && sections == 2)
        twoBiquadBlock<T>(1, &x, &y, s);
    else if (s.order == 1 && sections == 1)
        firstOrderBlock<T>(1, &x, &y, s);
    else
        y = generalStep(s, x);
    return y;
}

} // namespace

double IIROneDouble(IIRState_Double* state, double x) noexcept { return oneStep(*state, x); }

void IIRInPlaceDouble(uint32_t n, double* x, IIRState_Double* state) noexcept { filterBlock(n, x, x, *state); }
void IIRInPlaceFloat(uint32_t n, float* x, IIRState_Float* state) noexcept { filterBlock(n, x, x, *state); }
void IIRFloat(uint32_t n, const float* src, float* dst, IIRState_Float* state) noexcept
{
    filterBlock(n, src, dst, *state);
}
// The cascades run sample by sample (two sections side by side, skewed by a sample); the three-operand
// form spares the copies of coefficients that the two-operand one makes at every step.
TESSALY_AVX2_CLONES void IIRFloatThroughDouble(
    uint32_t n, const float* src, float* dst, IIRState_Double* state) noexcept
{
    filterBlock(n, src, dst, *state);
}
float IIRStepFloat(IIRState_Float* state, float x) noexcept { return oneStep(*state, x); }

// The two filters of a chain in one loop: each waits only on its own last step, and side by side those
// waits overlap, where one after the other each block waited on the first and then on the second.
TESSALY_AVX2_CLONES void IIRTwoBiquadsThenBiquadFloatThroughDouble(uint32_t n, const float* src, const float* offsets,
    float* dst, IIRState_Double* first, float* chain, uint32_t ahead, uint32_t fed, IIRState_Double* second) noexcept
{
    NothingBeside nothing;
    TwoBiquadsThenBiquad(n, src, offsets, dst, first, chain, ahead, fed, second, nothing);
}

void IIRFreeDouble(IIRState_Double* state) noexcept { delete state; }
void IIRFreeFloat(IIRState_Float* state) noexcept { delete state; }

} // namespace IPP
