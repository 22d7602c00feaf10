#pragma once

#include "base/CheckedValue.h"
#include "dsp/effects/LoomcraftElement.h"

#include <memory>

namespace DSP::LoomcraftElements {

/// The delay effect: the ping-pong delay with its time either free in milliseconds or a note value
/// of the host tempo, feedback, spread, wet/dry mix, loop filters and band-pass. While synced it
/// follows the host's tempo from block to block.
///
/// Threads: setters, reset and `processInPlace` on the audio thread.
class LCDelay final : public LoomcraftElement {
public:
    static constexpr unsigned kDelayTime = 4;
    static constexpr unsigned kDelaySyncRate = 5;
    static constexpr unsigned kUseHostSyncRate = 6;
    static constexpr unsigned kFeedbackAmount = 7;
    static constexpr unsigned kDelaySpread = 8;
    static constexpr unsigned kDelayWetDry = 9;
    static constexpr unsigned kModulationRate = 10;
    static constexpr unsigned kModulationDepth = 11;
    static constexpr unsigned kHighpassCutoff = 12;
    static constexpr unsigned kLowpassCutoff = 13;
    static constexpr unsigned kBandpassEnable = 14;
    static constexpr unsigned kBandpassFrequency = 15;
    static constexpr unsigned kBandpassQ = 16;
    static constexpr unsigned kBandpassHardEnable = 17;

    /// The time used while synced and the host gives no tempo.
    static constexpr float kUntimedDelayMs = 145.0f;

    LCDelay(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate);
    ~LCDelay() override;

    /// The time the processor was last asked for, in ms.
    float GetRequestedDelayMs() const;
    /// Beats of a "Delay Sync Rate" option.
    static double SyncRateBeats(unsigned option);
    /// The wet and dry gains in percent for a mix in percent, along a quarter cosine.
    static void WetDryGains(float mixPercent, float& wetPercent, float& dryPercent);

protected:
    void OnReset() override;
    void processInPlace(unsigned int frames, float* const* channels) override;

private:
    struct Settings;

    void registerParams();
    void UpdateDelayTime();
    void UpdateWetDry();

    std::unique_ptr<Settings> settings_;
};

} // namespace DSP::LoomcraftElements
