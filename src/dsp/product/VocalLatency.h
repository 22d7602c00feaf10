#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace DSP {

class CrossfadeBypass;
class ModeUtilityProcessor;

/// The fixed processing latencies of the voice modes at the element's sample rate.
struct ModeLatencyTable {
    uint32_t vocoder = 0;
    /// By talkbox latency mode: 0 normal, 1 minimal.
    std::array<uint32_t, 2> talkbox{};
    /// By computer-voice mode.
    std::array<uint32_t, 3> compuSpeak{};

    unsigned SlowestCompuSpeakMode() const noexcept;
};

/// The switches the reported latency depends on.
struct LatencySwitches {
    bool harmonizer = false;
    bool vocoder = false;
    bool talkbox = false;
    bool compuSpeak = false;
    unsigned talkboxLatencyMode = 0;
    unsigned compuSpeakMode = 0;
    /// Counted only when every mode counts (true bypass off, or the maximum).
    bool vocoderCounted = false;
};

/// Keeps every path of the vocal element at one total latency: the lead, dry, harmony and vocoder paths
/// are delayed by the total, the talkbox and computer voice by the total minus their own analysis
/// latency. A change that keeps the total moves each path with its own crossfade; a change of the total
/// waits for the element's output to fade out, then moves every path at once and reports the new total.
/// Audio thread, except the static computation, which any thread may use.
class VocalLatency {
public:
    struct Stages {
        ModeUtilityProcessor* lead = nullptr;
        ModeUtilityProcessor* dry = nullptr;
        ModeUtilityProcessor* harmony = nullptr;
        ModeUtilityProcessor* vocoder = nullptr;
        ModeUtilityProcessor* talkbox = nullptr;
        ModeUtilityProcessor* compuSpeak = nullptr;
    };

    /// With true bypass off, every mode counts whatever is switched on, so the total never changes.
    static uint32_t ComputeLatency(const ModeLatencyTable& table, LatencySwitches switches, bool trueBypass) noexcept;
    static uint32_t MaxLatency(const ModeLatencyTable& table) noexcept;

    VocalLatency(const ModeLatencyTable& table, const Stages& stages, CrossfadeBypass& output,
        std::function<void()> latencyChanged);

    /// The total reported on the processing side.
    uint32_t GetTotal() const noexcept { return total_; }
    /// Sets the total at construction, before any delay is applied.
    void SetTotal(uint32_t samples) noexcept { total_ = pendingTotal_ = samples; }
    /// Brings the stages in line with the switches; called after each switch that may change latency.
    void MaybeUpdate(const LatencySwitches& switches, bool trueBypass);

    struct StageValues {
        uint32_t lead = 0;
        uint32_t harmony = 0;
        uint32_t vocoder = 0;
        uint32_t talkbox = 0;
        uint32_t compuSpeak = 0;
        bool operator==(const StageValues&) const = default;
    };
    const StageValues& GetStageValues() const noexcept { return stages_; }

private:
    /// Runs at the silent point of the output crossfade.
    void applyTotalChange(CrossfadeBypass* fader);

    ModeLatencyTable table_;
    Stages processors_;
    CrossfadeBypass* output_ = nullptr;
    std::function<void()> latencyChanged_;
    uint32_t total_ = 0;
    StageValues stages_;
    /// The latest total asked for; a change function reads it when it runs, so switches flipped during
    /// one fade end at the value they ask for last.
    uint32_t pendingTotal_ = 0;
};

} // namespace DSP
