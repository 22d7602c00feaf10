#pragma once

#include "dsp/blocks/FilterStatePair.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace DSP::Filter {

/// The distortion element's tone knob: a low shelf at 200 Hz and a high shelf at 4 kHz that tilt
/// against each other, flat at a tone of 50. The coefficients follow the tone on every sample; they are
/// worked out again only when the tone differs from the last sample's. One channel, one thread; Process
/// allocates nothing.
class ToneControl {
public:
    explicit ToneControl(float sampleRate);
    ~ToneControl();

    void Reset() noexcept;
    /// One sample at a tone of 0 (dark) to 100 (bright).
    float Process(float x, float tone) noexcept;
    /// A block in place at one tone: the same samples as Process on each, with the state held in
    /// registers for the block.
    void ProcessBlock(uint32_t count, float* samples, float tone) noexcept;
    /// ProcessBlock on two channels at once, side by side in one register: each gives exactly the
    /// samples its own ProcessBlock would. Two filters at different rates run one after the other.
    static void ProcessPair(ToneControl& left, ToneControl& right, uint32_t count, float* leftSamples,
        float* rightSamples, float tone) noexcept;

private:
    struct Stage {
        double piOverRate = 0.0;
        FilterStatePair state;
    };

    /// What one tone setting makes of the two shelves.
    struct Coefficients {
        double lowK = 0.0;
        double lowG = 0.0;
        double lowA = 0.0;
        double highK = 0.0;
        double highG = 0.0;
        double highA = 0.0;
    };

    void updateCoefficients(float tone) noexcept;

    float sampleRate_;
    std::unique_ptr<Stage> lowShelf_;
    std::unique_ptr<Stage> highShelf_;
    Coefficients coefficients_;
    // No tone compares equal to NaN, so the first sample always works the coefficients out.
    float coefficientsTone_ = std::numeric_limits<float>::quiet_NaN();
};

} // namespace DSP::Filter
