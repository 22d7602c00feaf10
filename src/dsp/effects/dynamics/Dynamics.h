#pragma once

#include "dsp/blocks/MultibandParamMapper.h"
#include "dsp/effects/dynamics/BandState.h"
#include "dsp/effects/dynamics/DynamicsMeteringDelegate.h"
#include "dsp/framework/ElementDispatcher.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {
class IIRDesignSet;
}

namespace DSP::Dynamics {

/// Compressor, limiter and gate sharing one sidechain design, with lookahead, wet/dry mix, automatic
/// gain compensation, output gain and, in the vintage mode, an exciter. One single-band state and
/// `bandCount` further band states; per-band parameters are numbered parameter by parameter
/// (all bands of one parameter, then the next), starting at index 21.
///
/// Threads: built on the thread that builds the element set; setters, processing and reset run on
/// the audio thread (or under the host's processing lock); `OnGetLatency` on either side.
class Dynamics final : public ElementDispatcher, public MultibandParamMapper {
public:
    struct Options {
        uint32_t bandCount = 0;
        bool compPresent = true;
        bool gatePresent = false;
        bool limPresent = false;
        bool minMaxStream = false;
        bool analysisOnly = false;
        float holdMs = 600.0f;
        float releaseMs = 300.0f;
        float grHoldMs = 0.0f;
        float grReleaseMs = 0.0f;
    };

    enum Mode : unsigned { Vintage = 0, Digital = 1, PDR = 2 };
    enum VintageMode : unsigned { VintageClassic = 0, Optical = 1, SolidState = 2 };
    enum Detection : unsigned { Peak = 0, RMS = 1, Envelope = 2 };

    // Global parameter indices.
    enum GlobalParam : unsigned {
        kGlobalGain = 0,
        kGlobalMix,
        kLookahead,
        kSidechainHpf,
        kSidechainLpf,
        kSidechainHpfQ,
        kSidechainLpfQ,
        kSidechainThrust,
        kAutoGainCompensation,
        kEnableCurveLevelMeter,
        kSoloSidechain,
        kSoloInput,
        kEnableMultiband,
        kMode,
        kVintageMode,
        kDetectionMethod,
        kSidechainSlope,
        kSidechainFilterMode,
        kBufferSizeMs,
        kBandGainSmoothingSeconds,
        kMeterProcessBand,
        kGlobalParamCount
    };
    // Per-band parameters, before mapping to an index.
    enum BandParam : unsigned {
        kBandGain = 21,
        kBandMix,
        kCompThreshold,
        kCompRatio,
        kCompAttack,
        kCompRelease,
        kCompKnee,
        kLimThreshold,
        kLimRatio,
        kLimAttack,
        kLimRelease,
        kLimKnee,
        kGateThreshold,
        kGateRatio,
        kGateAttack,
        kGateRelease,
        kGateKnee,
        kGateFloor,
        kCompSidechainSource,
        kGateSidechainSource,
        kLimSidechainSource,
        kBandParamEnd
    };
    static constexpr unsigned kBandParamCount = kBandParamEnd - kBandGain;

    /// `excitationTable` is taken over (left empty), or made when it is empty.
    Dynamics(ElementHost* host, ChannelConfig config, IIRDesignSet* designSet,
        std::shared_ptr<const ExcitationLookupTable>& excitationTable, float sampleRate, Options options);
    ~Dynamics() override;

    /// Index of per-band parameter k of band state b (0 the single band).
    unsigned bandParamIndex(unsigned band, BandParam k) const noexcept
    {
        return unsigned(GetParamIndex(int32_t(band), int32_t(k)));
    }

    /// 0 the single-band state, k the k-th band.
    BandState& bandState(unsigned index) noexcept { return index == 0 ? *single_ : *bands_[index - 1]; }
    const BandState& bandState(unsigned index) const noexcept { return index == 0 ? *single_ : *bands_[index - 1]; }
    unsigned bandStateCount() const noexcept { return bandCount_ + 1; }
    DynamicsMeteringDelegate& meteringDelegate() noexcept { return *meteringDelegate_; }
    const ExcitationLookupTable& excitationTable() const noexcept { return *excitationTable_; }

    /// On by default: a silent block met by a band at rest takes the short road (see `restsOnSilence`).
    /// Turned off, every block goes the full road; the two give the same samples and states.
    void setSilenceShortcut(bool enabled) noexcept { silenceShortcut_ = enabled; }
    /// Pieces that took the short road since construction.
    uint64_t shortcutPieces() const noexcept { return shortcutPieces_; }

