/*
 * Finds the cheapest path through a sliding lattice of candidate states by dynamic programming.
 * Each Push caches the transitions into the new frame, derives its accumulated costs from the
 * frame before and traces the best path back from it. When the window is full, a push first
 * rotates the oldest frame out and, once per recompute period, re-derives the kept frames from
 * their cached transitions. Until Configure has set both sizes above zero, Push returns an
 * all-zero node.
 */
#include "dsp/blocks/DynProgCached.h"

#include <algorithm>
#include <cmath>

namespace DP {

void DynProgCached::Configure(uint32_t states, uint32_t window)
{
    states_ = states;
    window_ = window;
    rows_.resize(window);
    for (auto& row : rows_) {
        row.reserve(states);
        if (row.size() > states)
            row.resize(states);
    }
    // Room for a full window, so that the resize in Traceback does not allocate during a Push.
    path_.reserve(window);
    if (transitions_.size() < window)
        transitions_.resize(window);
    for (auto& frame : transitions_) {
        if (frame.size() < states)
            frame.resize(states);
        for (auto& fromStates : frame)
            if (fromStates.size() < states)
                fromStates.resize(states, 0.0f);
    }
    filled_ = 0;
}

void DynProgCached::Reset() noexcept
{
    for (auto& row : rows_)
        row.clear();
    filled_ = 0;
    for (uint32_t f = 0; f < window_ && f < transitions_.size(); ++f)
        for (uint32_t j = 0; j < states_; ++j)
            std::fill_n(transitions_[f][j].begin(), states_, 0.0f);
    recomputeCountdown_ = recomputePeriod_;
}

void DynProgCached::SetRecomputePeriod(uint32_t period) noexcept
{
    // A period of 0 becomes 1, which re-derives on every push that slides the window.
    recomputePeriod_ = std::max(period, 1u);
    recomputeCountdown_ = recomputePeriod_;
}

float DynProgCached::Traceback(std::vector<uint32_t>& path) noexcept
{
    if (filled_ == 0) {
        path.clear();
        bestCost_ = 0.0f;
        return 0.0f;
    }
    const auto& newest = rows_[filled_ - 1];
    uint32_t best = 0;
    for (uint32_t s = 1; s < newest.size(); ++s)
        if (newest[s].cost < newest[best].cost)
            best = s;
    bestCost_ = newest.empty() ? 0.0f : newest[best].cost;
    path.resize(filled_);
    // The state is stored before its predecessor is looked up, because that predecessor belongs to
    // frame f - 1.
    for (uint32_t f = filled_; f-- > 0;) {
        path[f] = best;
        best = best < rows_[f].size() ? rows_[f][best].predecessor : 0;
    }
    return bestCost_;
}

// Needs frame >= 1 and an up-to-date previous row, so several frames must be derived in ascending
// order. Unreachable predecessors fail the strict comparison; if all are unreachable, the node
// stays at kUnreachable with predecessor 0. Equal costs keep the lowest index.
void DynProgCached::derive(uint32_t frame) noexcept
{
    const auto& previous = rows_[frame - 1];
    auto& row = rows_[frame];
    const auto& t = transitions_[frame];
    for (uint32_t j = 0; j < row.size(); ++j) {
        float best = kUnreachable;
        uint32_t from = 0;
        for (uint32_t k = 0; k < previous.size(); ++k) {
            const float cost = t[j][k] + previous[k].cost;
            if (cost < best) {
                best = cost;
                from = k;
            }
        }
        row[j].cost = std::min(best, kUnreachable);
        row[j].predecessor = from;
    }
}

const DynProgCached::Node& DynProgCached::Push(
    const Candidate* candidates, float kneeDistance, float slope, uint32_t row) noexcept
{
    static const Node kNone{};
    if (window_ == 0 || states_ == 0)
        return kNone;

    if (filled_ == window_) {
        // The oldest frame's row and matrix become the slot for the newest.
        std::rotate(rows_.begin(), rows_.begin() + 1, rows_.begin() + window_);
        // Rows and matrices must rotate together, since derive pairs them by frame index. The
        // cache can hold more than window_ matrices, hence the explicit end.
        std::rotate(transitions_.begin(), transitions_.begin() + 1, transitions_.begin() + window_);
        if (recomputeCountdown_ == recomputePeriod_)
            for (uint32_t f = 1; f + 2 <= window_; ++f)
                derive(f);
        filled_ = window_ - 1;
    }
    // Pushes that fill the window count too: with window 4 and period 3, the first re-derivation
    // comes at push 7, not at push 5.
    recomputeCountdown_ = recomputeCountdown_ <= 1 ? recomputePeriod_ : recomputeCountdown_ - 1;

    auto& nodes = rows_[filled_];
    nodes.resize(states_);
    for (uint32_t j = 0; j < states_; ++j) {
        nodes[j].value = candidates[j].value;
        nodes[j].localCost = candidates[j].localCost;
        nodes[j].tag = candidates[j].tag;
        nodes[j].predecessor = 0;
        // This is the final cost only in frame 0; derive replaces it in later frames.
        nodes[j].cost = candidates[j].localCost;
    }
    if (filled_ > 0) {
        const auto& previous = rows_[filled_ - 1];
        auto& t = transitions_[filled_];
        for (uint32_t j = 0; j < states_; ++j)
            for (uint32_t k = 0; k < previous.size(); ++k) {
                const float distance = std::abs(previous[k].value - nodes[j].value);
                // With a knee of 2 and a slope of 0.5, a distance of 5 costs 2 + 0.5 * 3 = 3.5.
                const float penalty
                    = distance <= kneeDistance ? distance : kneeDistance + slope * (distance - kneeDistance);
                t[j][k] = nodes[j].localCost + penalty;
            }
        derive(filled_);
    }
    ++filled_;

    Traceback(path_);

    // Once the window is full, the second frame is pinned to its decision: a later re-derivation
    // starts from that single node.
    if (filled_ == window_ && window_ >= 2) {
        // Frame 1 becomes frame 0 at the next slide, where derive takes its costs as the starting
        // point. The path and bestCost_ are already taken, so this does not alter the current
        // result.
        for (auto& node : rows_[1])
            node.cost = kUnreachable;
        auto& decided = rows_[1][path_[1]];
        decided.cost = decided.localCost;
    }
    const uint32_t frame = std::min(row, filled_ - 1);
    // The reference points into the lattice, so later pushes can change the node behind it.
    return rows_[frame][path_[frame]];
}

} // namespace DP
