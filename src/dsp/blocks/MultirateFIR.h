#pragma once

// Polyphase multirate FIR filter of the vector layer: up-samples by U, filters with N taps and
// down-samples by D in one pass. Made by MRFInit, destroyed by MRFFree; one thread at a time.

#include <cstdint>
#include <vector>

namespace IPP {

struct MRFState_Float {
    int32_t up = 1;
    int32_t down = 1;
    int32_t tapsPerPhase = 0;
    /// `up` rows of `tapsPerPhase` taps: row p holds h[p + U(L-1)], ..., h[p + U], h[p].
    std::vector<float> phases;
    /// Interleaved copy: entry p + U k is element k of row p.
    std::vector<float> table;
    /// Input history, newest first.
    std::vector<float> delay;
    int32_t phase = 0;
    /// Index of the newest input sample the next output reads, relative to the next input block.
    int32_t position = 0;
    /// Output buffer for calls whose source and destination coincide.
    std::vector<float> scratch;
};

/// The initial-delay pointer is not read: the history always starts at zero.
void MRFInit(MRFState_Float** state, int up, int down, const float* taps, int tapCount, const float* initialDelay,
    int upPhase, int downPhase);
/// Without a state, as MRFInit; otherwise clears the history and restarts the phases, keeping the taps.
void MRFReset(MRFState_Float** state, int up, int down, const float* taps, int tapCount, int upPhase, int downPhase);
/// Bytes of working memory the caller keeps beside the state: always 1.
int MRFGetBufferSize(int tapCount, int up, int down) noexcept;
/// Consumes D * iterations input samples and writes U * iterations outputs. Source and destination may
/// coincide; the first such call of a size allocates the scratch buffer.
void MRFProcess(const float* src, float* dst, int iterations, MRFState_Float* state);
void MRFFree(MRFState_Float* state) noexcept;

} // namespace IPP
