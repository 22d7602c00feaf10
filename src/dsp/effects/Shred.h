#pragma once

#include "dsp/effects/LoomcraftElement.h"

#include <memory>

namespace DSP {

namespace RepeatShredder {
class RepeatShredder;
}

/// The shred effect: captures a note-length stretch of the input (of the host's tempo or a manual
/// one), repeats it in a one-bar cycle at the repeat division, optionally chops the repeats into shreds
/// whose length follows one control, and mixes the result with the input. The engine starts on the
/// next beat after construction or a reset.
///
/// Threads: setters, reset and processing on the audio thread.
class Shred final : public LoomcraftElement {
public:
    static constexpr unsigned kWetDry = 4;
    static constexpr unsigned kUseHostTempo = 5;
    static constexpr unsigned kManualTempo = 6;
    static constexpr unsigned kShredLength = 7;
    static constexpr unsigned kRepeatDivision = 8;
    static constexpr unsigned kCaptureDivision = 9;
    static constexpr float kMaxCaptureMs = 4000.0f;
    static constexpr float kDefaultTempo = 120.0f;

    Shred(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate);
    ~Shred() override;

    RepeatShredder::RepeatShredder& GetShredder() { return *shredder_; }
    float GetLastTempo() const { return lastTempo_; }

    /// The capture and cycle lengths that a timing update would hand over, in ms.
    float CaptureMs() const;
    double CycleMs() const;
    /// The shred length in ms for the current settings, 0 when shredding is off by the length control.
    double ShredMs() const;

protected:
    void processInPlace(unsigned int frames, float* const* channels) override;
    void OnReset() override;

private:
    void registerParams();
    float HostTempo() const;
    float WorkingTempo() const;
    float UpdateTiming(bool forced);
    void UpdateRepeat();
    void UpdateShred();

    std::unique_ptr<RepeatShredder::RepeatShredder> shredder_;
    float wetDry_ = 50.0f;
    float manualTempo_ = 305.0f;
    float shredLength_ = 50.0f;
    float lastTempo_ = 0.0f;
    bool tempoKnown_ = false;
    bool useHostTempo_ = false;
    bool started_ = false;
    unsigned captureDivision_ = 8;
    unsigned repeatDivision_ = 1;
};

} // namespace DSP
