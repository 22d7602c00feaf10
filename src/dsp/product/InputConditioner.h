#pragma once

#include "dsp/blocks/ChannelConfig.h"
#include "dsp/effects/dynamics/Dynamics.h"
#include "dsp/voice/modes/StateVariableFilter.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace DSP {

class ElementDispatcher;
class ElementHost;
class IIRDesignSet;

/// The options both fixed compressors are built with: one band, the compressor only.
Dynamics::Dynamics::Options FixedCompressorOptions() noexcept;
/// Makes a compressor child for a channel layout; the element's is `MakeDynamicsFactory`, tests may
/// substitute their own.
using DynamicsFactory
    = std::function<std::unique_ptr<ElementDispatcher>(ChannelConfig, const Dynamics::Dynamics::Options&)>;
/// Builds real dynamics elements sharing `designs` (kept alive by the factory).
DynamicsFactory MakeDynamicsFactory(ElementHost* host, std::shared_ptr<IIRDesignSet> designs, float sampleRate);
/// Takes a newly built child into the element, so that commands, parameters and resets reach it.
using ChildRegistration = std::function<void(ElementDispatcher&)>;

enum class DynamicsPreset { InputConditioner, ModeBus };

/// Writes one of the two fixed compressor settings through the child's own setters (DSP side), in a
/// fixed order, as a host change would: the child clamps to its ranges.
void WriteDynamicsPreset(ElementDispatcher& child, DynamicsPreset preset);

/// The compressor of the summed synthesizer modes, with 11 dB of make-up gain. Throws when the
/// registration is empty; the child is then destroyed again.
std::unique_ptr<ElementDispatcher> CreateModeBusDynamics(
    ChannelConfig config, const DynamicsFactory& factory, const ChildRegistration& registration);

/// Prepares the singer's mono signal for analysis and resynthesis: a gentle 70 Hz high-pass (Q 0.2)
/// followed by a +10 dB shelf above 2 kHz. It also owns a mono compressor child with its fixed
/// settings; the compressor takes part in the element's commands and resets but does not shape the
/// analysis signal. Create on the UI thread while the element is built; the rest on the audio thread.
class InputConditioner {
public:
    static constexpr double kHighPassHz = 70.0;
    static constexpr double kHighPassK = 5.0; // 1 / Q, Q = 0.2
    static constexpr double kShelfHz = 2000.0;
    static constexpr double kShelfGainRoot = 1.333521432163324; // 10^(1/8): the shelf lifts by its fourth power
    static constexpr double kShelfK = 1.4142135623730951; // 1 / Q, Q = 0.7071

    /// Throws when the registration is empty.
    static std::unique_ptr<InputConditioner> Create(
        float sampleRate, const DynamicsFactory& factory, const ChildRegistration& registration);
    ~InputConditioner();
    InputConditioner(const InputConditioner&) = delete;
    InputConditioner& operator=(const InputConditioner&) = delete;

    /// y = shelf(highpass(x)); `output` is fully overwritten and may be `input`.
    void Process(const float* input, float* output, unsigned frames) noexcept;
    /// The same as a pass for another filter to run beside its own (see `Filter::HighPassThenShelfPass`);
    /// `Finish` runs it if none has, before `output` is read.
    Filter::HighPassThenShelfPass Pass(const float* input, float* output, unsigned frames) noexcept;
    void Finish(Filter::HighPassThenShelfPass& pass) noexcept;
    void Reset();

    double GetHighPassG() const noexcept { return highPassG_; }
    double GetShelfG() const noexcept { return shelfG_; }
    ElementDispatcher& GetCompressor() noexcept { return *compressor_; }

private:
    explicit InputConditioner(float sampleRate);
    void restartIfNotFinite() noexcept;

    Filter::SvfChannelState highPassChannel_;
    double highPassG_ = 0.0;
    Filter::SvfChannelState shelfChannel_;
    double shelfG_ = 0.0;
    std::unique_ptr<ElementDispatcher> compressor_;
};

} // namespace DSP
