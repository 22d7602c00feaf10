#pragma once

#include <cmath>

namespace DSP {

/// A control value that glides towards its target with a one-pole step and lands on it exactly once
/// a step no longer changes the float. Shared by the effects for their knobs. Audio thread only.
struct SmoothedControl {
    float target = 0.0f;
    float current = 0.0f;
    float coefficient = 1.0f;

    /// 1 - exp(-1 / (rate * seconds)); the product is formed in single precision like the rest of the chain.
    static float Coefficient(float sampleRate, float seconds)
    {
        const float samples = sampleRate * seconds;
        return static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(samples)));
    }

    void step()
    {
        if (current == target)
            return;
        const float next = current + (target - current) * coefficient;
        current = next == current ? target : next;
    }
    /// Like `step`, but closes a remaining gap below 2 at once (for values in Hz).
    void snapStep()
    {
        if (current != target && std::fabs(target - current) < 2.0f)
            current = target;
        else
            step();
    }
    /// One step towards the old target, then the new target.
    void set(float value)
    {
        step();
        target = value;
    }
    void jump() { current = target; }
};

} // namespace DSP
