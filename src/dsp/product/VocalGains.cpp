/*
 * Maps control positions and decibel levels to gains, without any state. The harmony and synth
 * gains make their own test for off and then go through DbToLinear, while the doubler's pair stays
 * on the 0 to 100 scale.
 */
#include "dsp/product/VocalGains.h"

#include <cmath>

namespace DSP::VocalGains {

namespace {
// ln(10) / 20, which turns a power of ten into a plain exponential.
constexpr float kDbToNeper = 0.115129255f;
constexpr float kSilenceDb = -400.0f;
constexpr float kHarmonyFloorDb = -30.0f;
constexpr double kEMinusOne = 1.7182819;
constexpr float kGainMin = 0.0f;
constexpr float kGainMax = 100.0f;
constexpr float kDoublerMax = 100.0f;
} // namespace

float DbToLinear(float db) noexcept { return db < kSilenceDb ? 0.0f : std::exp(db * kDbToNeper); }

float HarmonyVoiceLinearGain(float percent) noexcept
{
    if (!HarmonyVoiceActive(percent))
        return 0.0f;
    // 50 percent gives -30 + 15 = -15 dB, a factor of about 0.178.
    return DbToLinear(kHarmonyFloorDb - kHarmonyFloorDb * percent / 100.0f);
}

float SynthGainLinear(float db, float rangeMinimumDb) noexcept { return db == rangeMinimumDb ? 0.0f : DbToLinear(db); }

std::pair<float, float> DoublerVoiceGains(float doubler) noexcept
{
    const float half = kDoublerMax / 2.0f;
    // Position 0 gives ln(1) = 0 and position 1 gives ln(e) = 1, hence 100. A doubler value of 25
    // is position 0.5 and returns about {62, 0}; 75 returns about {0, 62}.
    auto curve = [](double position) {
        return static_cast<float>(kGainMin + (kGainMax - kGainMin) * std::log(1.0 + kEMinusOne * position));
    };
    if (doubler < half)
        return {curve(half > 0.0f ? doubler / half : 0.0), kGainMin};
    return {0.0f, curve(kDoublerMax > half ? (doubler - half) / (kDoublerMax - half) : 0.0)};
}

} // namespace DSP::VocalGains
