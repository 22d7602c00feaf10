#pragma once

#include "dsp/blocks/DynProgCached.h"
#include "dsp/blocks/FFTAutocorrelation.h"
#include "dsp/blocks/RunningAverages.h"
#include "dsp/voice/RunningExp2.h"

#include <cstdint>
#include <vector>

namespace DSP::Synapse {

/// Costs at or above this stand for an unreachable path.
inline constexpr float kUnreachableCost = DP::DynProgCached::kUnreachable;

/// Estimates the period of a monophonic voice once per analysis hop, from the newest frame of a circular
/// buffer. Each analysis builds a weighted autocorrelation of the frame, picks peak candidates (favouring
/// lags near recent picks and penalising their octave relatives), optionally lets a sliding lattice choose
/// among them, smooths the clarity, holds the lag through weak frames and can gate the result by the
/// lattice's path cost. All buffers are sized by the constructor, `configure` and `setDynamicProgramming`;
/// `analyze` never allocates. Audio thread only.
class PitchTracker {
public:
    /// Lags are in samples at `sampleRate`, the rate of the analysed samples. `historyCapacity` bounds the
    /// gate's delay line; `latticePeriod` is how often (in analyses) the lattice re-derives its costs.
    PitchTracker(uint32_t minLag, uint32_t maxLag, bool useDP, uint32_t historyCapacity, uint32_t latticePeriod,
        float sampleRate);

    /// `hop` is the number of caller samples between analyses; it only scales the time constants.
    /// Does nothing when nothing changed.
    void configure(uint32_t minLag, uint32_t maxLag, uint32_t hop);
    /// Takes effect on the lattice at the next `configure`.
    void setDynamicProgramming(bool enabled, uint32_t depth);
    void setGatedOutput(bool enabled);
    void reset();

    /// Analyses the frame of N samples ending just before `end` in `ring` (wrapping at ringLength >= N).
    /// With `scratch`, `scratchFloats()` floats that the call may use and leaves nothing in, the frame's
    /// spectrum and lag values lie there rather than in the tracker's own memory, to the same bits: an
    /// owner whose other work runs through the same memory then finds those lines in cache, where the
    /// tracker's own, touched once every few blocks, would be cold.
    void analyze(const float* ring, uint32_t ringLength, uint32_t end, float* scratch = nullptr) noexcept;
    /// The scratch `analyze` takes, for the longest lag this tracker was built or configured for.
    uint32_t scratchFloats() const noexcept { return scratchFloats_; }

    /// `analyze` in two halves, for several frames at once: prepareFrame takes the frame's lag values into
    /// `slot` of the scratch, and analyzePrepared analyses them, to the bits `analyze` gives with that
    /// scratch. The first half reads nothing that an analysis changes, so a caller may prepare the frames of
    /// several hops first and then analyse them in order, each half's code and tables staying in cache from
    /// one frame to the next. The scratch is preparedScratchFloats(slots) floats.
    uint32_t preparedScratchFloats(uint32_t slots) const noexcept;
    void prepareFrame(const float* ring, uint32_t ringLength, uint32_t end, float* scratch, uint32_t slot) noexcept;
    void analyzePrepared(float* scratch, uint32_t slot) noexcept;

