#include "dsp/blocks/MultirateFIR.h"

#include "dsp/blocks/Vector.h"

#include <algorithm>

namespace IPP {
namespace {

// Floor division for the start position, which may be negative.
int floorDiv(int a, int b) noexcept
{
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void restart(MRFState_Float& s, int upPhase, int downPhase) noexcept
{
    const int offset = downPhase - upPhase;
    s.position = floorDiv(offset, s.up);
    s.phase = offset - s.position * s.up;
    std::fill(s.delay.begin(), s.delay.end(), 0.0f);
}

// y = sum over j of row[L-1-j] * x[n-j], where x[k] for k < 0 comes from the history.
float output(const MRFState_Float& s, const float* row, const float* src, int n) noexcept
{
    const int L = s.tapsPerPhase;
    if (n >= L - 1)
        return DotProduct(static_cast<uint32_t>(L), row, src + n - L + 1);
    const int fromInput = std::max(n + 1, 0);
    float history = 0.0f;
    for (int j = fromInput; j < L; ++j)
        history += row[L - 1 - j] * s.delay[static_cast<size_t>(j - n - 1)];
    return history + DotProduct(static_cast<uint32_t>(fromInput), row + L - fromInput, src);
}

// Outputs of `steps` consecutive inputs for every phase, D = 1: out[U·m + p] takes phase p over the window
// that starts at window[m]. Four phases over a table row that is a whole number of four-tap groups share one
// pass over the interleaved table, four sums side by side.
void upsampleRun(const MRFState_Float& s, const float* window, float* out, int steps) noexcept
{
    const int U = s.up;
    const int L = s.tapsPerPhase;
    if (U == 4 && L % 4 == 0) {
        const float* table = s.table.data();
        for (int m = 0; m < steps; ++m) {
            const float* x = window + m;
            float sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f, sum3 = 0.0f;
            for (int k = 0; k < L; ++k) {
                const float* taps = table + 4 * k;
                sum0 += taps[0] * x[k];
                sum1 += taps[1] * x[k];
                sum2 += taps[2] * x[k];
                sum3 += taps[3] * x[k];
            }
            float* y = out + 4 * m;
            y[0] = sum0;
            y[1] = sum1;
            y[2] = sum2;
            y[3] = sum3;
        }
        return;
    }
    for (int p = 0; p < U; ++p) {
        const float* row = s.phases.data() + static_cast<size_t>(p) * L;
        for (int m = 0; m < steps; ++m)
            out[U * m + p] = DotProduct(static_cast<uint32_t>(L), row, window + m);
    }
}

} // namespace

void MRFInit(
    MRFState_Float** state, int up, int down, const float* taps, int tapCount, const float*, int upPhase, int downPhase)
{
    auto s = new MRFState_Float;
    s->up = up;
    s->down = down;
    const int L = (tapCount + up - 1) / up;
    s->tapsPerPhase = L;
    s->phases.assign(static_cast<size_t>(up) * L, 0.0f);
    s->table.assign(static_cast<size_t>(up) * L, 0.0f);
    for (int p = 0; p < up; ++p)
        for (int k = 0; k < L; ++k) {
            const int index = p + up * (L - 1 - k);
            const float h = index < tapCount ? taps[index] : 0.0f;
            s->phases[static_cast<size_t>(p) * L + k] = h;
            s->table[static_cast<size_t>(p) + static_cast<size_t>(up) * k] = h;
        }
    s->delay.assign(static_cast<size_t>(L), 0.0f);
    restart(*s, upPhase, downPhase);
    *state = s;
}

void MRFReset(MRFState_Float** state, int up, int down, const float* taps, int tapCount, int upPhase, int downPhase)
{
    if (!*state) {
        MRFInit(state, up, down, taps, tapCount, nullptr, upPhase, downPhase);
        return;
    }
    restart(**state, upPhase, downPhase);
}

int MRFGetBufferSize(int, int, int) noexcept { return 1; }

void MRFProcess(const float* src, float* dst, int iterations, MRFState_Float* state)
{
    MRFState_Float& s = *state;
    const int outputs = s.up * iterations;
    const int consumed = s.down * iterations;
    float* out = dst;
    if (src == dst) {
        if (s.scratch.size() < static_cast<size_t>(outputs))
            s.scratch.resize(static_cast<size_t>(outputs));
        out = s.scratch.data();
    }
    const int L = s.tapsPerPhase;
    int p = s.phase;
    int n = s.position;
    for (int i = 0; i < outputs;) {
        if (s.down == 1 && p == 0 && n >= L - 1 && outputs - i >= s.up) {
            // Without decimation the rest of the call is whole groups of U outputs, one per phase, over the
            // same input window; taking them phase by phase keeps one row of taps hot for the whole run.
            const int steps = (outputs - i) / s.up;
            upsampleRun(s, src + n - L + 1, out + i, steps);
            i += steps * s.up;
            n += steps;
            continue;
        }
        out[i] = output(s, s.phases.data() + static_cast<size_t>(p) * L, src, n);
        p += s.down;
        while (p >= s.up) {
            p -= s.up;
            ++n;
        }
        ++i;
    }
    if (consumed < L)
        for (int k = L - consumed - 1; k >= 0; --k)
            s.delay[static_cast<size_t>(k + consumed)] = s.delay[static_cast<size_t>(k)];
    for (int k = 0; k < std::min(L, consumed); ++k)
        s.delay[static_cast<size_t>(k)] = src[consumed - 1 - k];
    s.phase = p;
    s.position = n - consumed;
    if (out != dst)
        Copy32(static_cast<uint32_t>(outputs), out, dst);
}

void MRFFree(MRFState_Float* state) noexcept { delete state; }

} // namespace IPP
