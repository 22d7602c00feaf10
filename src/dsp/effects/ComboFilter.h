#pragma once

#include "dsp/blocks/FilterStatePair.h"

namespace DSP::Filter {

/// The filter element's "combo" character: a resonant high-pass into a resonant low-pass, both
/// state-variable stages, steered by one cutoff around 600 Hz (below it the low-pass sweeps, above it
/// the high-pass), with a resonance that follows a table over frequency. Coefficients follow the
/// cutoff every sample. One channel, one thread; allocates only when built.
class ComboFilter {
public:
    static constexpr double kCentreHz = 600.0;
    static constexpr double kLowestHz = 20.0;
    static constexpr double kHighestHz = 18000.0;

    explicit ComboFilter(float sampleRate);

    /// resonance 0 ... 1 blends from a Butterworth quality to the table's.
    float Process(float x, float cutoffHz, float resonance) noexcept;
    void Reset() noexcept;

    /// The two stages' frequencies for a cutoff, with both kept below 0.49 of the sample rate.
    double HighPassHz(double cutoffHz) const noexcept;
    double LowPassHz(double cutoffHz) const noexcept;
    static double HighPassQuality(double hz) noexcept;
    static double LowPassQuality(double hz) noexcept;

private:
    double highPiOverRate_;
    FilterStatePair highState_;
    double lowPiOverRate_;
    FilterStatePair lowState_;
    double stageLimitHz_;
};

} // namespace DSP::Filter
