/*
 * Filters one sample at a time through two trapezoidal state-variable stages in series, taking the
 * high-pass output of the first and the low-pass output of the second. The cutoff gives both stage
 * frequencies, which pick qualities from the tables, and the resonance blends those in. Only the
 * integrator states carry over between calls, so samples must arrive in order.
 */
#include "dsp/effects/ComboFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DSP::Filter {

namespace {
constexpr double kButterworthQ = 0.70710677;
/// Keeps the tangent approximation within its valid range at low sample rates.
constexpr double kStageLimitOfRate = 0.49;

struct QualityPoint {
    double hz;
    double q;
};
constexpr std::array<QualityPoint, 12> kLowPassTable = {{{15, 0.1}, {30, 1.0}, {60, 3.0}, {200, 6.0}, {300, 8.0},
    {600, 10.0}, {1000, 7.0}, {3000, 2.0}, {5000, 1.5}, {8000, 0.5}, {15000, 0.1}, {20000, 0.1}}};
constexpr std::array<QualityPoint, 12> kHighPassTable = {{{15, 0.1}, {30, 1.0}, {60, 4.0}, {200, 8.0}, {300, 10.0},
    {600, 11.0}, {1000, 9.0}, {3000, 2.0}, {5000, 1.5}, {8000, 0.5}, {15000, 0.1}, {20000, 0.1}}};

// Interpolates linearly between neighbouring points, which must be sorted by hz: 130 Hz in the
// low-pass table lies halfway from 60 to 200 and gives 3 + 3 * 70 / 140 = 4.5.
double LookUp(const std::array<QualityPoint, 12>& table, double hz)
{
    const double f = std::clamp(hz, ComboFilter::kLowestHz, ComboFilter::kHighestHz);
    auto at = std::lower_bound(table.begin(), table.end(), f, [](const QualityPoint& p, double v) { return p.hz < v; });
    if (at == table.begin())
        return 0.1;
    if (at == table.end())
        return table.back().q;
    const QualityPoint& before = *(at - 1);
    if (at->hz == before.hz)
        return before.q;
    return before.q + (at->q - before.q) * (f - before.hz) / (at->hz - before.hz);
}

/// tan(w) for 0 <= w < pi / 2, as a rational function.
inline double FastTan(double w)
{
    // Numerator and denominator are both negative in range; the denominator nears zero towards pi
    // / 2, hence the limit on stage frequencies.
    const double w2 = w * w;
    const double w3 = w2 * w;
    return (0.06984410699721913 * w3 + 0.26028726871465285 * w2 - 1.570761257796212 * w)
        / (-0.07463401635898298 * w3 + 0.5874359341671258 * w2 + 0.26140984646484844 * w - 1.5707963267948966);
}
} // namespace

ComboFilter::ComboFilter(float sampleRate)
    : highPiOverRate_(M_PI / sampleRate)
    , lowPiOverRate_(M_PI / sampleRate)
    , stageLimitHz_(kStageLimitOfRate * sampleRate)
{
    highState_.Resize(1);
    lowState_.Resize(1);
}

double ComboFilter::HighPassHz(double cutoffHz) const noexcept
{
    // The square law meets both ends: 600 Hz gives 20, 1200 gives 80 and 18000 gives 18000.
    const double ratio = cutoffHz / kCentreHz;
    const double hz = cutoffHz > kCentreHz ? kLowestHz * ratio * ratio : kLowestHz;
    return std::min(hz, stageLimitHz_);
}

double ComboFilter::LowPassHz(double cutoffHz) const noexcept
{
    // Mirrors the high-pass: 300 Hz gives 4500 and 20 Hz gives 20.
    const double ratio = cutoffHz / kCentreHz;
    const double hz = cutoffHz < kCentreHz ? kHighestHz * ratio * ratio : kHighestHz;
    return std::min(hz, stageLimitHz_);
}

double ComboFilter::HighPassQuality(double hz) noexcept { return LookUp(kHighPassTable, hz); }
double ComboFilter::LowPassQuality(double hz) noexcept { return LookUp(kLowPassTable, hz); }

float ComboFilter::Process(float x, float cutoffHz, float resonance) noexcept
{
    const double f1 = HighPassHz(cutoffHz);
    const double f2 = LowPassHz(cutoffHz);
    // With resonance in 0 to 1 the quality stays at or above the table's lowest value, 0.1, so the
    // reciprocals below are finite.
    const double q1 = (HighPassQuality(f1) - kButterworthQ) * resonance + kButterworthQ;
    const double q2 = (LowPassQuality(f2) - kButterworthQ) * resonance + kButterworthQ;

    double& s1 = highState_.first[0];
    double& s2 = highState_.second[0];
    const double g1 = FastTan(f1 * highPiOverRate_);
    const double r1 = 1.0 / q1;
    // Solves hp = x - r1 * bp - lp for hp, with bp = g1 * hp + s1 and lp = g1 * bp + s2, so the
    // feedback has no added delay.
    const double hp = (x - (g1 + r1) * s1 - s2) / (1.0 + g1 * g1 + r1 * g1);
    // Needs the old s1, so it comes before the update.
    const double bp = g1 * hp + s1;
    s1 = 2.0 * g1 * hp + s1;
    s2 = 2.0 * g1 * bp + s2;
    const float high = static_cast<float>(hp);

    double& s3 = lowState_.first[0];
    double& s4 = lowState_.second[0];
    const double g2 = FastTan(f2 * lowPiOverRate_);
    const double r2 = 1.0 / q2;
    const double hp2 = (high - (g2 + r2) * s3 - s4) / (1.0 + g2 * g2 + r2 * g2);
    const double bp2 = g2 * hp2 + s3;
    s3 = 2.0 * g2 * hp2 + s3;
    // Read before s4 advances, for the same reason.
    const double lp = g2 * bp2 + s4;
    s4 = 2.0 * g2 * bp2 + s4;
    return static_cast<float>(lp);
}

void ComboFilter::Reset() noexcept
{
    highState_.Zero();
    lowState_.Zero();
}

} // namespace DSP::Filter