    uint32_t gainHoldSamples() const noexcept { return gainHoldSamples_; }
    float gainHoldDecay() const noexcept { return gainHoldDecay_; }

protected:
    unsigned OnGetLatency(ElementThreadID side) const override;
    unsigned OnGetMaxLatency() const override;
    void OnReset() override;
    void processInPlace(unsigned int frames, float* const* channels) override;
    void ProcessLaneBlock(unsigned lane, unsigned frames, float* const* channels) override;
    unsigned GetOwnScratchBytes() const override;

private:
    template <class F> void forEachBand(F&& f);
    void registerParams();
    void registerBandParams(unsigned band);

    // Global setters.
    void updateGlobalGain(float);
    void updateLookahead(float);
    void updateSidechainHighpass(float);
    void updateSidechainLowpass(float);
    void updateSidechainHighpassQ(float);
    void updateSidechainLowpassQ(float);
    void updateSidechainThrust(float);
    void updateSidechainSlope(unsigned);
    void updateSidechainFilterMode(unsigned);
    void updateBandGainSmoothing(float);
    void updateBufferSize(float);
    void updateMode(unsigned);
    void resetElement(bool);
    void updateTimeConstants();

    // Per-band setters.
    void updateBandGain(unsigned band);
    void updateCompThreshold(unsigned band);
    void updateCompRatio(unsigned band);
    void updateCompAttack(unsigned band);
    void updateCompRelease(unsigned band);
    void updateCompKnee(unsigned band);
    void updateLimThreshold(unsigned band);
    void updateLimRatio(unsigned band);
    void updateLimTiming(unsigned band);
    void updateLimKnee(unsigned band);
    void updateGateThreshold(unsigned band);
    void updateGateRatio(unsigned band);
    void updateGateTiming(unsigned band);
    void updateGateKnee(unsigned band);
    void updateGateFloor(unsigned band);

    // Shared steps.
    float releaseFactor() const;
    void updatePeakDecay();
    void updateWindow(DSP::SlidingWindowSmootherT<double>& window, float attackMs, float releaseMs) const;
    void updateAverager(BandState& b);
    void updateGateFloorValues(BandState& b);
    void updateCompReleaseCoefficients(BandState& b);
    void buildCompCurves(BandState& b);
    void buildLimCurve(BandState& b);
    void buildGateCurve(BandState& b);
    float coef(float ms) const;
    unsigned currentMode() const;
    unsigned currentVintageMode() const;

    void processBand(BandState& b, unsigned frames, float* const* channels);
    bool restsOnSilence(const BandState& b, unsigned frames, const float* const* channels) const;
    /// The part of `restsOnSilence` that looks at the band's state, which a silent block at rest leaves as it is.
    bool stateRests(const BandState& b) const;
    /// Every band looks at its state again at its next silent block.
    void forgetRest() noexcept;
    void holdAtRest(BandState& b, unsigned frames, float* const* channels);

    bool autoGainCompensation_ = false;
    bool soloSidechain_ = false;
    bool soloInput_ = false;
    bool enableMultiband_ = false;
    bool compPresent_ = true;
    bool limPresent_ = false;
    bool gatePresent_ = false;
    uint32_t bandCount_ = 0;
    unsigned meterProcessBand_ = 1;
    std::shared_ptr<IIRDesign> design_;
    unsigned stateIndex_ = 0;
    float bandGainSmoothingSeconds_ = 0.0f;
    bool enableCurveLevelMeter_ = true;
    unsigned mode_ = Digital;
    unsigned vintageMode_ = VintageClassic;
    uint32_t gainHoldSamples_ = 0;
    float gainHoldDecay_ = 1.0f;
    std::shared_ptr<const ExcitationLookupTable> excitationTable_;
    std::vector<std::unique_ptr<BandState>> bands_;
    std::unique_ptr<BandState> single_;
    float globalGainDb_ = 0.0f;
    float globalGainLinear_ = 1.0f;
    float globalMixPercent_ = 100.0f;
    float lookaheadMs_ = 1.0f;
    float sidechainHpfHz_ = 50.0f;
    float sidechainLpfHz_ = 18000.0f;
    float sidechainHpfQ_ = 0.707f;
    float sidechainLpfQ_ = 0.707f;
    float sidechainThrust_ = 0.0f;
    float bufferSizeMs_ = 2.5f;
    unsigned detectionMethod_ = Envelope;
    unsigned sidechainFilterMode_ = 0;
    unsigned sidechainSlope_ = 1;
    bool analysisOnly_ = false;
    Options options_;
    bool silenceShortcut_ = true;
    uint64_t shortcutPieces_ = 0;
    std::shared_ptr<DynamicsMeteringDelegate> meteringDelegate_;
};

} // namespace DSP::Dynamics
