#pragma once

#include "dsp/blocks/AllpassUpsampler3.h"

#include <array>
#include <cstdint>
#include <memory>

namespace DSP::Filter {

/// The ladder's input nonlinearity: the root of the quadratic that solves the saturating feedback loop
/// for feedback gain g, in the form that stays accurate near 0 (where it is v / (1 - g)).
double LadderSaturate(double g, double v) noexcept;

/// Four-pole ladder with a saturating feedback path, run at three times the sample rate so that the
/// nonlinearity does not alias audibly. Cutoff and resonance may change every sample. One channel, one
/// thread; Step and Process allocate nothing.
class NonlinearLadder {
public:
    enum class Mode : int32_t { LowPass = 0, HighPass = 1, BandPass = 2 };

    explicit NonlinearLadder(float sampleRate);
    ~NonlinearLadder();
    NonlinearLadder(const NonlinearLadder&) = delete;
    NonlinearLadder& operator=(const NonlinearLadder&) = delete;

    void Reset() noexcept;
    /// One sample; resonance k of 4 is the self-oscillation limit of the linear ladder.
    float Step(Mode mode, float x, double cutoffHz, double resonance) noexcept;
    void Process(uint32_t count, const float* input, float* output, const float* cutoffHz, const float* resonance,
        Mode mode) noexcept;
    /// Two ladders built for the same rate, one per channel, run side by side with shared cutoff and
    /// resonance arrays; each gives exactly what its own Process would. Between calls for the same two,
    /// their states may stay side by side, held by `left`; any other call on either hands them back.
    static void ProcessPair(NonlinearLadder& left, NonlinearLadder& right, uint32_t count, const float* leftIn,
        const float* rightIn, float* leftOut, float* rightOut, const float* cutoffHz, const float* resonance,
        Mode mode) noexcept;

private:
    /// ProcessPair on processors with AVX, with each ladder's two oversampling chains side by side too.
    static void processPairAvx(NonlinearLadder& left, NonlinearLadder& right, uint32_t count, const float* leftIn,
        const float* rightIn, float* leftOut, float* rightOut, const float* cutoffHz, const float* resonance,
        Mode mode) noexcept;

    struct PairState;
    /// Puts the states of this ladder and its partner back where each one's own calls read them.
    void releasePair() noexcept;

    /// Cutoff in Hz to the stages' coefficient at the high rate (no prewarping).
    double k_;
    /// The four stages' states, first to last.
    std::array<double, 4> stages_{};
    std::unique_ptr<AllpassUpsampler3> upsampler_;
    std::unique_ptr<AllpassDownsampler3> downsampler_;
    /// Room for two ladders' states side by side, taken where the ladder is built.
    std::unique_ptr<PairState> pairState_;
    /// The other ladder of a pair whose states lie side by side in `pairState_` of the one that holds
    /// them; while set, neither ladder's own states are current.
    NonlinearLadder* partner_ = nullptr;
    bool holdsPair_ = false;
};

} // namespace DSP::Filter
