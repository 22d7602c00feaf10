#pragma once

#include "dsp/blocks/FilterStatePair.h"

#include <memory>

namespace DSP::Filter {

/// The distortion element's tone knob: a low shelf at 200 Hz and a high shelf at 4 kHz that tilt
/// against each other, flat at a tone of 50. The coefficients follow the tone on every sample. One
/// channel, one thread; Process allocates nothing.
class ToneControl {
public:
    explicit ToneControl(float sampleRate);
    ~ToneControl();

    void Reset() noexcept;
    /// One sample at a tone of 0 (dark) to 100 (bright).
    float Process(float x, float tone) noexcept;

private:
    struct Stage {
        double piOverRate = 0.0;
        FilterStatePair state;
    };

    float sampleRate_;
    std::unique_ptr<Stage> lowShelf_;
    std::unique_ptr<Stage> highShelf_;
};

} // namespace DSP::Filter
