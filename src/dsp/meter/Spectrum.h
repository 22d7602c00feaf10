#pragma once

#include "base/Signal.h"
#include "base/Trackable.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/meter/MeterResultDelegate.h"
#include "dsp/meter/SpectrumMeterResult.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace DSP::Meter::SpectrumMeter {

/// The spectrum meter element: measures the magnitude spectrum of the signal passing through it
/// (one stream, the channels' mean, or four: mid, side, left, right) and publishes it to the meter
/// views. The audio is never changed.
///
/// Threads: construction and the subscription tokens on the UI thread; `processInPlace`, the
/// parameter setters and the reset on the audio thread. Every buffer is reserved at construction
/// for the largest settings, so nothing on the audio side allocates.
class Spectrum : public ElementDispatcher {
public:
    static constexpr unsigned kStreamCount = 4;

    struct SpectrumOptions {
        /// 1: one stream, the mean of the channels; 0: mid, side, left and right.
        std::uint32_t mode = 1;
        std::optional<String> streamName;
        /// Upper bound of "Pre Spectrum Delay Time", in samples.
        std::uint32_t maxPreDelay = 0;
    };

    enum Param : unsigned {
        kFill = 0,
        kShowPeakHold = 1,
        kFlipChannelPhase = 2,
        kType = 3,
        kAverageWindow = 4,
        kWindowSize = 5,
        kOverlap = 6,
        kWindowType = 7,
        kPeakHoldTime = 8,
        kPreDelay = 9,
        kDisplayMode = 10,
    };
    enum class Type : unsigned { Linear = 0, ThirdOctave = 1, Critical = 2, Octave = 3 };
    enum class WindowType : unsigned { Hamming = 0, Blackman = 1, Bartlett = 2, Kaiser = 3, Hann = 4 };
    static constexpr unsigned kRealTime = 0;
    static constexpr unsigned kInfinite = 5;
    static constexpr std::array<std::uint32_t, 5> kWindowSizes = {512, 1024, 2048, 4096, 8192};
    static constexpr std::array<float, 4> kOverlapFractions = {0.0f, 0.5f, 0.75f, 0.875f};
    static constexpr std::array<float, 5> kAverageWindowMs = {0.0f, 1000.0f, 3000.0f, 5000.0f, 10000.0f};

    /// One analysis stream. N is the frame length.
    struct SpectrumStream {
        std::atomic<std::uint32_t> subscribers{0};
        std::vector<float> frame;
        std::vector<float> spectrum;
        std::vector<float> overlapStore;
        std::vector<float> output;
        std::vector<float> historyStore;
        std::vector<float> accumulator;
        std::vector<float*> historySlots;
        std::vector<float> window;
        unsigned windowCacheType = kNoWindow;
        std::uint32_t historyWrite = 0;
        std::uint32_t historyFilled = 0;
        std::uint32_t valueCount = 0;
        std::uint32_t overlapSamples = 0;
        std::uint32_t writePosition = 0;
        std::uint32_t framesInSlot = 0;
        bool fresh = false;
        bool decayPending = false;
        float infiniteFrames = 0.0f;
        /// Fall of the "Real Time" display, dB per second.
        float decayRate = 120.0f;
        std::vector<float> bandPower;
        std::vector<std::uint32_t> bandBins;

        static constexpr unsigned kNoWindow = 5;
    };

    static constexpr unsigned kAnalysisKind = 2;

    Spectrum(ElementHost* host, ChannelConfig config, const SpectrumOptions& options, float sampleRate);
    ~Spectrum() override;

    /// Kind of analysis this element performs; always 2. Kept as a virtual query so that a derived
    /// analyser can answer differently, though nothing asks it today.
    virtual unsigned GetAnalysisKind() const { return kAnalysisKind; }
    /// Samples between two analyses for that side's window size and overlap.
    virtual unsigned GetHopSize(ElementThreadID side) const;
    /// Sizes a record's spectrum arrays to the current analysis: the result stream's configuration.
    virtual void ConfigureResult(SpectrumMeterResult& result) const;
    /// Views switch the analysis on when they attach; nothing is analysed while it is off.
    void SetAnalysisEnabled(bool enabled) { analysisEnabled_.store(enabled, std::memory_order_relaxed); }
    bool IsAnalysisEnabled() const { return analysisEnabled_.load(std::memory_order_relaxed); }

