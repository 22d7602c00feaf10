#pragma once

#include "dsp/effects/LoomcraftElement.h"

#include <memory>

namespace DSP {

/// The filter effect: one of four filter characters (two saturating ladders, a screaming
/// state-variable filter and the combo band filter), a cutoff that glides with a 20 ms time constant, a
/// crossfade through silence when the character changes, and a wet/dry mix after it, so the dry share
/// keeps sounding during the change.
///
/// Threads: setters, processing and reset on the audio thread (or under the host lock).
class LCFilter final : public LoomcraftElement {
public:
    static constexpr unsigned kCutoff = 4;
    static constexpr unsigned kResonance = 5;
    static constexpr unsigned kFilterType = 6;
    static constexpr unsigned kWetDry = 7;
    enum class Type : unsigned { NewYorkLowPass = 0, NewYorkHighPass = 1, Scream = 2, Combo = 3 };

    LCFilter(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate);
    ~LCFilter() override;

    unsigned GetAppliedType() const;
    float GetCurrentCutoff() const;

protected:
    void processInPlace(unsigned int frames, float* const* channels) override;
    void OnReset() override;
    unsigned GetOwnScratchBytes() const override;

private:
    struct Impl;
    void registerParams();

    std::unique_ptr<Impl> impl_;
};

} // namespace DSP
