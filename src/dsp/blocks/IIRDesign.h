#pragma once

#include "dsp/blocks/BiquadCoefficients.h"
#include "dsp/blocks/FFTSetup.h"

#include <array>
#include <memory>

namespace DSP {

/// Designs one biquad from a magnitude response given at 129 points. The fit is made at a design rate
/// that puts the grid where the filter's detail lies and is then carried to the real rate through the
/// analog domain, so the result follows the analog magnitude without bilinear warping. Poles and zeros
/// always end up inside the unit circle.
///
/// One object per sample rate, shared through a shared pointer. All memory is taken by the constructor;
/// designing allocates nothing but writes the object's buffers, so calls on one object must not overlap.
class IIRDesign {
public:
    static constexpr unsigned kGridPoints = 129;

    explicit IIRDesign(float sampleRate);
    ~IIRDesign();
    IIRDesign(const IIRDesign&) = delete;
    IIRDesign& operator=(const IIRDesign&) = delete;

    /// Fits a biquad to the current target, which was laid on the grid of this design rate.
    void Design(BiquadCoefficients& out, float designRate);

    /// Second-order low-pass, exactly unity gain at 0 Hz.
    void LowPass(BiquadCoefficients& out, double frequencyHz, double q);
    /// Second-order high-pass; a frequency of 0 or below gives pass-through.
    void HighPass(BiquadCoefficients& out, double frequencyHz, double q);
    /// Shelves with a plateau of twice the gain in decibels; the slope is clamped to [0, 1].
    void LowShelf(BiquadCoefficients& out, double frequencyHz, double gainDb, double slope);
    void HighShelf(BiquadCoefficients& out, double frequencyHz, double gainDb, double slope);
    /// Any analog biquad; all six coefficients zero gives pass-through.
    void FromAnalog(BiquadCoefficients& out, const AnalogBiquad& analog, DesignRate& rate);
    /// FromAnalog on a grid dense below the frequency, then unity gain at 0 Hz.
    void FromAnalogLowPass(BiquadCoefficients& out, const AnalogBiquad& analog, double frequencyHz);
    /// FromAnalog on a grid dense above the frequency.
    void FromAnalogHighPass(BiquadCoefficients& out, const AnalogBiquad& analog, double frequencyHz);
    /// ceil(order / 2) sections written to `sections`; order 0 writes nothing.
    void ButterworthLowPass(unsigned order, BiquadCoefficients* sections, double frequencyHz);
    void ButterworthHighPass(unsigned order, BiquadCoefficients* sections, double frequencyHz);

    /// Moves poles outside the unit circle inside and keeps them at radius 0.999999 at most, with the
    /// numerator rescaled so the magnitude stays.
    static void StabilizePoles(BiquadCoefficients& c) noexcept;
    /// Reflects zeros outside the unit circle inside, keeping the magnitude.
    static void MinimumPhaseZeros(BiquadCoefficients& c) noexcept;

    float GetSampleRate() const noexcept { return sampleRate_; }
    /// The target magnitude that the prototypes fill and Design reads.
    std::array<float, kGridPoints>& Target() noexcept { return target_; }

private:
    struct Solver;

    /// True frequency (rad/s) of grid point k for a design rate.
    double gridFrequency(unsigned k, double designRate) const noexcept;
    void normaliseDcGain(BiquadCoefficients& c) const noexcept;
    void designShelf(BiquadCoefficients& out, double frequencyHz, double gainDb, double slope, bool high);

    float sampleRate_ = 0.0f;
    double sampleRateDouble_ = 0.0;
    std::array<float, kGridPoints> target_{};
    std::array<float, kGridPoints> logMagnitude_{};
    std::array<float, 2 * kGridPoints> spectrum_{};
    std::array<float, kGridPoints> minimumPhase_{};
    FFTSetup fft_;
    std::unique_ptr<Solver> solver_;
};

namespace Butterworth {

/// Section index (0 .. ceil(order / 2) - 1) of a Butterworth low-pass or high-pass.
AnalogBiquad AnalogSection(unsigned order, unsigned index, double frequencyHz, bool highPass) noexcept;

/// The analog sections of a Butterworth low-pass or high-pass of any order: ceil(order / 2) records.
void AnalogLowPassSections(unsigned order, AnalogBiquad* sections, double frequencyHz) noexcept;
void AnalogHighPassSections(unsigned order, AnalogBiquad* sections, double frequencyHz) noexcept;

} // namespace Butterworth

} // namespace DSP
