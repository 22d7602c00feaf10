#pragma once

#include "dsp/meter/ResultBase.h"

#include <vector>

// Records of the level meter's streams. Amplitudes and powers are linear; views convert to dB.

namespace DSP::Meter::Level {

/// The measurements of one channel of one level stream.
struct ChannelLevels {
    /// Stands for "no value" in the dB fields and in the loudness maxima before anything was measured.
    static constexpr float kNoValue = -400.0f;

    float peak = 0.0f;
    float peakHold = 0.0f;
    float peakMax = 0.0f;
    float peakK = 0.0f;
    float peakHoldK = 0.0f;
    float peakMaxK = 0.0f;
    float rms = 0.0f;
    float rmsHold = 0.0f;
    float rmsMax = 0.0f;
    float rmsK = 0.0f;
    float rmsHoldK = 0.0f;
    float lraLow = kNoValue;
    float lraHigh = kNoValue;
    float momentary = 0.0f;
    float shortTerm = 0.0f;
    float integrated = 0.0f;
    float momentaryHold = 0.0f;
    float momentaryMax = kNoValue;
    float shortTermMax = kNoValue;
    float integratedMax = kNoValue;
    float leqMomentary = 0.0f;
    float leqShortTerm = 0.0f;
    float leqLongTerm = 0.0f;
    float targetGain = 0.0f;
    bool over = false;
    bool loudnessOver = false;
    std::int32_t overCount = 0;
    checked_value<std::int64_t> maxSamplePeakPos;
    checked_value<std::int64_t> maxTruePeakPos;
    checked_value<std::int64_t> maxMomentaryPos;
    checked_value<std::int64_t> maxShortTermPos;
    checked_value<std::int64_t> truePeakOverTargetPos;
    checked_value<std::int64_t> maxSmoothedRmsPos;
    checked_value<std::int64_t> minSmoothedRmsPos;
    float maxSamplePeak = 0.0f;
    float maxTruePeak = 0.0f;
    float meanSquare = 0.0f;
    float maxSmoothedRms = 0.0f;
    float minSmoothedRms = 0.0f;
    float dcMean = 0.0f;
};

/// One block's levels of a level stream; the first `channelCount` entries of `channels` are valid.
class LevelResult : public ResultBase {
public:
    static constexpr std::uint32_t kFixedBytes = 72;
    static constexpr std::uint32_t kChannelBytes = 240;
    /// The most channels a channel layout yields.
    static constexpr std::size_t kDefaultChannels = 24;

    std::uint32_t getByteSize() const override
    {
        return kFixedBytes + kChannelBytes * static_cast<std::uint32_t>(channels.size());
    }

    std::uint32_t frames = 0;
    std::uint32_t channelCount = 0;
    /// Filled in place, never resized by the producer.
    std::vector<ChannelLevels> channels = std::vector<ChannelLevels>(kDefaultChannels);
};

/// One block of the loudness history: momentary, short-term and integrated loudness power, and the
/// channels' mean square.
class LoudnessHistoryResult : public ResultBase {
public:
    static constexpr std::uint32_t kFixedBytes = 96;
    static constexpr std::size_t kValueCount = 4;
    enum Index : std::size_t { kMomentary = 0, kShortTerm = 1, kIntegrated = 2, kMeanSquare = 3 };

    std::uint32_t getByteSize() const override { return kFixedBytes + 4u * static_cast<std::uint32_t>(values.size()); }

    std::uint32_t frames = 0;
    /// Frames processed since the measurements were last reset, before this block.
    std::uint64_t elapsedFrames = 0;
    std::vector<float> values = std::vector<float>(kValueCount, 0.0f);
    /// Set in the first block after a reset of the measurements.
    bool reset = false;
    checked_value<unsigned int> streamIndex;
};

/// One block's RMS of every channel, for the surround view.
class SurroundResult : public ResultBase {
public:
    static constexpr std::uint32_t kFixedBytes = 80;

    std::uint32_t getByteSize() const override { return kFixedBytes + 4u * static_cast<std::uint32_t>(rms.size()); }

    std::uint32_t frames = 0;
    /// Written for the element's channels, never resized by the producer.
    std::vector<float> rms = std::vector<float>(LevelResult::kDefaultChannels, 0.0f);
    bool reset = false;
};

} // namespace DSP::Meter::Level
