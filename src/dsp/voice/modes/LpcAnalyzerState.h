#pragma once

// The working state of a computer-voice analyser, shared by its analysis and resynthesis halves.

#include "dsp/blocks/EnvelopeFollower.h"
#include "dsp/blocks/FrameQueue.h"
#include "dsp/blocks/MultichannelBuffer.h"
#include "dsp/blocks/PolyphaseTable.h"
#include "dsp/voice/modes/LpcAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace DSP {

/// Whether a model runs at its own processing rate at this host rate.
inline bool convertsRate(const CompuSpeak::LpcSettings& s, float hostRate) noexcept
{
    return s.useProcessingRate != 0 && s.processingRate != hostRate;
}

struct CompuSpeak::LpcAnalyzer::State {
    State(uint32_t carrierChannels, uint32_t maxBlock, float rate)
        : maxBlockFrames(maxBlock)
        , hostRate(rate)
        , channels(carrierChannels)
        , carrierIn(int32_t(carrierChannels))
        , carrierOut(int32_t(carrierChannels))
    {
    }

    uint32_t maxBlockFrames;
    float hostRate;
    uint32_t channels;
    LpcSettings settings;
    float gainSmoothingTime = 5.0f;
    float voicingSmoothingTime = 5.0f;
    uint32_t holdFrames = 0;
    float frameHoldSeconds = 0.0f;
    uint32_t updateInterval = 2;
    float updatePeriod = 0.0f;
    float coefficientSmoothingTime = 20.0f;
    float voicedNoise = 0.0f;
    float bitsRateFactor = 1.0f;
    int32_t bitsPosition = 0;
    float glideTime = 0.0f;
    float batsAmount = 0.0f;
    float noiseLevel = 1.0f;
    uint32_t holdCountdown = 0;
    uint32_t samplesToUpdate = 0;

    // Rate conversion. Processing-rate sample j stands for host time j x ratio; output sample t reads the
    // processing-rate stream at (t - latency) / ratio, which the latency keeps behind what is converted.
    bool converting = false;
    double ratio = 1.0;
    uint32_t latency = 0;
    PolyphaseTable downFilter;
    PolyphaseTable upFilter;
    uint32_t downTaps = 0;
    int32_t keepIn = 0;
    int32_t keepOut = 0;
    MultichannelBuffer<float> carrierIn;
    MultichannelBuffer<float> carrierOut;
    // A channel whose carrier has matched channel 0's bit for bit since a reset, or since its kept input
    // was last found equal to channel 0's, rests: its input is not stored and its conversion down is a
    // copy of channel 0's. When its carrier parts it takes channel 0's kept input first, which is what it
    // would hold had it run throughout. Bit c stands for channel c; bit 0 is never set.
    uint32_t resting = 0;
    bool shareChannels = true;
    // The kept stretch of each carrier buffer starts here, a block's new samples following it. It moves
    // back to the buffer's start only when a block would not fit behind it: moving it every block cost
    // more than the block's own conversion at a few dozen frames.
    uint32_t inStart = 0;
    uint32_t outStart = 0;
    /// The most processing-rate samples one call converts.
    uint32_t mostMade = 0;
    FrameQueue voiceQueue;
    uint64_t hostCount = 0;
    uint64_t fpMade = 0;
    uint64_t fpOutBase = 0;
    uint64_t frameIndex = 0;
    int64_t voiceBase = 0;

    // The "Bits" sample-and-hold.
    std::vector<float> held;
    float reducerPhase = 1.0f;

    LpcAnalysisSetup setup;
    std::vector<LpcLatticeState> lattice;
    OnePoleSmoother gainSmoother;
    OnePoleSmoother voicingSmoother;
    LpcFrameResult result;
    float coefficientSmoothing = 1.0f;
    std::vector<float> appliedCoefficients;
    std::vector<float> previousCoefficients;
    int32_t glidePosition = 0;
    bool glideActive = false;
    float fraction = 1.0f;
    uint32_t noiseSeed = 1;
    float cachedNormal = 0.0f;
    bool hasCachedNormal = false;
    EnvelopeFollower envelopeFollower;
    uint32_t analysedFrames = 0;

    bool rests(uint32_t c) const noexcept { return (resting >> c & 1u) != 0; }
    /// Every channel but the first that a call can carry.
    uint32_t allResting() const noexcept
    {
        const uint32_t n = std::min<uint32_t>(channels, MultichannelBufferView<float>::kMaxChannels);
        return n > 1 ? ((1u << n) - 1u) & ~1u : 0u;
    }

    float analysisRate() const noexcept
    {
        return convertsRate(settings, hostRate) ? settings.processingRate : hostRate;
    }
    int64_t frameNeed() const noexcept
    {
        const auto n = uint64_t(settings.windowLength);
        const double last = double(frameIndex * n + n - 1) * ratio;
        return int64_t(std::floor(last)) + downFilter.GetReachAfter() + 1;
    }
};

} // namespace DSP
