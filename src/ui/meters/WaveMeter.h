#pragma once

#include "dsp/blocks/Resampler.h"
#include "dsp/meter/Spectrum.h"
#include "dsp/meter/SpectrumMeterResult.h"
#include "ui/meters/FramePacer.h"
#include "ui/meters/FreqScale.h"
#include "ui/meters/MeterUI.h"
#include "ui/meters/WaveMeterVertexArray.h"
#include "ui/native/NativeOpenGLWindow.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace UI {

class SimpleTimer;

/// The output spectrum as an animated waterfall drawn with OpenGL: a ring of traces, the newest in front
/// and the older ones stepping back and up, each a line over a shadow that hides what lies behind it.
/// Results set the front trace's targets; a 32 ms timer moves the trace towards them, steps the ring
/// every half second and redraws, for one second after the last result. Where the OpenGL driver draws on
/// the processor, the redraws are paced so that the main thread keeps time for everything else. Two
/// looks: the editor's (ten
/// layers over a background picture) and the wide, flat one of the separate wave window (sixty layers).
///
/// Main thread only: results, the timer and drawing all arrive there. The element's analysis flag,
/// which the audio thread reads, stays set while any wave meter of that element is shown.
class WaveMeter : public NativeOpenGLWindow, public MeterUI<DSP::Meter::SpectrumMeter::SpectrumMeterResult> {
public:
    using Spectrum = DSP::Meter::SpectrumMeter::Spectrum;
    using Result = DSP::Meter::SpectrumMeter::SpectrumMeterResult;

    /// What `getStatistic` reports, each the mean of the last 31 samples.
    enum Statistic : unsigned { StepsPerSecond = 0, SecondsPerStep = 1, SecondsPerDrawing = 2, SecondsPerDelivery = 3 };
    static constexpr unsigned kStatisticCount = 4;

    static constexpr int kTimerMs = 32;
    static constexpr int kVerticesPerBin = 3;
    /// Spectrum values the results carry: bins 0 to 256.
    static constexpr int kBins = 257;
    static constexpr float kLowestHz = 100.0f;
    static constexpr float kHighestHz = 10000.0f;
    /// Heights run from 0 at this level up to the look's height scale at 0 dB.
    static constexpr float kFloorDb = -70.0f;
    /// Height units per second at which the front trace approaches its targets.
    static constexpr float kRiseRate = 0.75f;
    static constexpr const char* kBackgroundImage = "UI/png/wave_background.png";

    /// `wide` selects the separate wave window's look. The name is also the stream name of the
    /// delegate property ("<name> Result Delegate").
    WaveMeter(Frame* frame, Window* parent, String name, Spectrum* element, bool wide);
    ~WaveMeter() override;

    /// Stops the animation until the next result arrives.
    void suspendAnimation();
    float getStatistic(unsigned index) const;

    bool mouseDown(Point position, std::uint32_t flags) override { return false; }

    // Read by tests and by the editor's overlay.
    int firstBin() const { return firstBin_; }
    int lastBin() const { return lastBin_; }
    unsigned layerCount() const { return look_.layerCount; }
    unsigned ringPosition() const { return ringPosition_; }
    float phase() const { return phase_; }
    bool isAnimating() const { return isVisible() && secondsSinceResults_ < 1.0f; }
    const WaveMeterVertexArray& trace(unsigned slot) const { return traces_[slot]; }
    const WaveMeterVertexArray& target(unsigned slot) const { return targets_[slot]; }
    const std::vector<unsigned>& shadowIndices() const { return shadowIndices_; }
    float heightScale() const { return look_.heightScale; }
    /// The texture name the background got in the current context; 0 without one.
    unsigned backgroundTexture() const { return backgroundTexture_; }
    /// Redraws asked for by the animation so far.
    unsigned framesRequested() const { return framesRequested_; }
    bool isPaced() const { return softwareRenderer_; }
    const FramePacer& pacer() const { return pacer_; }

protected:
    void onResults(const Batch& batch, checked_value<unsigned int> index) override;
    /// Set when the context's renderer turns out to draw on the processor.
    bool softwareRenderer_ = false;
    /// The process's processor time in seconds, all threads; replaceable so that a test can stand in for
    /// a driver's cost.
    std::function<double()> processorSeconds_;
    void drawGL(const Rect& dirty) override;
    void reshapeGL() override { }
    void prepareGL() override;
    void clearGL() override;

private:
    struct Look {
        unsigned layerCount = 10;
        float halfWidth = 0.85f;
        int edgeVertices = 0;
        /// Where the flat ends of a trace lie, when it has them.
        float edgeX = 0.0f;
        float stepX = -0.0333f;
        float stepY = 0.0833f;
        float baseX = 0.15f;
        float baseY = -0.95f;
        float heightScale = 1.3f;
        std::array<float, 3> clearColour{0.109f, 0.109f, 0.109f};
        bool background = true;
        bool shaded = true;
        bool silenceTop = false;
    };
    struct RunningMean {
        double value = 0.0;
        double sum = 0.0;
        int count = 0;
        void add(double sample);
    };

    static Look lookFor(bool wide);
    void buildGeometry();
    void timerStep();
    void animate();
    void visibilityChanged(bool visible);
    void elementDestroyed();
    void drawBackground();

    Look look_;
    std::vector<WaveMeterVertexArray> traces_;
    std::vector<WaveMeterVertexArray> targets_;
    std::vector<unsigned> shadowIndices_;
    std::vector<float> paddedSpectrum_;
    std::unique_ptr<FreqScale> freqScale_;
    unsigned ringPosition_ = 0;
    int firstBin_ = 0;
    int lastBin_ = 256;
    int traceVertices_ = 0;
    std::unique_ptr<SimpleTimer> timer_;
    float phase_ = 0.0f;
    float secondsSinceResults_ = 1.0f;
    Spectrum* const element_;
    std::unique_ptr<DSP::Meter::SpectrumMeter::SpectrumSubscriptionToken> subscription_;
    /// Whether this view counts towards keeping the element's analysis on.
    bool countedVisible_ = false;
    bool elementAlive_ = true;
    float intervalMs_ = float(kTimerMs);
    double lastTickSeconds_ = 0.0;
    std::array<RunningMean, kStatisticCount> statistics_{};
    DSP::Resampler interpolator_;
    int interpolatorSize_ = 0;
    unsigned backgroundTexture_ = 0;
    FramePacer pacer_;
    unsigned framesRequested_ = 0;
};

} // namespace UI
