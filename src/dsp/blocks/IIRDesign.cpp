/*
 * Designs second-order digital filter sections by fitting them to the magnitude of an analog
 * prototype. The filter-shape methods sample the prototype into target_ on a warped frequency
 * grid, so that the fit can run at a design rate suited to the corner frequency, and then call
 * Design. That derives a minimum phase for the magnitudes, solves a least-squares problem for the
 * coefficients, moves them to the real sample rate and reflects poles and zeros into the unit
 * circle. The grid arrays and solver matrices are members that the next design overwrites, so one
 * object can run one design at a time.
 */
#include "dsp/blocks/IIRDesign.h"

#include "dsp/blocks/Vector.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>

namespace DSP {
namespace {

constexpr unsigned kFftSize = 256;
constexpr float kTwoPiFloat = 6.2831854820251465f;
// The value of kTwoPiFloat held in a double; it exceeds 2 pi in the seventh decimal, so it is not
// interchangeable with 2.0 * kPi.
constexpr double kTwoPiOfFloat = 6.2831854820251465;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPoleRadiusLimit = 0.999999;
// Below this relative spread the target is taken as a plain gain.
constexpr float kFlatSpread = 9.999999717180685e-10f;
// Floor of the log magnitude, so zeros of the target stay finite.
constexpr float kLogFloor = -50.0f;

bool allFinite(const double* x, unsigned n) noexcept
{
    for (unsigned i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

BiquadCoefficients gainOnly(double gain) noexcept { return {gain, 0.0, 0.0, 1.0, 0.0, 0.0}; }

// Digital coefficients of an analog polynomial p0 + p1 s + p2 s^2 under s = k (1 - z^-1)/(1 + z^-1).
void bilinear(double p0, double p1, double p2, double k, double out[3]) noexcept
{
    // The polynomial is multiplied by (1 + z^-1)^2 to clear the fractions. That factor cancels in
    // a ratio, so numerator and denominator must both pass through here with the same k.
    const double k2 = k * k;
    out[0] = p2 * k2 + p1 * k + p0;
    out[1] = 2.0 * p0 - 2.0 * p2 * k2;
    out[2] = p2 * k2 - p1 * k + p0;
}

double analogMagnitude(const AnalogBiquad& h, double omega) noexcept
{
    const std::complex<double> s(0.0, omega);
    const std::complex<double> num = h.n0 + s * (h.n1 + s * h.n2);
    const std::complex<double> den = h.d0 + s * (h.d1 + s * h.d2);
    return std::abs(num / den);
}

} // namespace

// Workspace of the fit, kept between designs. The first-order matrix serves the fallback that
// leaves out a2 and b2.
struct IIRDesign::Solver {
    // Column 0 is the right-hand side, columns 1..5 belong to a1, a2, b0, b1, b2.
    Eigen::Matrix<double, kGridPoints, 6> design;
    Eigen::Matrix<double, 5, 1> solution;
    Eigen::LDLT<Eigen::Matrix<double, 5, 5>> secondOrder;
    Eigen::LDLT<Eigen::Matrix<double, 3, 3>> firstOrder;
};

IIRDesign::IIRDesign(float sampleRate)
    : sampleRate_(sampleRate)
    , sampleRateDouble_(sampleRate)
    , solver_(std::make_unique<Solver>())
{
    fft_.Resize(kFftSize);
    solver_->design.setZero();
    solver_->solution.setZero();
}

// Defaulted here, after Solver is defined, because destroying the owned Solver needs the complete
// type.
IIRDesign::~IIRDesign() = default;

// Frequency in rad/s at which the prototype is sampled for grid point k. Point k is the angle 2 pi
// k / 256 at the design rate; the tangent takes it to the analog axis and the arctangent back to
// an angle at the real rate. This is the same path Design later takes with the coefficients, so
// the fit lands where it was sampled. With equal rates it reduces to 2 pi k fs / 256.
double IIRDesign::gridFrequency(unsigned k, double designRate) const noexcept
{
    const double fs = sampleRateDouble_;
    return 2.0 * fs * std::atan((designRate / fs) * std::tan(k * kPi / kFftSize));
}

// Expects target_ to be filled through gridFrequency with this same designRate; another rate would
// shift the result in frequency. The output has a0 = 1.
void IIRDesign::Design(BiquadCoefficients& out, float designRate)
{
    const float mean = IPP::Mean(kGridPoints, target_.data());
    const float spread = IPP::StdDev(kGridPoints, target_.data());
    if (spread / std::fabs(mean) < kFlatSpread) {
        out = gainOnly(mean);
        return;
    }
    // A NaN mean makes the comparison above false and is caught here, before it can reach the
    // logarithm and the solver.
    if (!std::isfinite(mean)) {
        out = BiquadCoefficients::PassThrough();
        return;
    }

    // Minimum phase of the target through the real cepstrum.
    IPP::Ln(kGridPoints, target_.data(), logMagnitude_.data());
    IPP::ThresholdLTInPlace(kGridPoints, logMagnitude_.data(), kLogFloor);
    IPP::RealToComplex(kGridPoints, logMagnitude_.data(), nullptr, spectrum_.data());
    // The cepstrum shares the spectrum's buffer, so the log spectrum is gone after the inverse
    // transform and the forward one overwrites the cepstrum in turn.
    float* cepstrum = spectrum_.data();
    fft_.Inverse(spectrum_.data(), cepstrum);
    // Folds the even cepstrum onto its causal half: entries 1 to 127 double, 129 to 255 become
    // zero, while 0 and 128 are their own mirror images and stay. The transform of the folded
    // sequence has the log magnitude as real part and the minimum phase, in radians, as imaginary
    // part.
    for (unsigned i = 1; i < kFftSize / 2; ++i)
        cepstrum[i] *= 2.0f;
    for (unsigned i = kFftSize / 2 + 1; i < kFftSize; ++i)
        cepstrum[i] = 0.0f;
    fft_.Forward(cepstrum, spectrum_.data());
    IPP::Imag(kGridPoints, spectrum_.data(), minimumPhase_.data());

    // Real part of B(e^jw) - H(e^jw) A(e^jw) = 0 at every grid point.
    auto& c = solver_->design;
    for (unsigned k = 0; k < kGridPoints; ++k) {
        // The design rate cancels, leaving w = 2 pi k / 256; k = 64 gives pi / 2.
        const float w = (static_cast<float>(k) * designRate / static_cast<float>(kFftSize)) * kTwoPiFloat / designRate;
        const float mag = target_[k];
        const float phase = minimumPhase_[k];
        // With H = mag e^(j phase), the leading 1 of A yields the known right-hand side, and the
        // a1 and a2 terms change sign as they join the b terms on the left.
        c(k, 0) = mag * std::cos(phase);
        c(k, 1) = -mag * std::cos(phase - w);
        c(k, 2) = -mag * std::cos(phase - 2.0f * w);
        c(k, 3) = 1.0;
        c(k, 4) = std::cos(w);
        c(k, 5) = std::cos(2.0f * w);
    }

    double x[5];
    {
        const auto a = c.rightCols<5>();
        // Normal equations: the many grid equations shrink to a symmetric 5 x 5 system whose
        // solution has the least squared error.
        solver_->secondOrder.compute(a.transpose() * a);
        solver_->solution = solver_->secondOrder.solve(a.transpose() * c.col(0));
        for (int i = 0; i < 5; ++i)
            x[i] = solver_->solution(i);
    }
    // If any unknown is not finite, fits a first-order section from the columns of a1, b0 and b1
    // and sets a2 and b2 to zero. Should that fail too, the mean of the target remains as a plain
    // gain.
    if (!allFinite(x, 5)) {
        Eigen::Matrix<double, kGridPoints, 3> a;
        a.col(0) = c.col(1);
        a.col(1) = c.col(3);
        a.col(2) = c.col(4);
        solver_->firstOrder.compute(a.transpose() * a);
        const Eigen::Vector3d y = solver_->firstOrder.solve(a.transpose() * c.col(0));
        x[0] = y(0);
        x[1] = 0.0;
        x[2] = y(1);
        x[3] = y(2);
        x[4] = 0.0;
    }
    if (!allFinite(x, 5)) {
        out = gainOnly(mean);
        return;
    }
    const double a1 = x[0], a2 = x[1], b0 = x[2], b1 = x[3], b2 = x[4];

    // From the design rate back to the analog domain, then on to the real rate.
    const double k = 2.0f * designRate;
    const double k2 = k * k;
    // Substitutes z^-1 = (k - s) / (k + s) and multiplies through by (k + s)^2, which cancels
    // between numerator and denominator. If both rates are equal, the step below undoes this one
    // up to rounding.
    const double num[3] = {k2 * (b0 + b1 + b2), 2.0 * k * (b0 - b2), b0 - b1 + b2};
    const double den[3] = {k2 * (1.0 + a1 + a2), 2.0 * k * (1.0 - a2), 1.0 - a1 + a2};
    const double kReal = 2.0f * sampleRate_;
    double b[3], a[3];
    bilinear(num[0], num[1], num[2], kReal, b);
    bilinear(den[0], den[1], den[2], kReal, a);
    out = {b[0] / a[0], b[1] / a[0], b[2] / a[0], 1.0, a[1] / a[0], a[2] / a[0]};

    // Needs a0 = 1, hence after the division by a[0]. Stabilising scales the b coefficients by a
    // common factor, which leaves the zeros where they were.
    StabilizePoles(out);
    MinimumPhaseZeros(out);
}

void IIRDesign::StabilizePoles(BiquadCoefficients& c) noexcept
{
    double gain = 1.0;
    const double disc = c.a1 * c.a1 - 4.0 * c.a2;
    if (disc < 0.0) {
        const std::complex<double> p = (std::sqrt(std::complex<double>(disc, 0.0)) - c.a1) / 2.0;
        double re = p.real();
        double r = std::abs(p);
        if (r > 1.0) {
            // Replacing a pole by its reciprocal conjugate keeps the shape of the magnitude on the
            // unit circle and changes its level by the radius, once per pole. A pair at radius 2
            // moves to 0.5 and the numerator is scaled by 1/4.
            gain = 1.0 / (r * r);
            re /= r * r;
            r = 1.0 / r;
        }
        // Has to follow the reflection: a radius of 1.0000001 reflects to about 0.9999999, still
        // beyond the limit.
        if (r > kPoleRadiusLimit) {
            const double k = kPoleRadiusLimit / r;
            re *= k;
            gain *= k;
            r = kPoleRadiusLimit;
        }
        c.a1 = -2.0 * re;
        c.a2 = r * r;
    } else {
        // Real poles are independent, so one may be reflected while the other stays. A double
        // pole, disc = 0, also comes here.
        const double root = std::sqrt(disc);
        double poles[2] = {(root - c.a1) / 2.0, (-c.a1 - root) / 2.0};
        for (double& p : poles) {
            if (std::fabs(p) > 1.0) {
                gain /= p;
                p = 1.0 / p;
            }
            if (p > kPoleRadiusLimit) {
                gain *= kPoleRadiusLimit / p;
                p = kPoleRadiusLimit;
            } else if (p < -kPoleRadiusLimit) {
                gain *= -kPoleRadiusLimit / p;
                p = -kPoleRadiusLimit;
            }
        }
        c.a1 = -(poles[0] + poles[1]);
        c.a2 = poles[0] * poles[1];
    }
    c.b0 *= gain;
    c.b1 *= gain;
    c.b2 *= gain;
}

// Reflects zeros outside the unit circle as StabilizePoles does poles, but without a radius limit:
// zeros on the circle are legitimate, as in a high-pass at 0 Hz.
void IIRDesign::MinimumPhaseZeros(BiquadCoefficients& c) noexcept
{
    // Without b0 the zeros are not those of a quadratic; nothing to reflect.
    if (c.b0 == 0.0)
        return;
    double gain = 1.0;
    const double disc = c.b1 * c.b1 - 4.0 * c.b0 * c.b2;
    if (disc < 0.0) {
        const std::complex<double> z = (std::sqrt(std::complex<double>(disc, 0.0)) - c.b1) / (2.0 * c.b0);
        double re = z.real();
        double r = std::abs(z);
        if (r > 1.0) {
            gain = 1.0 / (r * r);
            re /= r * r;
            r = 1.0 / r;
        }
        // Built from the unscaled b0; the gain is applied to all three coefficients at the end, so
        // b0 must not change before then. For a pair at radius 2 the gain is 1/4, and dividing by
        // it raises the numerator fourfold.
        c.b1 = -2.0 * c.b0 * re;
        c.b2 = c.b0 * r * r;
    } else {
        const double root = std::sqrt(disc);
        double zeros[2] = {(root - c.b1) / (2.0 * c.b0), (-c.b1 - root) / (2.0 * c.b0)};
        for (double& z : zeros) {
            if (std::fabs(z) > 1.0) {
                gain /= z;
                z = 1.0 / z;
            }
        }
        c.b1 = -c.b0 * (zeros[0] + zeros[1]);
        c.b2 = c.b0 * zeros[0] * zeros[1];
    }
    c.b0 /= gain;
    c.b1 /= gain;
    c.b2 /= gain;
}

// At 0 Hz z is 1, so the response is the sum of b over the sum of a, with a0 taken as 1. A
// numerator sum of zero cannot be scaled to unity and is left as it is.
void IIRDesign::normaliseDcGain(BiquadCoefficients& c) const noexcept
{
    const double numeratorSum = c.b0 + c.b1 + c.b2;
    if (numeratorSum == 0.0)
        return;
    const double scale = (1.0 + c.a1 + c.a2) / numeratorSum;
    c.b0 *= scale;
    c.b1 *= scale;
    c.b2 *= scale;
}

void IIRDesign::LowPass(BiquadCoefficients& out, double frequencyHz, double q)
{
    const double w0 = kTwoPiOfFloat * frequencyHz;
    // Rounded to float before the grid is computed, because Design takes a float and both must use
    // the same rate. At eight times the corner, a corner far below the sample rate falls near grid
    // point 30 of 128.
    const double rate = static_cast<float>(8.0 * frequencyHz);
    for (unsigned k = 0; k < kGridPoints; ++k) {
        const double omega = gridFrequency(k, rate);
        const double damping = omega / (q * w0);
        const double resonance = 1.0 - omega * omega / (w0 * w0);
        // At the corner the resonance term is 0 and the damping term 1 / q, so the magnitude there
        // is q.
        target_[k] = static_cast<float>(1.0 / std::sqrt(damping * damping + resonance * resonance));
    }
    Design(out, static_cast<float>(rate));
    normaliseDcGain(out);
}

void IIRDesign::HighPass(BiquadCoefficients& out, double frequencyHz, double q)
{
    if (frequencyHz <= 0.0) {
        out = BiquadCoefficients::PassThrough();
        return;
    }
    const double w0 = kTwoPiOfFloat * frequencyHz;
    const AnalogBiquad h{0.0, 0.0, 1.0, w0 * w0, w0 / q, 1.0};
    // The low design rate puts a corner far below the sample rate near grid point 119 of 128, so
    // most points describe the slope below it.
    const double rate = static_cast<float>(frequencyHz / 3.0);
    for (unsigned k = 0; k < kGridPoints; ++k)
        target_[k] = static_cast<float>(analogMagnitude(h, gridFrequency(k, rate)));
    Design(out, static_cast<float>(rate));
}

void IIRDesign::LowShelf(BiquadCoefficients& out, double frequencyHz, double gainDb, double slope)
{
    designShelf(out, frequencyHz, gainDb, slope, false);
}

void IIRDesign::HighShelf(BiquadCoefficients& out, double frequencyHz, double gainDb, double slope)
{
    designShelf(out, frequencyHz, gainDb, slope, true);
}

void IIRDesign::designShelf(BiquadCoefficients& out, double frequencyHz, double gainDb, double slope, bool high)
{
    const double s = std::clamp(slope, 0.0, 1.0);
    const double a = std::pow(10.0, gainDb / 20.0);
    // A slope of 1 gives sqrt(2) whatever the gain; gentler slopes raise it.
    const double invQ = std::sqrt((1.0 / s - 1.0) * (1.0 / a + a) + 2.0);
    const double w0 = kTwoPiOfFloat * frequencyHz;
    const double mid = std::sqrt(a) * w0 * invQ;
    // The two shapes mirror each other about w0: swapping s for w0^2 / s turns one into the other.
    // At 0 dB a is 1, numerator equals denominator, and Design returns a plain gain of 1.
    const AnalogBiquad h = high ? AnalogBiquad{a * w0 * w0, a * mid, a * a, a * w0 * w0, mid, 1.0}
                                : AnalogBiquad{a * a * w0 * w0, a * mid, a, w0 * w0, mid, a};
    const double rate = static_cast<float>(2.0 * frequencyHz);
    for (unsigned k = 0; k < kGridPoints; ++k)
        target_[k] = static_cast<float>(analogMagnitude(h, gridFrequency(k, rate)));
    Design(out, static_cast<float>(rate));
}

void IIRDesign::FromAnalog(BiquadCoefficients& out, const AnalogBiquad& analog, DesignRate& rate)
{
    if (analog.n0 == 0.0 && analog.n1 == 0.0 && analog.n2 == 0.0 && analog.d0 == 0.0 && analog.d1 == 0.0
        && analog.d2 == 0.0) {
        out = BiquadCoefficients::PassThrough();
        return;
    }
    // An unset rate becomes the sample rate and is written back, so the caller's later designs
    // with the same DesignRate use it too.
    if (!rate.set) {
        rate.rate = sampleRateDouble_;
        rate.set = true;
    }
    for (unsigned k = 0; k < kGridPoints; ++k)
        target_[k] = static_cast<float>(analogMagnitude(analog, gridFrequency(k, rate.rate)));
    Design(out, static_cast<float>(rate.rate));
}

// Meant for sections with unit gain at 0 Hz, since the normalisation replaces whatever DC gain the
// prototype has by 1.
void IIRDesign::FromAnalogLowPass(BiquadCoefficients& out, const AnalogBiquad& analog, double frequencyHz)
{
    DesignRate rate{static_cast<float>(8.0 * frequencyHz), true};
    FromAnalog(out, analog, rate);
    normaliseDcGain(out);
}

void IIRDesign::FromAnalogHighPass(BiquadCoefficients& out, const AnalogBiquad& analog, double frequencyHz)
{
    DesignRate rate{static_cast<float>(frequencyHz * 0.3333333333333333), true};
    FromAnalog(out, analog, rate);
}

// Writes (order + 1) / 2 sections, which the caller must provide room for: order 5 takes two pole
// pairs and one first-order section. Order 0 writes nothing.
void IIRDesign::ButterworthLowPass(unsigned order, BiquadCoefficients* sections, double frequencyHz)
{
    for (unsigned i = 0; i < (order + 1) / 2; ++i)
        FromAnalogLowPass(sections[i], Butterworth::AnalogSection(order, i, frequencyHz, false), frequencyHz);
}

void IIRDesign::ButterworthHighPass(unsigned order, BiquadCoefficients* sections, double frequencyHz)
{
    for (unsigned i = 0; i < (order + 1) / 2; ++i)
        FromAnalogHighPass(sections[i], Butterworth::AnalogSection(order, i, frequencyHz, true), frequencyHz);
}

namespace Butterworth {

AnalogBiquad AnalogSection(unsigned order, unsigned index, double frequencyHz, bool highPass) noexcept
{
    const double x = 2.0 * kPi * frequencyHz;
    const double tau = 1.0 / x;
    // Order 2 has its pair at 3 pi / 4, a damping of 1.414. For order 4 the dampings are 0.765 and
    // 1.848, so the most resonant section comes first.
    if (index < order / 2) {
        // Pole pair i + 1 of n lies at angle (2i + n + 1) pi / (2n); -2 cos of it is the damping term.
        const double damping = -2.0 * std::cos((2.0 * (index + 1) + order - 1.0) * kPi / (2.0 * order));
        return highPass ? AnalogBiquad{0.0, 0.0, 1.0, x * x, damping * x, 1.0}
                        : AnalogBiquad{1.0, 0.0, 0.0, 1.0, damping * tau, tau * tau};
    }
    // The first-order part of an odd order. The high-pass is written (s/x)/(1 + s/x): as
    // s^2/(x s + s^2) it would be 0/0 at 0 Hz.
    return highPass ? AnalogBiquad{0.0, 1.0 / x, 0.0, 1.0, 1.0 / x, 0.0} : AnalogBiquad{1.0, 0.0, 0.0, 1.0, tau, 0.0};
}

// Entry i is the prototype that ButterworthLowPass fits for its section i, with the same room
// needed in the array.
void AnalogLowPassSections(unsigned order, AnalogBiquad* sections, double frequencyHz) noexcept
{
    for (unsigned i = 0; i < (order + 1) / 2; ++i)
        sections[i] = AnalogSection(order, i, frequencyHz, false);
}

void AnalogHighPassSections(unsigned order, AnalogBiquad* sections, double frequencyHz) noexcept
{
    for (unsigned i = 0; i < (order + 1) / 2; ++i)
        sections[i] = AnalogSection(order, i, frequencyHz, true);
}

} // namespace Butterworth

} // namespace DSP
