#pragma once

#include <memory>

namespace DSP {

/// Amplitude envelope as the magnitude of the analytic signal: two chains of four second-order allpass
/// sections whose outputs are 90 degrees apart over the audio band. One sample in, one envelope value
/// out. A copy has its own filter state. Processing thread only, after Create.
class Enveloper {
public:
    Enveloper();
    ~Enveloper();
    Enveloper(const Enveloper& other);
    /// Copies the other's filter state into this one's.
    Enveloper& operator=(const Enveloper& other);

    /// Sets the coefficients and clears the state.
    void Create();
    /// Clears the state, keeping the coefficients.
    void Reset() noexcept;
    float Process(float x) noexcept;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace DSP
