#pragma once

#include "dsp/framework/ElementDispatcher.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Controller {
class WaveshaperController;
}

namespace DSP::Waveshaper {

class PiecewiseCurve;

/// Pre gain, waveshape and post gain on every channel, in place. The waveshape lives twice: the UI
/// thread edits and loads its own copy and hands a finished copy to the audio thread by a command, so
/// the audio thread never allocates; it only resamples its table when "Tension Scale" changes and
/// re-smooths it when "Smoothing" changes. The waveshape is saved as the element's extra state.
///
/// Threads: processing, the reset hook, the parameter setters and the commands' audio parts on the
/// audio thread; extra state, the refresh hook, the custom set functions and the controller on the UI thread.
class Waveshaper final : public ElementDispatcher {
public:
    static constexpr unsigned kPreGain = 0;
    static constexpr unsigned kPostGain = 1;
    static constexpr unsigned kLogMode = 2;
    static constexpr unsigned kSmoothing = 3;
    static constexpr unsigned kTensionScale = 4;
    static constexpr std::uint32_t kMagic = 0xAFBD8891u;
    static constexpr std::uint32_t kVersion = 2;

    Waveshaper(ElementHost* host, ChannelConfig config, float sampleRate);
    ~Waveshaper() override;

    /// UI thread: posts a copy of the UI waveshape to the audio thread.
    void UpdateExtraParams();
    Controller::WaveshaperController& GetController();

    /// The UI copy's waveshape, for views and tests.
    const PiecewiseCurve& GetUICurve() const;
    bool IsUIBipolar() const;
    /// Audio-thread copy, for tests run between blocks.
    const PiecewiseCurve& GetDSPCurve() const;
    bool IsDSPBipolar() const;
    float GetDSPSmoothing() const;
    float GetUISmoothing() const;

    /// The waveshape format of a curve and flag (magic, version 2, curve, flag byte).
    static std::vector<std::uint8_t> WriteWaveshape(const PiecewiseCurve& curve, bool bipolar);

    bool HasExtraState() override { return true; }
    unsigned GetExtraBytesSize() const override;
    void WriteDefaultExtraBytes(std::span<std::uint8_t> buffer) override;
    unsigned GetDefaultExtraBytesSize() override;
    void WriteExtraBytes(std::span<std::uint8_t> buffer) override;
    void ReadExtraBytes(std::span<const std::uint8_t> buffer) override;

protected:
    void processInPlace(unsigned int frames, float* const* channels) override;
    void OnReset() override;
    void OnParamsUpdated(bool changed) override;

private:
    struct Impl;
    class UpdateExtraParamsCommand;

    void CustomSetTensionScale(float value);
    void CustomSetSmoothing(float value);

    std::unique_ptr<Impl> impl_;
};

} // namespace DSP::Waveshaper
