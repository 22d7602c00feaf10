#pragma once

// One-pole followers with separate rise and fall coefficients, and a bank of them (one per lag or band).
// Updates are inline and never allocate; only setup does. Each object belongs to its owner's thread.

#include <cmath>
#include <cstdint>
#include <vector>

/// Follows a value quickly upwards and slowly downwards (or the other way round).
template <typename T> class RunningExp2 {
public:
    virtual ~RunningExp2() = default;

    /// 1 - exp(-1 / (t * updatesPerSecond)); a time of 0 or less follows at once.
    static T coefficientFor(float seconds, float updatesPerSecond) noexcept
    {
        if (!(seconds > 0.0f))
            return T(1);
        return T(1.0 - std::exp(-1.0 / (double(seconds) * double(updatesPerSecond))));
    }

    void setup(float riseSeconds, float fallSeconds, float updatesPerSecond, T initialValue) noexcept
    {
        initial = initialValue;
        rise = coefficientFor(riseSeconds, updatesPerSecond);
        fall = coefficientFor(fallSeconds, updatesPerSecond);
        state = initialValue;
    }

    T update(T x) noexcept
    {
        state += (x - state) * (x > state ? rise : fall);
        return state;
    }
    void reset() noexcept { state = initial; }

    T initial = 0;
    T rise = 1;
    T fall = 1;
    T state = 0;
};

/// A bank of rise/fall followers sharing their coefficients.
template <typename T> class RunningExps2 {
public:
    virtual ~RunningExps2() = default;

    void setup(uint32_t count, float riseSeconds, float fallSeconds, float updatesPerSecond, T initialValue)
    {
        RunningExp2<T> prototype;
        prototype.setup(riseSeconds, fallSeconds, updatesPerSecond, initialValue);
        elements.assign(count, prototype);
    }
    void reset() noexcept
    {
        for (auto& element : elements)
            element.reset();
    }

    std::vector<RunningExp2<T>> elements;
};
