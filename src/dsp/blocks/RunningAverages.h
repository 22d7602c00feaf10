#pragma once

// Running averages updated once per sample on the processing thread: a one-pole exponential average,
// an exponentially weighted sum over the last N samples, and a Hann-weighted moving average, each with a
// bank holding one per channel or bin. Updates are inline and never allocate; only configure and reset
// may. Each object belongs to the thread that processes its owner.

#include "dsp/blocks/TimeConstant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <vector>

/// One-pole exponential average. A default object follows its input exactly (coefficient 1).
template <typename T> class RunningExp {
public:
    virtual ~RunningExp() = default;

    void setTimeConstant(float seconds, float sampleRate) noexcept
    {
        timeConstant = seconds;
        coefficient = DSP::TimeConstantCoefficient(seconds, sampleRate);
    }
    /// Users that want a mean square pass x squared.
    T update(T x) noexcept
    {
        value = value + coefficient * (x - value);
        return value;
    }
    void reset() noexcept { value = initial; }

    T initial = 0;
    T coefficient = 1;
    T value = 0;
    float timeConstant = 0;
};

/// A bank of exponential averages sharing their time constant.
template <typename T> class RunningExps {
public:
    virtual ~RunningExps() = default;

    void configure(uint32_t count, float timeConstant, float sampleRate, T initialValue)
    {
        RunningExp<T> prototype;
        prototype.initial = initialValue;
        prototype.setTimeConstant(timeConstant, sampleRate);
        prototype.value = initialValue;
        elements.clear();
        elements.resize(count, prototype);
        for (auto& element : elements)
            element.value = element.initial;
    }

    std::vector<RunningExp<T>> elements;
};

/// Sum over the last N inputs with weights falling from 1 to about `base` at the window's end, computed
/// as the difference of two exponential averages, so its cost does not depend on N. N = 0 passes the
/// input through. The result is not divided by N.
template <typename T> class RunningSum {
public:
    virtual ~RunningSum() = default;

    void reset(uint32_t windowLength, T initialValue, T base)
    {
        atRest = false;
        initial = initialValue;
        history.resize(windowLength, T(0));
        if (windowLength > 0) {
            coefficient = 1 - std::pow(base, T(1) / T(windowLength));
            // A NaN coefficient counts as non-zero, as it must not be hidden.
            gain = coefficient == T(0) ? T(0) : T(1) / coefficient;
        } else {
            coefficient = 0;
            gain = 0;
        }
        windowDecay = std::pow(1 - coefficient, T(windowLength));
        std::fill(history.begin(), history.end(), initial);
        leading = initial;
        trailing = initial * windowDecay;
        position = 0;
        atRest = true;
    }

    T update(T x) noexcept
    {
        atRest = false;
        if (history.empty())
            return x;
        // Both averages forget with (1 - k), so an error in either dies out; tiny values are flushed
        // before they turn denormal.
        leading = leading + coefficient * (x - leading);
        if (leading < kFlushBelow)
            leading = 0;
        trailing = trailing + coefficient * (history[position] * windowDecay - trailing);
        if (trailing < kFlushBelow)
            trailing = 0;
        history[position] = x;
        if (++position == history.size())
            position = 0;
        return (leading - trailing) * gain;
    }

    static constexpr T kFlushBelow = T(1e-30);

    bool atRest = false;
    uint32_t position = 0;
    std::vector<T> history;
    T initial = 0;
    T coefficient = 0;
    T windowDecay = 1;
    T gain = 0;
    T leading = 0;
    T trailing = 0;
};

template <typename T> class RunningSums {
public:
    virtual ~RunningSums() = default;

    void configure(uint32_t count, uint32_t windowLength, T initialValue, T base)
    {
        RunningSum<T> prototype;
        prototype.reset(windowLength, initialValue, base);
        elements.clear();
        elements.resize(count, prototype);
        for (auto& element : elements)
            if (!element.atRest)
                element.reset(windowLength, initialValue, base);
    }

    std::vector<RunningSum<T>> elements;
};

