#pragma once

#include "dsp/effects/SmoothedControl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {
class IIRFilter;
}

namespace DSP::Delay {

/// A stereo delay whose two lines feed each other (ping-pong), with a low-pass and a high-pass
/// inside the loop, an optional band-pass on the delayed signal (one stage, or two in "hard" mode),
/// a stereo spread of the delayed signal and a wet/dry mix. Every control glides through a one-pole
/// smoother, and a new delay time glides the read position over 200 ms instead of jumping. The lines
/// hold 7 s; the longest time is 3500 ms.
///
/// Threads: audio thread only, setters included. Everything is allocated at construction.
class PingPongDelay final {
public:
    static constexpr float kMaxDelayMs = 3500.0f;
    static constexpr float kGlideMs = 200.0f;

    PingPongDelay(unsigned channelCount, bool resetOnTimeChange, float sampleRate);
    virtual ~PingPongDelay();
    PingPongDelay(const PingPongDelay&) = delete;
    PingPongDelay& operator=(const PingPongDelay&) = delete;

    virtual void Process(unsigned frames, float* const* channels);
    virtual void Reset();

    void SetDelayTime(float ms);
    void SetFeedback(float percent);
    void SetSpread(float percent);
    void SetModulationRate(float hz);
    void SetModulationDepth(float percent);
    void SetLowpassCutoff(float hz);
    void SetHighpassCutoff(float hz);
    void SetWetGain(float percent);
    void SetDryGain(float percent);
    void SetBandpassFrequency(float hz);
    void SetBandpassQ(float q);
    void SetBandpassBypassed(bool bypassed) { bandpassBypassed_ = bypassed; }
    void SetBandpassHard(bool hard) { bandpassHard_ = hard; }
    void SetModulationEnabled(bool enabled) { modulationEnabled_ = enabled; }
    void SetFixedRouting(bool fixed) { fixedRouting_ = fixed; }
    /// Runs every frame through the general step, never as passes over a settled stretch; the two
    /// give the same output, and the general step is the reference the passes are checked against.
    void SetFrameByFrame(bool on) { frameByFrame_ = on; }

    float GetRequestedTime() const { return requestedTime_; }
    float GetTargetTime() const { return targetTime_; }
    float GetCurrentTime() const { return currentTime_; }
    bool IsBandpassBypassed() const { return bandpassBypassed_; }
    bool IsBandpassHard() const { return bandpassHard_; }
    /// The make-up gain the band-pass settings ask for; it applies whether or not the band-pass is on.
    static float MakeupGain(float frequencyHz, float q);
    /// How many times the band-pass has been redesigned; it is only redone when its settings moved.
    std::uint64_t GetBandpassDesigns() const { return bandpassDesigns_; }

protected:
    virtual void UpdateModulation();
    virtual void Advance();
    virtual float LineInput(unsigned channel, unsigned frame, float* const* channels, float feedbackGain);
    virtual float Shape(float sample) { return sample; }
    virtual void FilterFeedback();
    virtual void ApplyBandPass();
    virtual void ApplyFeedback();

private:
    void LoadLoopFilters();
    void LoadBandpass(float frequencyHz, float q);
    unsigned DelaySamples(float ms) const;
    void ProcessFrame(unsigned frame, float* const* channels);
    /// How many frames from here may run as passes over the block: none while the time glides or a
    /// smoothed filter setting still moves, and never so many that a read would meet a write of the
    /// same stretch.
    unsigned SettledFrames(unsigned frames) const;
    void ProcessSettled(unsigned first, unsigned count, float* const* channels);

    unsigned channelCount_ = 0;
    float sampleRate_ = 48000.0f;
    bool resetOnTimeChange_ = false;
    std::vector<float> wet_;
    std::vector<float> readSamples_;
    std::vector<float> feedbackSamples_;
    // Per channel, a stretch of the loop's signal for the settled passes: read, filtered, then wet.
    std::vector<std::vector<float>> stretch_;
    SmoothedControl wetGain_;
    SmoothedControl dryGain_;
    float currentTime_ = 3501.0f;
    float targetTime_ = 3501.0f;
    float requestedTime_ = 3501.0f;
    float glideStep_ = 0.0f;
    float glideTime_ = kGlideMs;
    float modulationRate_ = 2.0f;
    float modulationDepth_ = 50.0f;
    float modulationDepthMs_ = 0.0f;
    float feedbackPercent_ = 20.0f;
    std::vector<SmoothedControl> feedbackGains_;
    bool modulationEnabled_ = false;
    SmoothedControl lowpassCutoff_;
    SmoothedControl highpassCutoff_;
    std::vector<std::unique_ptr<IIRFilter>> feedbackLowpass_;
    std::vector<std::unique_ptr<IIRFilter>> feedbackHighpass_;
    std::uint8_t denormalCounter_ = 0;
    SmoothedControl spread_;
    std::vector<std::vector<float>> lines_;
    std::uint32_t lineLength_ = 1;
    std::uint32_t writeIndex_ = 0;
    float readPosition_ = 0.0f;
    SmoothedControl makeupGain_;
    std::vector<float> route_;
    bool bandpassBypassed_ = false;
    SmoothedControl bandpassFrequency_;
    SmoothedControl bandpassQ_;
    bool bandpassHard_ = false;
    std::vector<std::unique_ptr<IIRFilter>> bandpass1_;
    std::vector<std::unique_ptr<IIRFilter>> bandpass2_;
    bool fixedRouting_ = false;
    bool frameByFrame_ = false;
    // The design last loaded into the band-pass filters, so an unchanged one is not redone per frame.
    float loadedBandpassFrequency_ = -1.0f;
    float loadedBandpassQ_ = -1.0f;
    std::uint64_t bandpassDesigns_ = 0;
};

} // namespace DSP::Delay
