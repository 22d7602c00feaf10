#pragma once

// One-pole smoothers with compile-time policies for denormal flushing and for what "settling" means.

#include <cmath>
#include <limits>

namespace DSP {

/// Flushes values whose magnitude is below the smallest normal number, for signals of either sign.
struct DenormalPolicy_Signed {
    template <typename T> static T Flush(T v) noexcept
    {
        return std::fabs(v) < std::numeric_limits<T>::min() ? T(0) : v;
    }
};

/// The same for values that never go below 0 (levels, powers).
struct DenormalPolicy_Unsigned {
    template <typename T> static T Flush(T v) noexcept { return v < std::numeric_limits<T>::min() ? T(0) : v; }
};

/// Settling jumps the value to a stored settle value.
struct SettlePolicy_Value { };
/// Settling makes the next input the value, without smoothing.
struct SettlePolicy_Latch { };

template <typename T, typename Denormal, typename Settle> class SmoothExp;

/// One-pole smoother {settle value, value, coefficient}, made as {0, 0, 1}. Processing thread only.
template <typename T, typename Denormal> class SmoothExp<T, Denormal, SettlePolicy_Value> {
public:
    T Step(T x) noexcept
    {
        value_ = Denormal::Flush(value_ + (x - value_) * coefficient_);
        return value_;
    }
    void Settle() noexcept { value_ = settleValue_; }

    void SetCoefficient(T coefficient) noexcept { coefficient_ = coefficient; }
    void SetSettleValue(T value) noexcept { settleValue_ = value; }
    void SetValue(T value) noexcept { value_ = value; }
    T GetValue() const noexcept { return value_; }
    T GetCoefficient() const noexcept { return coefficient_; }
    T GetSettleValue() const noexcept { return settleValue_; }

private:
    T settleValue_ = 0;
    T value_ = 0;
    T coefficient_ = 1;
};

/// One-pole smoother {latch flag, state, coefficient}: while the latch is set (as it is when made) the next
/// input becomes the state directly. Processing thread only.
template <typename T, typename Denormal> class SmoothExp<T, Denormal, SettlePolicy_Latch> {
public:
    T Step(T x) noexcept
    {
        if (latch_) {
            latch_ = false;
            state_ = x;
        } else {
            state_ = Denormal::Flush(state_ + (x - state_) * coefficient_);
        }
        return state_;
    }
    void Settle() noexcept { latch_ = true; }

    void SetCoefficient(T coefficient) noexcept { coefficient_ = coefficient; }
    void SetState(T state) noexcept { state_ = state; }
    T GetState() const noexcept { return state_; }
    T GetCoefficient() const noexcept { return coefficient_; }
    bool IsLatched() const noexcept { return latch_; }

private:
    bool latch_ = true;
    T state_ = 0;
    T coefficient_ = 1;
};

/// A smoothed parameter {target, current, coefficient, snap flag}. While the snap flag is set (as it is
/// when made) SetTarget moves the current value too, so values set before processing starts apply at
/// once. The owner steps current toward target per sample with Next. Processing thread only.
template <typename T, typename Denormal> class SmoothExpParam {
public:
    void SetTarget(T target) noexcept
    {
        target_ = target;
        if (snap_)
            current_ = target;
    }
    /// One sample's step. Once a step makes no progress the value lands on the target exactly.
    T Next() noexcept
    {
        if (current_ != target_) {
            const T next = current_ + (target_ - current_) * coefficient_;
            current_ = next == current_ ? target_ : Denormal::Flush(next);
        }
        return current_;
    }
    /// Fills `out` with n successive values.
    void Render(unsigned n, T* out) noexcept
    {
        for (unsigned i = 0; i < n; ++i)
            out[i] = Next();
    }

    void SetSnap(bool snap) noexcept { snap_ = snap; }
    void SetCoefficient(T coefficient) noexcept { coefficient_ = coefficient; }
    void SetCurrent(T current) noexcept { current_ = current; }
    T GetTarget() const noexcept { return target_; }
    T GetCurrent() const noexcept { return current_; }
    T GetCoefficient() const noexcept { return coefficient_; }
    bool GetSnap() const noexcept { return snap_; }

private:
    T target_ = 0;
    T current_ = 0;
    T coefficient_ = 1;
    bool snap_ = true;
};

} // namespace DSP
