#pragma once

#include "dsp/blocks/FilterStatePair.h"
#include "dsp/blocks/IIRCascade.h"

#include <cstdint>
#include <vector>

namespace DSP::Filter {

/// Trapezoidal (zero-delay-feedback) state-variable filters in double precision over float signals,
/// shared by the vocoder bands, the computer voice and the element's input stage. The kernels keep no
/// settings: callers pass g = FastTan(pi * fc / rate) and k = 1 / Q with every call and own the states.
/// Signals with several lanes are interleaved (frame i, lane j at i * lanes + j); input and output may
/// be the same buffer. Pure functions: any thread, no allocation.

/// The state a caller keeps per filtered channel.
struct SvfChannelState {
    double piOverSampleRate = 0.0;
    FilterStatePair state;
};

/// A high-pass stage over several channels: one state per channel, the coefficients shared by all.
struct SvfHighPassStage {
    std::vector<SvfChannelState> states;
    double g = 0.0;
    double k = 0.0;
};

/// A high-shelf stage over several channels; gainRoot^4 is its gain above the corner.
struct SvfHighShelfStage {
    std::vector<SvfChannelState> states;
    double gainRoot = 1.0;
    double g = 0.0;
    double k = 0.0;
};

/// A rational fit of tan(x) for 0 <= x < pi/2 (within 3e-5 relative, pole at pi/2). Every state-variable
/// coefficient comes from it so that all filters of the voice paths tune alike.
double FastTan(double x) noexcept;

void ProcessSvfHighPass(uint32_t frames, const float* input, float* output, double* s1, double* s2, uint32_t lanes,
    double g, double k) noexcept;

/// `g` already includes the factor gainRoot; gainRoot^4 is the gain above the corner.
void ProcessSvfHighShelf(uint32_t frames, const float* input, float* output, double gainRoot, double* s1, double* s2,
    uint32_t lanes, double g, double k) noexcept;

/// One channel in place through a high-pass stage and then a high-shelf stage (both one lane), as the
/// two calls one after the other would give it, in one pass.
void ProcessSvfHighPassThenHighShelf(uint32_t frames, float* x, FilterStatePair& highPass, const SvfHighPassStage& pass,
    FilterStatePair& shelf, const SvfHighShelfStage& shelfStage) noexcept;

/// The same with the stages' coefficients given, from `input` to `output` (which may be the same buffer).
void ProcessSvfHighPassThenHighShelf(uint32_t frames, const float* input, float* output, FilterStatePair& highPass,
    double highPassG, double highPassK, FilterStatePair& shelf, double shelfGainRoot, double shelfG,
    double shelfK) noexcept;

/// A high-pass stage and then a high-shelf stage (both one lane) over one block, from `input` to
/// `output` (which may be the same buffer), as ProcessSvfHighPassThenHighShelf gives it; and with
/// `followed` in the same pass the mean square that a follower with `coefficient` reaches over its
/// `frames` samples from `*meanSquare`, step by step as m = m + (x * x - m) * coefficient. It is run
/// alone, or by a filter that passes over the same block anyway; `done` says whether it has been.
struct HighPassThenShelfPass {
    uint32_t frames = 0;
    const float* input = nullptr;
    float* output = nullptr;
    FilterStatePair* highPass = nullptr;
    double highPassG = 0.0;
    double highPassK = 0.0;
    FilterStatePair* shelf = nullptr;
    double shelfGainRoot = 1.0;
    double shelfG = 0.0;
    double shelfK = 0.0;
    const float* followed = nullptr;
    float* meanSquare = nullptr;
    float coefficient = 0.0f;
    bool done = false;
};

void RunPass(HighPassThenShelfPass& pass) noexcept;

/// RunPass in the loop of IPP::IIRTwoBiquadsThenBiquadFloatThroughDouble over as many frames (at least 2),
/// each filter's bits those of its own pass.
void RunPassBesideTwoBiquadsThenBiquad(HighPassThenShelfPass& pass, const float* src, const float* offsets, float* dst,
    IPP::IIRState_Double* first, float* chain, uint32_t ahead, uint32_t fed, IPP::IIRState_Double* second) noexcept;

/// The lane count is that of `state`.
void ProcessSvfBandPass(
    uint32_t frames, const float* input, float* output, FilterStatePair& state, double g, double k) noexcept;

} // namespace DSP::Filter
