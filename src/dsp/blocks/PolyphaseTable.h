#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace DSP {

/// One sub-filter of a polyphase table: the taps for one fractional phase and the number of input
/// samples the first tap lies before the read position.
struct PolyphaseBranch {
    int32_t offset = 0;
    std::vector<float> taps;
};

/// A prototype low-pass split into P phases plus one, so that a phase index of P (the next input
/// sample's phase 0) is valid. Built while configuring, read by one processing thread.
class PolyphaseTable {
public:
    /// Splits `count` taps into `phases` branches around `centre` (default: count / 2).
    static PolyphaseTable Decompose(
        uint32_t phases, const float* taps, uint32_t count, std::optional<uint32_t> centre = std::nullopt);
    /// How many samples after the read position a decomposition of `count` taps reaches, without building it.
    static int32_t ReachAfter(uint32_t phases, uint32_t count, std::optional<uint32_t> centre = std::nullopt);

    uint32_t GetPhaseCount() const noexcept { return phases_; }
    const std::vector<PolyphaseBranch>& GetBranches() const noexcept { return branches_; }
    const PolyphaseBranch& GetBranch(uint32_t phase) const noexcept { return branches_[phase]; }
    int32_t GetReachBefore() const noexcept { return reachBefore_; }
    int32_t GetReachAfter() const noexcept { return reachAfter_; }
    bool IsEmpty() const noexcept { return branches_.empty(); }

private:
    uint32_t phases_ = 0;
    std::vector<PolyphaseBranch> branches_;
    int32_t reachBefore_ = 0;
    int32_t reachAfter_ = 0;
};

/// What `DesignPolyphaseSinc` builds: a Kaiser-windowed sinc prototype of `phases` phases.
struct PolyphaseSincSpec {
    uint32_t phases = 0;
    uint32_t length = 0;
    bool lengthGiven = false;
    /// 1 is the input's Nyquist frequency.
    float cutoff = 1.0f;
    float kaiserBeta = 12.0f;
};

/// Designs the windowed-sinc prototype (16 P + 1 taps unless a length is given), scaled so that every
/// branch sums to about 1, and decomposes it. Any thread; allocates.
PolyphaseTable DesignPolyphaseSinc(const PolyphaseSincSpec& spec);

namespace polyphase_detail {
/// The sinc values of a prototype of `length` taps at `step` radians per tap, by a sine recurrence in
/// double precision (a float recurrence drifts visibly over the quarter-million taps a conversion uses).
void FillSincByRecurrence(float* taps, uint32_t length, double step);
/// Kaiser window (unit mean), then a scale that makes the taps sum to `phases`.
void WindowAndNormalise(float* taps, uint32_t length, uint32_t phases, double beta);
} // namespace polyphase_detail

} // namespace DSP
