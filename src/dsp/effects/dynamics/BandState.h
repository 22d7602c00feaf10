#pragma once

#include "base/String.h"
#include "dsp/blocks/Enveloper.h"
#include "dsp/blocks/IIRFilter.h"
#include "dsp/blocks/RunningAverages.h"
#include "dsp/effects/dynamics/Excitation.h"
#include "dsp/effects/dynamics/GainCurves.h"
#include "dsp/effects/dynamics/SidechainFilter.h"
#include "dsp/voice/RunningExp2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {
class IIRDesignSet;
}

namespace DSP::Dynamics {

class DynamicsMeteringDelegate;

/// Everything one band of the dynamics element owns: its settings, the coefficients and tables its
/// setters derive, the sidechains, detectors and smoothing states, the lookahead ring and what its
/// meters read. Every buffer is sized here, so processing never allocates.
///
/// Threads: built where the element is built; everything else on the audio thread.
struct BandState {
    static constexpr uint32_t kCompressor = 1u << 0;
    static constexpr uint32_t kGate = 1u << 8;
    static constexpr uint32_t kLimiter = 1u << 16;
    static constexpr float kMaxLookaheadMs = 10.0f;
    static constexpr float kMaxRmsWindowSeconds = 0.025f;
    static constexpr float kMaxReleaseMs = 5000.0f;

    /// The sidechain and detector of one of the three processors.
    struct Detector {
        bool present = false;
        std::unique_ptr<SidechainFilter> filter;
        std::unique_ptr<IIRFilter> colour;
        std::vector<float> sidechain;
        std::array<float*, 2> channels{};
        bool supplied = false;
        DSP::SlidingWindowSmootherT<double> rms;
        float peak = 0.0f;
        float meterValue = 0.0f;
    };

    BandState(unsigned channels, uint32_t maxBlockFrames, IIRDesignSet* designSet,
        std::shared_ptr<const ExcitationLookupTable> excitationTable, uint32_t processorFlags, float sampleRate);
    ~BandState();
    BandState(const BandState&) = delete;
    BandState& operator=(const BandState&) = delete;

    void configure(unsigned channels, float sampleRate);
    /// Sizes the lookahead ring for this lookahead (at least one frame) and clears it.
    void resetLookahead(float lookaheadMs, float sampleRate);
    /// Puts every running state back to rest; the settings and derived values stay.
    void reset(float lookaheadMs, float sampleRate, uint32_t maxBlockFrames);

    uint32_t maxBlockFrames = 0;
    unsigned channels = 0;
    bool compPresent = false;
    bool limPresent = false;
    bool gatePresent = false;
    String name;

    // Settings, written by the parameters. They start beyond every range until registration writes
    // the defaults, so the first write always reaches its setter.
    float compThresholdDb = 1.0f, compRatio = 31.0f, compAttackMs = 501.0f, compReleaseMs = 5001.0f, compKneeDb = 11.0f;
    float limThresholdDb = 1.0f, limRatio = 31.0f, limAttackMs = 501.0f, limReleaseMs = 5001.0f, limKneeDb = 11.0f;
    float gateThresholdDb = 1.0f, gateRatio = 31.0f, gateAttackMs = 501.0f, gateReleaseMs = 5001.0f, gateKneeDb = 11.0f,
          gateFloorDb = 1.0f;
    float bandGainDb = 31.0f;
    float bandMixPercent = 101.0f;
    unsigned compSidechainSource = 0, limSidechainSource = 0, gateSidechainSource = 0;

    // Derived by the setters.
    bool vintageShaping = false;
    float peakDecay = 0.0f;
    float compThresholdLinear = 0.0f, limThresholdLinear = 0.0f, gateThresholdLinear = 0.0f;
    float compSlope = 0.0f, compVintageSlopeA = 0.0f, compVintageSlopeB = 0.0f, limSlope = 0.0f;
    float gateRatioCopy = 1.0f;
    float gateFloorGain = 0.0f, gateFloorDbEffective = 0.0f, gateFloorLinear = 0.0f;
    float compAttackCoeff = 1.0f, compAttackCoeff2 = 1.0f, compAttackCoeff3 = 1.0f;
    float compReleaseCoeff = 1.0f, compReleaseCoeff2 = 1.0f, compReleaseCoeff3 = 1.0f, compPdrReleaseCoeff = 1.0f;
    float limAttackCoeff = 1.0f, limReleaseCoeff = 1.0f, gateAttackCoeff = 1.0f, gateReleaseCoeff = 1.0f;
    float curveScale = GainCurve::kScale;

    Detector comp;
    Detector lim;
    Detector gate;
    BiquadCoefficients colourDesign;
    std::vector<Enveloper> envelopers;

    GainCurve::Table compCurve, compCurveB, limCurve, gateCurve;
    VintageLevelAverager averager;

    // Smoothing states.
    float compStage1 = 1.0f, compStage2 = 1.0f, compStage3 = 1.0f, limState = 1.0f, gateState = 1.0f;
    RunningExp<float> pdrAverage;
    RunningExp2<float> pdrFollower;

    // Output.
    std::vector<float> lookahead;
    uint32_t lookaheadWrite = 0;
    struct GainSmoother {
        float target = 1.0f;
        float value = 1.0f;
        float coefficient = 1.0f;
        bool settled = true;
    } bandGain;
    float inLevel = 0.0f, outLevel = 0.0f, levelCoefficient = 1.0f;
    uint8_t frameCounter = 0;
    Excitation excitation;
    /// The state was found at rest, and since then only silent blocks at rest have passed, which leave
    /// it so; a setter, a reset or a block on the full road forgets it.
    bool restFound = false;

    // Meter values. Each has one reader; its flag says that a reader has something new to take.
    float displayedGain = 1.0f;
    bool displayedGainChanged = false;
    float heldGain = 1.0f;
    uint32_t heldGainCounter = 0;
    bool heldGainChanged = false;
    std::vector<float> blockGainCurve;
    bool blockGainCurveUpdated = false;
    bool levelMetersChanged = false;
    const float* publishedGain = nullptr;
    uint32_t publishedFrames = 0;

    std::shared_ptr<DynamicsMeteringDelegate> meteringDelegate;
    DynamicsMeteringDelegate* appliedGainSink = nullptr;
    DynamicsMeteringDelegate* detectedLevelsSink = nullptr;
};

} // namespace DSP::Dynamics
