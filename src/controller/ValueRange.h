#pragma once

/// The allowed values of a parameter, both ends included. A range is empty when its max is not at least its
/// min, which for floats includes a NaN bound. All empty ranges are equal to each other.
template <typename T> struct value_range {
    T min{};
    T max{};

    constexpr bool IsEmpty() const { return !(max >= min); }

    friend constexpr bool operator==(const value_range& a, const value_range& b)
    {
        if (a.IsEmpty() || b.IsEmpty())
            return a.IsEmpty() && b.IsEmpty();
        return a.min == b.min && a.max == b.max;
    }
};
