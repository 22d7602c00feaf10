/*
 * Scales all channels by one gain that glides to a level set in decibels. The setter stores the
 * linear target, and each block moves `currentGain_` towards it frame by frame, or applies it in
 * one pass once it has arrived.
 */
#include "dsp/effects/OutputGain.h"

#include "dsp/blocks/Vector.h"

#include <cmath>

namespace DSP::LoomcraftElements {

namespace {
constexpr float kDbToNepers = 0.115129255f; // ln 10 / 20
constexpr float kSilenceDb = -400.0f;
} // namespace

float OutputGain::LinearGain(float db)
{
    if (db < kSilenceDb)
        return 0.0f;
    // exp(db * ln 10 / 20) equals 10^(db / 20), so -20 dB gives 0.1.
    return std::exp(db * kDbToNepers);
}

OutputGain::OutputGain(ElementHost* host, float sampleRate, ChannelConfig config)
    : ElementDispatcher(host, String("Gain Element"), sampleRate, config)
{
    const float samples = sampleRate * kGlideSeconds;
    // 0.05 s at 48 kHz is 2400 samples, so each frame covers about 0.04 % of the distance left.
    smoothingCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(samples)));
    RegisterFloatParamFn(kGain, String("Gain"), {-60.0f, 10.0f}, 0.0f, &gainDb_, [this](float db) {
        SetGain(db);
    }).Units(String("dB"));
    CompleteParamRegistration();
}

OutputGain::~OutputGain() = default;

void OutputGain::SetGain(float db)
{
    targetGain_ = LinearGain(db);
    if (jumpOnSet_)
        currentGain_ = targetGain_;
}

void OutputGain::processInPlace(unsigned int frames, float* const* channels)
{
    const unsigned channelCount = GetNumChannels();
    // Cleared even for an empty block and not set again here, so later gains glide.
    jumpOnSet_ = false;
    if (channelCount == 0 || frames == 0)
        return;
    // Settled on its target the gain steps no more: each channel takes the same multiplies in one pass.
    if (RestShortcutsAllowed() && currentGain_ == targetGain_) {
        for (unsigned c = 0; c < channelCount; ++c)
            IPP::ScaleInPlace(frames, channels[c], currentGain_);
        return;
    }
    float reached = currentGain_;
    // Every channel starts from the same gain, so all of them follow one ramp.
    for (unsigned c = 0; c < channelCount; ++c) {
        float gain = currentGain_;
        float* samples = channels[c];
        for (unsigned i = 0; i < frames; ++i) {
            if (gain != targetGain_) {
                // Rounding can stall the step short of the target; the target is then taken, which
                // also lets the shortcut above apply.
                const float next = gain + (targetGain_ - gain) * smoothingCoefficient_;
                gain = next == gain ? targetGain_ : next;
            }
            samples[i] *= gain;
        }
        reached = gain;
    }
    currentGain_ = reached;
}

} // namespace DSP::LoomcraftElements
