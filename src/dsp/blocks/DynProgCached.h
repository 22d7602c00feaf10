#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DP {

/// Cheapest path through a sliding window of frames, each offering the same number of candidate states
/// (the pitch tracker's pitch candidates per analysis frame). Each frame's transition costs stay cached
/// so that the window can be re-evaluated after the oldest frame leaves it. Configure allocates; Reset,
/// Push and Traceback do not. One thread.
class DynProgCached {
public:
    /// Costs at or above this stand for an unreachable node.
    static constexpr float kUnreachable = 1e30f;

    struct Candidate {
        float value = 0.0f;
        float localCost = 0.0f;
        /// Carried along for the user; the search never reads it.
        float tag = 0.0f;
    };

    struct Node {
        float value = 0.0f;
        float localCost = 0.0f;
        float tag = 0.0f;
        /// Accumulated cost of the best path ending here.
        float cost = 0.0f;
        /// Best predecessor state in the previous frame.
        uint32_t predecessor = 0;
    };

    DynProgCached() = default;
    virtual ~DynProgCached() = default;

    /// Sizes the lattice for `states` candidates per frame and a window of `window` frames; empties it.
    /// The transition cache only grows.
    void Configure(uint32_t states, uint32_t window);
    /// Empties the lattice, keeping its storage, and clears the cached transitions.
    void Reset() noexcept;
    /// Traces the best path back from the cheapest state of the newest frame (the lowest index among
    /// equals) into `path`, oldest frame first, and returns its cost; 0 and an empty path when empty.
    float Traceback(std::vector<uint32_t>& path) noexcept;

    /// Appends a frame of `states` candidates. A jump of d between the values of consecutive frames costs
    /// d up to the knee and rises by `slope` per unit beyond it. Returns the node of the best path in frame
    /// min(row, filled - 1): row 0 is the oldest frame kept.
    const Node& Push(const Candidate* candidates, float kneeDistance, float slope, uint32_t row) noexcept;

    /// How often, in pushes, the kept frames' costs are re-derived once the window slides.
    void SetRecomputePeriod(uint32_t period) noexcept;

    uint32_t GetStates() const noexcept { return states_; }
    uint32_t GetWindow() const noexcept { return window_; }
    uint32_t GetFilled() const noexcept { return filled_; }
    const std::vector<Node>& GetRow(uint32_t frame) const noexcept { return rows_[frame]; }
    const std::vector<uint32_t>& GetPath() const noexcept { return path_; }
    float GetBestCost() const noexcept { return bestCost_; }
    size_t GetCachedFrames() const noexcept { return transitions_.size(); }

private:
    /// Accumulated costs and predecessors of frame `frame` from the frame before and its cached transitions.
    void derive(uint32_t frame) noexcept;

    uint32_t states_ = 0;
    uint32_t window_ = 0;
    std::vector<std::vector<Node>> rows_;
    uint32_t filled_ = 0;
    std::vector<uint32_t> path_;
    float bestCost_ = 0.0f;
    /// transitions_[f][j][k]: cost of reaching state j of frame f from state k of frame f - 1, its local
    /// cost included.
    std::vector<std::vector<std::vector<float>>> transitions_;
    uint32_t recomputePeriod_ = 1;
    uint32_t recomputeCountdown_ = 1;
};

} // namespace DP
