#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

/// A non-owning view of `size()` consecutive elements. The pointer may be null when the view is empty.
/// The viewed memory must outlive the view. A plain value type; any thread.
template <typename T> class array_ref {
public:
    using value_type = T;
    using iterator = const T*;

    constexpr array_ref() noexcept = default;
    constexpr array_ref(const T* data, std::size_t count) noexcept
        : data_(data)
        , size_(count)
    {
    }
    // A view of const elements (array_ref<const char* const>) still views a vector of the plain type.
    array_ref(const std::vector<std::remove_const_t<T>>& values) noexcept
        : data_(values.empty() ? nullptr : values.data())
        , size_(values.size())
    {
    }
    template <std::size_t N>
    constexpr array_ref(const T (&values)[N]) noexcept
        : data_(values)
        , size_(N)
    {
    }

    constexpr const T* data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    constexpr const T* begin() const noexcept { return data_; }
    constexpr const T* end() const noexcept { return data_ + size_; }

private:
    const T* data_ = nullptr;
    std::size_t size_ = 0;
};
