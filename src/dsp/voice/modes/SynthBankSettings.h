#pragma once

#include <array>
#include <cstdint>

namespace DSP {

/// Everything the parameter setters write and every voice reads on each block.
struct SynthBankSettings {
    struct Oscillator {
        float waveshape = 0.0f; ///< table position 0..1
        float waveshapeLfoAmount = 0.0f;
        float waveshapeFollow = 0.0f; ///< how far the singer's level moves the table position
        float octave = 0.0f; ///< runs at 2^octave times the voice frequency
        float gain = 0.0f; ///< linear
        float pitchLfoAmount = 0.0f; ///< natural-log units: the frequency swings by e^amount
    };
    enum class NoiseMode : uint32_t { White = 0, Crush = 1 };

    float lfoFrequencyHz = 1.0f;
    float lfoShape = 0.0f;
    bool lfoEnabled = false;
    uint32_t lfoMode = 0;
    std::array<Oscillator, 3> oscillators{};
    float detuneCents = 0.0f;
    float noiseCrushFrequencyHz = 8000.0f;
    uint32_t noiseMode = 0;
    float noiseGain = 0.0f; ///< linear; at or below 1e-6 the noise is off
    float noiseLfoAmount = 0.0f; ///< -1..1, raises the crush rate
    float noiseVoiceFollow = 0.0f; ///< exponent of the crush rate's pitch following
};

} // namespace DSP