    float lag() const noexcept { return lag_; }
    /// The period the voice has now, near `lag()`: the long frame decides the octave and whether the voice
    /// is there at all, but its estimate describes the middle of the frame, half a frame back. This one
    /// compares the newest stretch of `ring` (ending before `end`, as in `analyze`) with the stretch a
    /// period earlier, over lags within an eighth of `lag()`, and reads where they match best. Where
    /// they match poorly (a consonant, a breath) it is `lag()` itself. Call after `analyze`.
    float currentLag(const float* ring, uint32_t ringLength, uint32_t end) noexcept;
    /// True when `currentLag` last gave a reading of its own rather than `lag()`.
    bool currentTaken() const noexcept { return currentValid_; }
    /// While the lag is held, the period of a voice that has just begun, from the newest stretch alone: the
    /// newest samples against those one lag earlier, each over at least a few milliseconds and most of its
    /// period. Every lag of the range is compared on the stretch summed in groups of four, the shortest that
    /// matches nearly as well as the best one (there and over the stretch from it to the best lag) is taken,
    /// and the period is then read at the full resolution
    /// within a group of it. 0 where nothing matches well (silence, a consonant, a breath). Where `currentLag`
    /// last gave a reading of its own, near the held lag, it is that reading. It changes nothing the other
    /// readings give. Call after `analyze`, and after `currentLag` where the two are read together.
    float onsetLag(const float* ring, uint32_t ringLength, uint32_t end) noexcept;
    float clarity() const noexcept { return clarity_; }
    /// True when the last analysis did not take its frame's lag outright: the frame was too weak, and `lag()`
    /// is what the voice last had, or a blend of that and the frame's, rather than what the voice has now.
    /// After such a frame it stays true until the lag has been taken in kTrustedAfterAnalyses analyses running.
    bool lagHeld() const noexcept { return lagHeld_; }
    float bestCost() const noexcept { return bestCost_; }
    float gatedLag() const noexcept { return gatedLag_; }
    bool gatedVoiced() const noexcept { return gatedVoiced_; }
    float gatedClarity() const noexcept { return gatedClarity_; }

    void setGateThreshold(float threshold) noexcept { gateThreshold_ = threshold; }
    /// Sets how often the lattice re-derives its cumulative costs, and restarts its countdown.
    void setLatticePeriod(uint32_t period) noexcept;

    uint32_t frameLength() const noexcept { return frameLength_; }
    /// The analysed frame for a longest lag: three of the longest periods. With fewer, the windowed
    /// autocorrelation's peak reads short and swings with the window's phase against the waveform, and its
    /// clarity sinks into the zone where the lag is held or blended, so a steady low voice flips between notes.
    static constexpr uint32_t frameLengthFor(uint32_t maxLag) noexcept { return kFramePeriods * maxLag; }
    static constexpr uint32_t kFramePeriods = 3;
    /// 16 ms at the pitch element's hop of 32 samples at 48 kHz.
    static constexpr uint32_t kTrustedAfterAnalyses = 24;
    uint32_t minLag() const noexcept { return minLag_; }
    uint32_t maxLag() const noexcept { return maxLag_; }
    uint32_t depth() const noexcept { return depth_; }
    uint32_t candidateCount() const noexcept { return candidateCount_; }
    /// This frame's candidates: value x = 32 ln(f0 / 1 Hz), local cost 1 - clarity, and the clarity as tag.
    const std::vector<DP::DynProgCached::Candidate>& candidates() const noexcept { return candidates_; }

    /// Position x of a candidate: 32 units per natural-log unit of frequency.
    static constexpr float kUnitsPerLn = 32.0f;

private:
    /// The scratch floats `analyze` takes for the longest lag maxLag: the spectrum, on its boundary, then
    /// the lag values and their weighted copy.
    static uint32_t scratchFloatsFor(uint32_t maxLag) noexcept;
    /// The spectrum's place in a caller's scratch, on the transform's boundary.
    static float* spectrumIn(float* scratch) noexcept;
    /// Where prepareFrame puts a slot's lag values, past the spectrum and the weights.
    float* preparedLags(float* spectrum, uint32_t slot) const noexcept;
    /// The frame's lag values r[0 .. maxLag], through `spectrum` (null: the transform's own).
    void autocorrelate(const float* ring, uint32_t ringLength, uint32_t end, float* spectrum, float* r) noexcept;
    /// The rest of an analysis from the lag values r, which it uses up; `weighted` holds maxLag floats.
    void analyzeLags(float* r, float* weighted) noexcept;
    float candidateClarity(float value, float zeroLag) const noexcept;
    void reinforce(int centre, float exact, float d0) noexcept;
    /// Lowers the continuity around an octave relative, within lags [lowest, beyond).
    void penalise(int centre, float exact, float d0, int lowest, int beyond) noexcept;
    /// The continuity window's cosine at a whole-sample offset, as std::cos gives it.
    float windowCosine(float offset) const noexcept;
    /// True when every lag in [first, last) meets the window at an offset within cosineReach_.
    bool withinShape(int first, int last, float exact) const noexcept;
    void gate() noexcept;
    /// The samples `currentLag` reads at the longest lag.
    uint32_t currentLagSpan(uint32_t maxLag) const noexcept;
    void resizeHistories(uint32_t entries);

