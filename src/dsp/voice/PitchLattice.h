#pragma once

#include <cstdint>

namespace DSP::Synapse {

/// Costs at or above this stand for an unreachable path.
inline constexpr float kUnreachableCost = 1e30f;

/// One pitch candidate of an analysis frame: its position x = 32 ln(f0 / 1 Hz), the cost of choosing it
/// locally (1 - clarity) and its clarity.
struct PitchCandidate {
    float x = 0;
    float localCost = 1;
    float clarity = 0;
};

} // namespace DSP::Synapse

// TEMPORARY until the path search lands
namespace DSP::Synapse {
class PitchLattice {
public:
    void setPeriod(uint32_t p) noexcept { period_ = p; }
    uint32_t states() const noexcept { return states_; }
    uint32_t rows() const noexcept { return rows_; }
    void configure(uint32_t s, uint32_t r) { states_ = s; rows_ = r; }
    void reset() noexcept {}
    const PitchCandidate& push(const PitchCandidate* c, uint32_t, float, float, uint32_t) noexcept { return c[0]; }
    float bestCost() const noexcept { return kUnreachableCost; }
private:
    uint32_t period_ = 1, states_ = 0, rows_ = 0;
};
}