    MeterResultDelegate<SpectrumMeterResult>& GetResultDelegate() { return *resultDelegate_; }
    const SpectrumStream& GetStream(unsigned index) const { return streams_[index]; }
    SpectrumStream& GetStream(unsigned index) { return streams_[index]; }
    std::uint32_t GetMode() const { return mode_; }
    /// Emitted first thing in destruction; subscription tokens listen to it.
    Signal<>& GetDestroyedSignal() { return destroyedSignal_; }

protected:
    void OnReset() override;
    void processInPlace(unsigned int frames, float* const* channels) override;
    void OnAudioConfigurationChanged() override;

private:
    struct PreDelayLine {
        std::vector<float> samples;
        std::uint32_t position = 0;
    };

    void init(const SpectrumOptions& options);
    void reserveStreams();
    bool isUsed(unsigned stream) const { return stream == 0 || mode_ == 0; }
    void updateEffectiveWindow();
    void reconfigure();
    void configureStreams();
    void configureOverlap();
    void configureAveraging();
    void setPreDelay(float samples);
    /// Moves the block through the pre-delay lines into `delayedInput_`; a channel without a line is only
    /// copied there while `analysing`.
    void delayInput(unsigned frames, float* const* channels, bool analysing);
    void publish(const std::array<bool, kStreamCount>& analysed);

    void analyseStream(unsigned index);
    void applyWindow(SpectrumStream& stream);
    void computeLinearSpectrum(SpectrumStream& stream);
    void computeBandSpectrum(const float* edges, std::uint32_t bands, SpectrumStream& stream);
    /// Feeds one value of the frame into the averaging setting; shared by bins and bands.
    void averageValue(SpectrumStream& stream, std::uint32_t index, float magnitude);
    void finishAveraging(SpectrumStream& stream);
    std::uint32_t slotFrames() const;
    std::uint32_t slotCount(std::uint32_t frameLength, std::uint32_t overlapIndex, float averageMs) const;

    std::uint32_t mode_ = 1;
    std::atomic<bool> analysisEnabled_{false};
    bool showPeakHold_ = false;
    bool flipChannelPhase_ = false;
    bool spectrumFill_ = false;
    unsigned spectrumType_ = 0;
    unsigned averageWindow_ = 0;
    unsigned windowSize_ = 3;
    unsigned overlap_ = 1;
    unsigned windowType_ = 4;
    unsigned peakHoldTime_ = 2;
    unsigned displayMode_ = 0;
    float preDelay_ = 0.0f;
    std::uint32_t maxPreDelay_ = 0;
    std::vector<PreDelayLine> preDelayLines_;
    /// The lines hold samples: they move on in every block, analysed or not.
    bool preDelayed_ = false;
    std::vector<std::vector<float>> delayedInput_;
    unsigned effectiveWindowIndex_ = 3;
    std::uint8_t timeDitherPhase_ = 0;
    std::uint8_t spectrumDitherPhase_ = 0;
    std::array<SpectrumStream, kStreamCount> streams_;
    float channelScale_ = 1.0f;
    std::unique_ptr<MeterResultDelegate<SpectrumMeterResult>> resultDelegate_;
    Signal<> destroyedSignal_;
};

/// Asks the element to analyse one stream for as long as it lives. UI thread; move-only. It forgets
/// an element destroyed first.
class SpectrumSubscriptionToken : public Trackable {
public:
    SpectrumSubscriptionToken(Spectrum* spectrum, unsigned streamIndex);
    SpectrumSubscriptionToken(SpectrumSubscriptionToken&& other) noexcept;
    SpectrumSubscriptionToken(const SpectrumSubscriptionToken&) = delete;
    SpectrumSubscriptionToken& operator=(const SpectrumSubscriptionToken&) = delete;
    SpectrumSubscriptionToken& operator=(SpectrumSubscriptionToken&&) = delete;
    ~SpectrumSubscriptionToken();

    Spectrum* spectrum() const { return spectrum_; }
    unsigned streamIndex() const { return streamIndex_; }

private:
    void connect();

    Spectrum* spectrum_ = nullptr;
    unsigned streamIndex_ = 0;
    ScopedConnection connection_;
};

} // namespace DSP::Meter::SpectrumMeter