    uint32_t minLag_ = 0;
    uint32_t maxLag_ = 0;
    uint32_t capacityLag_ = 0;
    uint32_t hop_ = 1;
    float lag_ = 0;
    float clarity_ = 0;
    bool lagHeld_ = true;
    uint32_t takenFor_ = 0;
    float bestCost_ = kUnreachableCost;
    float rate_ = 0;
    float gatedLag_ = 0;
    bool gatedVoiced_ = false;
    float gatedClarity_ = 0;

    FFTAutocorrelation autocorr_;
    /// scratchFloatsFor the longest lag built or configured for.
    uint32_t scratchFloats_ = 0;
    /// The longest lag the scratch is laid out for.
    uint32_t scratchLag_ = 0;
    uint32_t frameLength_ = 0;
    /// At or below this lag-0 value a frame is silent; it grows with the frame.
    float silentZeroLag_ = 0;
    /// The analysis's value at each lag up to the longest, for an analysis without scratch.
    std::vector<float> lagValues_;
    /// The newest samples in time order, for `currentLag` and `onsetLag`.
    std::vector<float> recent_;
    /// For `onsetLag`: the running energy of `recent_` (or of its grouped sums) from its start, each lag's
    /// match, and the grouped sums.
    std::vector<double> recentEnergy_;
    std::vector<float> onsetMatch_;
    std::vector<float> onsetGrouped_;
    /// How many samples `onsetLag` compares at each lag, and how many groups at each lag of the grouped sums.
    std::vector<int> onsetLengths_;
    std::vector<int> onsetGroupedLengths_;
    float current_ = 0;
    bool currentValid_ = false;
    uint32_t currentCountdown_ = 0;
    std::vector<float> window_;
    /// The window's second half is its first reversed, to the bit.
    bool windowMirrored_ = false;
    std::vector<float> lagWeight_;
    std::vector<float> continuity_;
    /// Each lag's follower times its continuity, for an analysis without scratch.
    std::vector<float> weighted_;
    float continuityRelax_ = 1;
    /// Half-width of the continuity window, and its cosine for the whole offsets within cosineReach_.
    int windowHalfWidth_ = 8;
    int cosineReach_ = 0;
    std::vector<float> windowCosines_;
    /// The window's raised cosine, 0.5 cos + 0.5, at the same offsets.
    std::vector<float> windowShape_;
    /// Each lag's rise/fall follower of its reduced lag value.
    std::vector<float> followed_;
    float followerRise_ = 1;
    float followerFall_ = 1;

    uint32_t depth_ = 64;
    uint32_t candidateCount_ = 1;
    std::vector<DP::DynProgCached::Candidate> candidates_;
    DP::DynProgCached lattice_;
    RunningExp<float> claritySmoother_;
    bool gateEnabled_ = false;
    bool useDP_ = false;

    std::vector<float> lagHistory_;
    std::vector<float> clarityHistory_;
    uint32_t historyPosition_ = 0;
    DSP::SlidingWindowSmoother costSmoother_;
    static constexpr uint32_t kCostRingLength = 33;
    float costRing_[kCostRingLength] = {};
    uint32_t costRingPosition_ = 0;
    float gateThreshold_ = 0.9f;
    int gateCountdown_ = 0;
    bool configured_ = false;
};

} // namespace DSP::Synapse
