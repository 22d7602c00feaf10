#pragma once

#include <utility>

/// A value that may be absent: the result of parsers, searches and look-ups, and the type of optional
/// arguments. A default-constructed one is not valid. A plain value type; any thread.
template <typename T> struct checked_value {
    T m_val{};
    bool m_bValid = false;

    constexpr checked_value() = default;
    // Implicit on purpose: an optional argument is given by simply passing the value.
    constexpr checked_value(const T& value)
        : m_val(value)
        , m_bValid(true)
    {
    }
    constexpr checked_value(const T& value, bool valid)
        : m_val(value)
        , m_bValid(valid)
    {
    }

    constexpr bool IsValid() const noexcept { return m_bValid; }
    constexpr explicit operator bool() const noexcept { return m_bValid; }
    constexpr const T& Value() const noexcept { return m_val; }
    /// The value when valid, otherwise `fallback`.
    constexpr T ValueOr(const T& fallback) const { return m_bValid ? m_val : fallback; }

    friend constexpr bool operator==(const checked_value& a, const checked_value& b)
    {
        return a.m_bValid == b.m_bValid && (!a.m_bValid || a.m_val == b.m_val);
    }
};
