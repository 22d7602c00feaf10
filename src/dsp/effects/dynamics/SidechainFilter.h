#pragma once

#include "dsp/blocks/IIRFilter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace DSP {
class IIRDesign;
class IIRDesignSet;
} // namespace DSP

namespace DSP::Dynamics {

/// Shapes what a compressor, limiter or gate listens to: none, high-pass, low-pass (plain second order
/// with a Q, or Butterworth following the slope), both, or a tilt of two shelves. One single-channel
/// cascade per audio channel; the cascades for one, two and four sections all exist from construction,
/// so a setting change only rewrites coefficients.
///
/// Threads: built where the element is built; setters, `process` and `reset` on the audio thread.
class SidechainFilter {
public:
    enum Mode : uint32_t { None = 0, Highpass, HighpassFlat, Lowpass, LowpassFlat, HighpassLowpass, Tilt };
    static constexpr unsigned kMaxSections = 8;
    static constexpr unsigned kValuesPerSection = 6;

    using Coefficients = std::span<const double>;

    /// The shared design of a set for this rate (kind 0 or 1), or a private one when there is no set.
    static std::shared_ptr<IIRDesign> makeDesign(int kind, IIRDesignSet* set, float sampleRate);

    SidechainFilter(unsigned channels, IIRDesignSet* designSet, float sampleRate);
    ~SidechainFilter();
    SidechainFilter(const SidechainFilter&) = delete;
    SidechainFilter& operator=(const SidechainFilter&) = delete;

    void setHighpass(std::optional<float> frequencyHz, std::optional<float> q, Coefficients explicitCoeffs = {});
    void setLowpass(std::optional<float> frequencyHz, std::optional<float> q, Coefficients explicitCoeffs = {});
    void setThrust(float percent, Coefficients explicitCoeffs = {});
    void setMode(uint32_t mode, Coefficients explicitCoeffs = {});
    void setSlope(int32_t slopeIndex, Coefficients explicitCoeffs = {});
    /// Loads the given coefficients (the first sections-of-this-mode of them), or designs new ones.
    void update(Coefficients explicitCoeffs = {});

    /// Channel by channel; inputs and outputs may be the same buffers.
    void process(unsigned frames, const float* const* inputs, float* const* outputs) noexcept;
    void reset() noexcept;

    /// Sections the current mode and slope run.
    unsigned sectionCount() const noexcept { return sectionsFor(filterMode_, slopeIndex_); }
    Coefficients coefficients() const noexcept { return coefficients_; }
    uint32_t mode() const noexcept { return filterMode_; }
    /// True when `process` only copies its inputs to its outputs.
    bool passesThrough() const noexcept { return filterMode_ == None || sectionCount() == 0; }
    float highpassHz() const noexcept { return highpassHz_; }
    float lowpassHz() const noexcept { return lowpassHz_; }
    float highpassQ() const noexcept { return highpassQ_; }
    float lowpassQ() const noexcept { return lowpassQ_; }

    static unsigned sectionsFor(uint32_t mode, int32_t slopeIndex) noexcept;
    static unsigned butterworthOrder(int32_t slopeIndex) noexcept;

private:
    using Chain = std::vector<std::unique_ptr<IIRFilter>>;

    void design();
    Chain* chainFor(unsigned sections) noexcept;
    void resetChain(unsigned sections) noexcept;

    unsigned channels_ = 0;
    uint32_t filterMode_ = None;
    int32_t slopeIndex_ = 1;
    float highpassHz_ = 50.0f;
    float lowpassHz_ = 18000.0f;
    float highpassQ_ = 0.707f;
    float lowpassQ_ = 0.707f;
    float thrustPercent_ = 0.0f;
    std::vector<double> coefficients_;
    std::shared_ptr<IIRDesign> design_;
    std::map<unsigned, Chain> chains_;
};

} // namespace DSP::Dynamics
