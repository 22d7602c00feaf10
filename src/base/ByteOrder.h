#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace Util {

/// The byte-order modes of streams and files: 0 and 1 store values little-endian, any other mode big-endian.
constexpr bool IsLittleEndianMode(int mode) noexcept { return mode == 0 || mode == 1; }

/// The value with its bytes in the opposite order.
template <typename T> T ReverseBytes(T value) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

/// Puts a value's bytes in the order `mode` stores, from this machine's order, or takes them back: the same step.
template <typename T> T ToStoredOrder(T value, int mode) noexcept
{
    const bool storesBig = !IsLittleEndianMode(mode);
    if (sizeof(T) > 1 && storesBig != (std::endian::native == std::endian::big))
        return ReverseBytes(value);
    return value;
}

} // namespace Util
