#pragma once

#include <cstdint>
#include <vector>

namespace DSP {

/// Blends a destination signal toward a source signal and back with a raised-cosine ramp whenever its
/// on/off target changes: off leaves the destination as it is, on replaces it by the source. The bypass
/// fade of every element is one of these (processed output as destination, dry input as source).
/// From construction or Jump until the first Process call, target changes take effect without a fade,
/// so set-up never fades. Owned by one processor and used on its processing thread; Process does not
/// allocate.
class FadeSwitch {
public:
    enum class State : uint32_t { Off = 0, FadingIn = 1, On = 2, FadingOut = 3 };

    explicit FadeSwitch(uint32_t channels = 1, uint32_t length = 1);

    /// Rebuilds the ramp (allocates). A running fade that has passed the new length ends at once.
    void SetLength(uint32_t length);
    void SetOn(bool on);
    /// Writes `frames` frames of every destination channel; the source is only read.
    void Process(uint32_t frames, const float* const* source, float* const* destination) noexcept
    {
        // Off with nothing to change, the usual state of every element's bypass fade, leaves the
        // destination as it is: only the next change is no longer immediate.
        if (RestsOff()) {
            immediate_ = false;
            return;
        }
        ProcessMoving(frames, source, destination);
    }
    /// Ends any fade in the target's state; the next change is immediate again.
    void Jump() noexcept;

    /// Off with no change pending: `Process` then neither reads the source nor writes the destination.
    bool RestsOff() const noexcept { return state_ == State::Off && !target_; }
    /// On with no change pending: `Process` then copies the source over the destination and nothing else.
    bool RestsOn() const noexcept { return state_ == State::On && target_; }
    /// Stands for a `Process` call while `RestsOn` holds whose destination already holds the source.
    void ProcessRestingOnInPlace() noexcept { immediate_ = false; }
    State GetState() const noexcept { return state_; }
    bool GetTarget() const noexcept { return target_; }
    uint32_t GetLength() const noexcept { return length_; }
    uint32_t GetNumChannels() const noexcept { return channels_; }

private:
    void ProcessMoving(uint32_t frames, const float* const* source, float* const* destination) noexcept;
    void buildRamp();
    void transition() noexcept;
    void startFade() noexcept;
    void reverse() noexcept;

    uint32_t channels_ = 1;
    uint32_t length_ = 1;
    State state_ = State::Off;
    bool target_ = false;
    bool immediate_ = true;
    uint32_t position_ = 0;
    bool fading_ = false;
    std::vector<float> ramp_;
};

} // namespace DSP
