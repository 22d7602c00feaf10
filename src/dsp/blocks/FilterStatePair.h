#pragma once

#include <cstdint>
#include <vector>

namespace DSP {

/// The two integrator states of zero-delay-feedback state-variable filters, one pair per channel.
/// Resize allocates (configuration time); Zero does not. One thread.
class FilterStatePair {
public:
    void Resize(uint32_t channels);
    void Zero() noexcept;

    std::vector<double> first;
    std::vector<double> second;
};

} // namespace DSP
