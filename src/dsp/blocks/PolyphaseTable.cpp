#include "dsp/blocks/PolyphaseTable.h"

#include "dsp/blocks/KaiserWindow.h"

#include <cmath>
#include <numbers>

namespace DSP {

namespace {

/// Quotient and remainder of a by b (b > 0) with the remainder in [0, b): a branch that would start
/// before the prototype starts one period later with an offset one smaller, which reads the same taps.
void divideFloor(int64_t a, int64_t b, int64_t& quotient, int64_t& remainder)
{
    quotient = a / b;
    remainder = a % b;
    if (remainder < 0) {
        remainder += b;
        quotient -= 1;
    }
}

} // namespace

PolyphaseTable PolyphaseTable::Decompose(
    uint32_t phases, const float* taps, uint32_t count, std::optional<uint32_t> centre)
{
    PolyphaseTable table;
    if (phases == 0)
        return table;
    const int64_t c = centre.value_or(count / 2);
    const int64_t p = phases;
    table.phases_ = phases;
    table.branches_.resize(phases + 1);
    for (int64_t phi = 0; phi <= p; ++phi) {
        int64_t q = 0;
        int64_t r = 0;
        divideFloor(c - phi, p, q, r);
        auto& branch = table.branches_[static_cast<size_t>(phi)];
        branch.offset = static_cast<int32_t>(q);
        const int64_t length = count > r ? (static_cast<int64_t>(count) - r + p - 1) / p : 0;
        branch.taps.resize(static_cast<size_t>(length));
        for (int64_t j = 0; j < length; ++j)
            branch.taps[static_cast<size_t>(j)] = taps[r + j * p];
    }
    table.reachBefore_ = static_cast<int32_t>(c / p);
    table.reachAfter_ = ReachAfter(phases, count, centre);
    return table;
}

int32_t PolyphaseTable::ReachAfter(uint32_t phases, uint32_t count, std::optional<uint32_t> centre)
{
    if (phases == 0)
        return 0;
    const int64_t c = centre.value_or(count / 2);
    const int64_t p = phases;
    return static_cast<int32_t>((p + count - (c % p) - 1) / p - c / p + 1);
}

namespace polyphase_detail {

void FillSincByRecurrence(float* taps, uint32_t length, double step)
{
    if (length == 0)
        return;
    const uint32_t half = length / 2;
    const double start = -static_cast<double>(half) * step;
    // s(x + c) = 2 cos(c) s(x) - s(x - c), carried as a running difference: with c near 0, rounding
    // 2 cos(c) alone would detune the sine enough to cost 1e-5 at the centre after 131072 steps, while
    // 2 cos(c) - 2 = -4 sin^2(c / 2) keeps its precision.
    const double curvature = -4.0 * std::sin(0.5 * step) * std::sin(0.5 * step);
    double current = std::sin(start - step);
    double difference = current - std::sin(start - 2.0 * step);
    for (uint32_t i = 0; i < half; ++i) {
        difference += curvature * current;
        current += difference;
        const double x = start + static_cast<double>(i) * step;
        const float value = static_cast<float>(current / x);
        taps[i] = value;
        taps[length - 1 - i] = value;
    }
    taps[half] = 1.0f;
}

void WindowAndNormalise(float* taps, uint32_t length, uint32_t phases, double beta)
{
    if (length >= 2)
        KaiserWindow(taps, length, KaiserNormalisation::UnitMean, beta);
    double sum = 0.0;
    for (uint32_t i = 0; i < length; ++i)
        sum += taps[i];
    if (sum == 0.0)
        return;
    const double scale = static_cast<double>(phases) / sum;
    for (uint32_t i = 0; i < length; ++i)
        taps[i] = static_cast<float>(taps[i] * scale);
}

} // namespace polyphase_detail

PolyphaseTable DesignPolyphaseSinc(const PolyphaseSincSpec& spec)
{
    const uint32_t length = spec.lengthGiven ? spec.length : 16 * spec.phases + 1;
    std::vector<float> taps(length, 0.0f);
    if (spec.phases == 0 || length == 0)
        return {};
    const double step = static_cast<double>(spec.cutoff) * std::numbers::pi / spec.phases;
    polyphase_detail::FillSincByRecurrence(taps.data(), length, step);
    polyphase_detail::WindowAndNormalise(taps.data(), length, spec.phases, spec.kaiserBeta);
    return PolyphaseTable::Decompose(spec.phases, taps.data(), length);
}

} // namespace DSP
