#pragma once

#include "base/CheckedValue.h"

#include <memory>

namespace IPP {
struct RandUniformState;
}

namespace Util {

/// Uniform random floats over a closed range, from the same 15-bit generator as the noise sources, so that a
/// given seed always gives the same values. One thread at a time.
class Random {
public:
    /// Values from `min` to `max`; the seed is the current time when none is given.
    Random(float min, float max, checked_value<int> seed = {});
    /// Takes any {min, max} range, such as a parameter's `value_range<float>`.
    template <typename Range>
    explicit Random(const Range& range, checked_value<int> seed = {})
        : Random(range.min, range.max, seed)
    {
    }
    ~Random();
    Random(const Random&) = delete;
    Random& operator=(const Random&) = delete;

    /// min + (a 15-bit draw) * (max - min) / 32767.
    float NextFloat() noexcept;
    int GetSeed() const noexcept { return seed_; }

private:
    struct FreeState {
        void operator()(IPP::RandUniformState* state) const noexcept;
    };

    int seed_ = 0;
    std::unique_ptr<IPP::RandUniformState, FreeState> generator_;
};

} // namespace Util
