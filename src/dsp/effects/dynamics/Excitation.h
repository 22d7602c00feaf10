#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace DSP::Dynamics {

/// Two saturation shapes sampled over [-8, 8): an asymmetric sine shape that adds even harmonics,
/// and the symmetric soft clipper x / (1 + |x|). Built once and shared read-only.
class ExcitationLookupTable {
public:
    using Entry = std::pair<float, float>;
    using Generator = std::function<Entry(float)>;

    ExcitationLookupTable();
    /// Samples the generator at `count` even steps from `min`; throws std::bad_function_call when empty.
    void fill(float min, float max, uint32_t count, const Generator& generator);

    static Entry excitationShapes(float x, float p, float q);

    std::vector<Entry> entries;
    float scale = 0.0f;
    float offset = 0.0f;
    int32_t lastIndex = 0;
};

/// Harmonic exciter of the vintage mode: adds a shaped copy of the signal and brings the result back
/// to the input's power (0.5 s averages). Mode 0 is off, 1 blends both shapes, anything else uses the
/// first shape alone. Each band owns one; the table is shared.
///
/// Threads: built where the element is built; everything else on the audio thread.
class Excitation {
public:
    Excitation(unsigned channels, std::shared_ptr<const ExcitationLookupTable> table, float sampleRate);

    void setMode(uint32_t mode) noexcept;
    uint32_t mode() const noexcept { return mode_; }
    void reset() noexcept;
    void process(unsigned frames, float* const* channels) noexcept;

private:
    struct Smoother {
        float settleValue = 0.0f;
        float value = 0.0f;
        float coefficient = 1.0f;
        float step(float x) noexcept { return value += (x - value) * coefficient; }
        void settle() noexcept { value = settleValue; }
    };
    struct ChannelState {
        Smoother envelope;
        Smoother inputPower;
        Smoother outputPower;
    };

    float sampleRate_ = 0.0f;
    uint32_t mode_ = 0;
    std::shared_ptr<const ExcitationLookupTable> table_;
    std::vector<ChannelState> states_;
};

} // namespace DSP::Dynamics