namespace DSP {

/// Hann-weighted moving average over an odd window of N = 2b + 1 samples, computed recursively with a
/// rotating phasor: (1/N) sum_j (1 - cos(pi (2j + 1) / N)) x[n - j]. A constant passes unchanged and the
/// output lags by b samples. Beside the sliding sums, a restart lane accumulates the same recursion from
/// zero and replaces them once per window, so rounding errors never outlive one window.
/// Not usable before configure (or the configuring constructor).
template <typename T> class SlidingWindowSmootherT {
public:
    SlidingWindowSmootherT() = default;
    SlidingWindowSmootherT(uint32_t halfWidth, T initialValue) { configure(halfWidth, initialValue); }

    void configure(uint32_t b, T initialValue)
    {
        atRest_ = false;
        halfWidth_ = b;
        initial_ = initialValue;
        const uint32_t n = 2 * b + 1;
        scale_ = T(1) / T(n);
        const double theta = 2.0 * std::numbers::pi / n;
        const double phi = std::numbers::pi / n;
        rotCos_ = b > 0 ? T(std::cos(theta)) : T(0);
        rotSin_ = b > 0 ? T(std::sin(theta)) : T(0);
        injectCos_ = b > 0 ? T(-std::cos(phi)) : T(0);
        injectSin_ = b > 0 ? T(std::sin(phi)) : T(0);
        reset();
    }

    /// Refills the window with the initial value. Nothing to do when no sample arrived since the last reset.
    void reset()
    {
        if (atRest_)
            return;
        const uint32_t n = 2 * halfWidth_ + 1;
        history_.assign(n, initial_);
        for (Lanes* lanes : {&a_, &b_, &p_})
            *lanes = {T(0), T(0)};
        position_ = 0;
        if (!(initial_ == T(0))) {
            T a = 0, b = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const T nextA = rotCos_ * a + rotSin_ * b + injectCos_ * initial_;
                const T nextB = rotCos_ * b - rotSin_ * a + injectSin_ * initial_;
                a = nextA;
                b = nextB;
            }
            a_.sliding = a;
            b_.sliding = b;
            p_.sliding = initial_ * T(n);
        }
        atRest_ = true;
    }

    T update(T x) noexcept
    {
        atRest_ = false;
        const T old = history_[position_];
        history_[position_] = x;
        ++position_;
        const Lanes d{x - old, x};
        const Lanes a{injectCos_ * d.sliding + (rotSin_ * b_.sliding + rotCos_ * a_.sliding),
            injectCos_ * d.restart + (rotSin_ * b_.restart + rotCos_ * a_.restart)};
        const Lanes b{injectSin_ * d.sliding + (rotCos_ * b_.sliding - rotSin_ * a_.sliding),
            injectSin_ * d.restart + (rotCos_ * b_.restart - rotSin_ * a_.restart)};
        const Lanes p{p_.sliding + d.sliding, p_.restart + d.restart};
        const T result = scale_ * (p.sliding + a.sliding);
        if (position_ == history_.size()) {
            position_ = 0;
            a_ = {a.restart, T(0)};
            b_ = {b.restart, T(0)};
            p_ = {p.restart, T(0)};
        } else {
            a_ = a;
            b_ = b;
            p_ = p;
        }
        return result;
    }

    bool atRest() const noexcept { return atRest_; }
    uint32_t halfWidth() const noexcept { return halfWidth_; }

private:
    struct Lanes {
        T sliding;
        T restart;
    };

    bool atRest_ = false;
    uint32_t halfWidth_ = 0;
    uint32_t position_ = 0;
    std::vector<T> history_;
    T initial_ = 0;
    T scale_ = 1;
    T rotCos_ = 0, rotSin_ = 0, injectCos_ = 0, injectSin_ = 0;
    Lanes a_{T(0), T(0)};
    Lanes b_{T(0), T(0)};
    Lanes p_{T(0), T(0)};
};

using SlidingWindowSmoother = SlidingWindowSmootherT<float>;

} // namespace DSP

/// A bank of Hann smoothers.
template <typename T> class RunningHanns {
public:
    virtual ~RunningHanns() = default;

    /// Existing smoothers stay; callers configure new ones themselves.
    void resize(uint32_t count) { elements.resize(count); }
    void configure(uint32_t count, uint32_t halfWidth, T initialValue)
    {
        elements.resize(count);
        for (auto& element : elements)
            element.configure(halfWidth, initialValue);
    }

    std::vector<DSP::SlidingWindowSmootherT<T>> elements;
};
