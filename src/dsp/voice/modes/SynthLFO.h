#pragma once

#include "dsp/blocks/SmoothExp.h"

#include <cstdint>
#include <memory>

namespace Instrument {
class Wavetable;
}
namespace Util {
class Random;
}

namespace DSP {

/// The low-frequency modulation of one synthesizer voice: a control signal from 0 to 1 read from a
/// wavetable, or a random sample and hold (plain or smoothed) that changes twice per period.
/// Audio thread, SetWavetable included (it arrives inside a table-exchange command).
class SynthLFO {
public:
    enum class Mode : uint32_t { Wavetable = 0, SampleAndHold = 1, SmoothSampleAndHold = 2 };

    explicit SynthLFO(float sampleRate);
    ~SynthLFO();
    SynthLFO(SynthLFO&&) noexcept;
    SynthLFO& operator=(SynthLFO&&) noexcept;

    /// In wavetable mode without a table the buffer keeps its contents.
    void Render(float* buffer, uint32_t frames, uint32_t mode, float frequencyHz) noexcept;
    /// Moves on as Render would, for a block whose values nobody reads: wavetable mode advances its
    /// phase without reading the table and leaves the buffer alone; the sample-and-hold modes, whose
    /// draws must stay in step, render as usual.
    void Advance(float* buffer, uint32_t frames, uint32_t mode, float frequencyHz) noexcept;
    void Reset() noexcept;
    void SetWavetable(std::shared_ptr<Instrument::Wavetable> table) noexcept;

    float GetHeldValue() const noexcept { return heldValue_; }

private:
    using Smoother = SmoothExp<float, DenormalPolicy_Signed, SettlePolicy_Latch>;

    float draw() noexcept;

    std::shared_ptr<Instrument::Wavetable> wavetable_;
    float heldValue_ = 0.0f;
    std::shared_ptr<Smoother> smoother_;
    float phase_ = 0.0f;
    float sampleRate_ = 44100.0f;
    std::shared_ptr<Util::Random> random_;
};

} // namespace DSP
