#include "ui/meters/WaveMeter.h"

#include "base/SimpleTimer.h"
#include "base/Time.h"
#include "ui/core/Canvas.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Image.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include <time.h>

namespace UI {

namespace {

using DSP::Meter::SpectrumMeter::Spectrum;

// The positions a spectrum value is read at: a third of a bin apart, three to a bin.
constexpr double kVertexSpacingBins = 1.0 / WaveMeter::kVerticesPerBin;
// Positions are read this many bins below the bin they are drawn at, which moves the whole trace
// four bins up the axis. Stored looks have always been drawn so.
constexpr int kReadOffsetBins = 4;
// Bins at and below firstBin + this are silent: the analysis window's leakage from DC lives there.
constexpr int kSilencedLowBins = 2;
// The wide look also drops the ten bins under its top one.
constexpr int kSilencedTopBins = 10;
constexpr float kSilenceAmplitude = 1e-20f;
// 20 / ln 10: amplitude to decibels through the natural logarithm.
constexpr float kDbPerNeper = 8.68588924f;
constexpr double kMaxStepSeconds = 0.1;
// Each ring step takes half a second.
constexpr float kRingStepsPerSecond = 2.0f;
constexpr int kMeanSamples = 30;
// The shadow lies just under and behind its trace, in the clear colour at half opacity.
constexpr float kShadowDrop = -0.01f;
constexpr float kShadowBehind = 0.00025f;
constexpr float kShadowAlpha = 0.5f;
constexpr float kLayerDepth = 0.001f;
constexpr float kBackgroundDepth = 0.9f;
constexpr float kTraceLineWidth = 2.0f;
// The axis of the vertex positions: 100 display points from 100 Hz to 10 kHz, linear.
constexpr int kAxisPoints = 100;
// Interpolation of the spectrum between bins.
constexpr int kInterpolatorPhases = 256;
constexpr float kInterpolatorCrossings = 2.0f;
constexpr float kInterpolatorRateIn = 4.0f;
constexpr float kInterpolatorRateOut = 1.0f;

/// Views shown per element. An element's analysis runs while any of its views is shown; two views
/// share the main editor's element (the editor's and the separate wave window's).
std::map<const Spectrum*, unsigned>& shownViews()
{
    static std::map<const Spectrum*, unsigned> counts;
    return counts;
}

/// Rounds halves away from zero, in single precision.
int roundBin(float value) { return static_cast<int>(std::lround(value)); }

} // namespace

void WaveMeter::RunningMean::add(double sample)
{
    sum += sample;
    ++count;
    if (count > kMeanSamples) {
        value = sum / count;
        sum = 0.0;
        count = 0;
    }
}

WaveMeter::Look WaveMeter::lookFor(bool wide)
{
    Look look;
    if (!wide)
        return look;
    look.layerCount = 60;
    // A narrow column of many flat, unshaded traces, drawn out to either side by a flat end.
    look.halfWidth = 0.2f;
    look.edgeVertices = 1;
    look.edgeX = 0.35f;
    look.stepX = 0.0f;
    look.stepY = 0.028333334f;
    look.baseX = 0.0f;
    look.baseY = -0.85f;
    look.heightScale = 0.17f;
    look.clearColour = {0.0f, 0.0f, 0.0f};
    look.background = false;
    look.shaded = false;
    look.silenceTop = true;
    return look;
}

WaveMeter::WaveMeter(Frame* frame, Window* parent, String name, Spectrum* element, bool wide)
    : NativeOpenGLWindow(frame, parent, name)
    , MeterUI(this, kStoreNothing, name)
    , look_(lookFor(wide))
    , element_(element)
{
    lastTickSeconds_ = Util::Time::GetSeconds();
    processorSeconds_ = [] {
        timespec used{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        return static_cast<double>(used.tv_sec) + 1e-9 * static_cast<double>(used.tv_nsec);
    };
    // Asked for now, before the first paint makes the surface: changing it later replaces the surface,
    // which must never happen while it is drawing.
    setMultisample(true);

    float sampleRate = 0.0f;
    if (element_ != nullptr) {
        sampleRate = element_->GetSampleRate();
        subscription_ = std::make_unique<DSP::Meter::SpectrumMeter::SpectrumSubscriptionToken>(element_, 0);
        element_->GetDestroyedSignal().connect(this, [this] { elementDestroyed(); });
    }
    visibilityChanged(true);
    visibilitySignal().connect(this, [this](bool visible) { visibilityChanged(visible); });

    const float nyquist = sampleRate * 0.5f;
    firstBin_ = nyquist == 0.0f ? 0 : roundBin(kLowestHz / nyquist * 256.0f);
    lastBin_ = nyquist <= kHighestHz ? 256 : roundBin(kHighestHz / nyquist * 256.0f);
    buildGeometry();

    interpolator_.phaseCount = kInterpolatorPhases;
    interpolator_.Init(false, kInterpolatorCrossings, kInterpolatorRateIn, kInterpolatorRateOut);
    interpolatorSize_ = static_cast<int>(interpolator_.GetReach());
    paddedSpectrum_.assign(static_cast<std::size_t>(2 * interpolatorSize_ + kBins), 0.0f);

    Canvas* canvas = getCanvas();
    timer_ = std::make_unique<SimpleTimer>(
        [this] { timerStep(); }, kTimerMs, SimpleTimer::LockMode::Wait, canvas ? canvas->getUICodeToken() : nullptr);
    setEnabled(true);
}

WaveMeter::~WaveMeter()
{
    timer_.reset();
    releaseView();
    if (countedVisible_) {
        // The last view of an element going away takes its analysis along: nobody is left to show it.
        visibilityChanged(false);
    }
}

void WaveMeter::elementDestroyed()
{
    if (countedVisible_) {
        auto& counts = shownViews();
        if (auto found = counts.find(element_); found != counts.end() && --found->second == 0)
            counts.erase(found);
    }
    countedVisible_ = false;
    elementAlive_ = false;
    subscription_.reset();
}

void WaveMeter::visibilityChanged(bool visible)
{
    if (element_ == nullptr || !elementAlive_ || visible == countedVisible_)
        return;
    auto& counts = shownViews();
    countedVisible_ = visible;
    if (visible) {
        ++counts[element_];
        element_->SetAnalysisEnabled(true);
        return;
    }
    auto found = counts.find(element_);
    if (found == counts.end() || --found->second == 0) {
        if (found != counts.end())
            counts.erase(found);
        element_->SetAnalysisEnabled(false);
    }
}

void WaveMeter::buildGeometry()
{
    const unsigned layers = look_.layerCount;
    traces_.reserve(layers);
    targets_.reserve(layers);
    for (unsigned k = 0; k < layers; ++k) {
        traces_.emplace_back(firstBin_, lastBin_, k, layers,
            WaveMeterVertexArray::Options{true, true, kVerticesPerBin, look_.edgeVertices, look_.shaded});
        targets_.emplace_back(firstBin_, lastBin_, k, layers,
            WaveMeterVertexArray::Options{false, false, kVerticesPerBin, look_.edgeVertices, false});
    }
    const int s = traces_.front().vertexCount();
    traceVertices_ = s;

    freqScale_ = std::make_unique<FreqScale>(String("Wave Meter Freq Scale"));
    freqScale_->setSize(kAxisPoints);
    freqScale_->pointSpacing = 1;
    freqScale_->setMode(FreqScale::Linear);
    freqScale_->setRange({kLowestHz, kHighestHz}, false);

    std::vector<float> positions(static_cast<std::size_t>(s) * 3, 0.0f);
    const int edges = look_.edgeVertices;
    for (int i = 0; i < s; ++i) {
        float x;
        if (i < edges) {
            x = -look_.edgeX;
        } else if (i > s - 1 - edges) {
            x = look_.edgeX;
        } else {
            const double f
                = s == 1 ? double(kLowestHz) : double(kLowestHz) + double(kHighestHz - kLowestHz) * i / double(s - 1);
            const double point = freqScale_->freqToPosition(f);
            x = static_cast<float>(look_.halfWidth * 2.0 * (point + 0.5) / double(kAxisPoints + 1) - look_.halfWidth);
        }
        positions[static_cast<std::size_t>(i) * 3] = x;
    }
    for (unsigned k = 0; k < layers; ++k) {
        traces_[k].setXPositions(positions);
        targets_[k].setXPositions(positions);
    }

    shadowIndices_.reserve(static_cast<std::size_t>(std::max(s - 1, 0)) * 6);
    for (int k = 0; k + 1 < s; ++k) {
        const unsigned v = static_cast<unsigned>(k);
        const unsigned u = static_cast<unsigned>(s);
        shadowIndices_.insert(shadowIndices_.end(), {v, u + v, v + 1, u + v, u + v + 1, v + 1});
    }
}

void WaveMeter::onResults(const Batch& batch, checked_value<unsigned int>)
{
    if (batch.empty() || batch.back() == nullptr)
        return;
    const double started = Util::Time::GetSeconds();
    secondsSinceResults_ = 0.0f;

    const std::vector<float>& spectrum = batch.back()->spectra[0];
    float* const values = paddedSpectrum_.data() + interpolatorSize_;
    const int available = static_cast<int>(std::min<std::size_t>(spectrum.size(), kBins));
    std::copy(spectrum.begin(), spectrum.begin() + available, values);
    std::fill(values + available, values + kBins, 0.0f);
    // Silenced here, in this view's copy: the record is shared with every other view of the stream.
    std::fill(values, values + std::min(firstBin_ + kSilencedLowBins + 1, kBins), 0.0f);
    if (look_.silenceTop && lastBin_ >= kSilencedTopBins)
        std::fill(values + (lastBin_ - kSilencedTopBins), values + kBins, 0.0f);

    WaveMeterVertexArray& target = targets_[ringPosition_];
    const auto length = static_cast<std::uint32_t>(paddedSpectrum_.size());
    for (int bin = firstBin_; bin <= lastBin_; ++bin) {
        const int first = target.vertexIndexOfBin(bin);
        for (int j = 0; j < kVerticesPerBin; ++j) {
            const double position = bin + j * kVertexSpacingBins + interpolatorSize_ - kReadOffsetBins;
            const float v = interpolator_.InterpolateAt(paddedSpectrum_.data(), length, position);
            float height = 0.0f;
            if (v >= kSilenceAmplitude) {
                const float db = kDbPerNeper * std::log(v);
                height = db < kFloorDb ? 0.0f : (db - kFloorDb) / -kFloorDb;
            }
            target.setVertexY(first + j, height * look_.heightScale);
        }
    }
    statistics_[SecondsPerDelivery].add(Util::Time::GetSeconds() - started);
}

void WaveMeter::timerStep()
{
    const double now = Util::Time::GetSeconds();
    // A clock that stands still (or, overridden, steps back) gives no rate sample and no movement.
    const double dt = std::clamp(now - lastTickSeconds_, 0.0, kMaxStepSeconds);
    intervalMs_ = static_cast<float>(1000.0 * dt);
    lastTickSeconds_ = now;
    if (dt > 0.0)
        statistics_[StepsPerSecond].add(1.0 / dt);

    bool drawFrame = false;
    if (isVisible() && secondsSinceResults_ < 1.0f) {
        secondsSinceResults_ += static_cast<float>(dt);
        animate();
        // A frame drawn on the processor costs many times what the step does; the pacer spaces them.
        drawFrame = !softwareRenderer_ || pacer_.isFrameDue(now);
        phase_ += kRingStepsPerSecond * static_cast<float>(dt);
        if (phase_ >= 1.0f) {
            phase_ -= 1.0f;
            const unsigned old = ringPosition_;
            ringPosition_ = (ringPosition_ + 1) % look_.layerCount;
            traces_[ringPosition_].copyFrontFrom(traces_[old]);
        }
    }
    statistics_[SecondsPerStep].add(Util::Time::GetSeconds() - now);
    // Drawn with the step complete, as a repaint later in the turn would draw it.
    if (drawFrame) {
        ++framesRequested_;
        if (!redrawSurface())
            invalidate();
    }
}

void WaveMeter::animate()
{
    WaveMeterVertexArray& trace = traces_[ringPosition_];
    const WaveMeterVertexArray& target = targets_[ringPosition_];
    const float rise = intervalMs_ / 1000.0f * kRiseRate;
    for (int v = 0; v < traceVertices_; ++v) {
        const float current = trace.vertexY(v);
        const float wanted = target.vertexY(v);
        const float step = current > wanted ? -rise : rise;
        trace.setVertexY(v, std::fabs(step) > std::fabs(wanted - current) ? wanted : current + step);
    }
}

void WaveMeter::suspendAnimation() { secondsSinceResults_ += 1.0f; }

float WaveMeter::getStatistic(unsigned index) const
{
    return index < kStatisticCount ? static_cast<float>(statistics_[index].value) : 0.0f;
}

void WaveMeter::prepareGL()
{
    softwareRenderer_ = isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    backgroundTexture_ = 0;
    std::shared_ptr<Image> image = Image::create(String(kBackgroundImage));
    std::shared_ptr<DIBits> bits = image ? image->getBitsForScale(1.0f) : nullptr;
    if (!bits || bits->pixels == nullptr || bits->width <= 0 || bits->height <= 0)
        return;
    // The cached image is shared by everyone who loads it: the byte order is changed in a copy.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(bits->width) * bits->height * 4);
    for (int y = 0; y < bits->height; ++y) {
        const std::uint32_t* row = bits->row(y);
        std::uint8_t* out = &rgba[static_cast<std::size_t>(y) * bits->width * 4];
        for (int x = 0; x < bits->width; ++x) {
            const std::uint32_t p = row[x];
            out[4 * x + 0] = static_cast<std::uint8_t>(p >> 16);
            out[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            out[4 * x + 2] = static_cast<std::uint8_t>(p);
            out[4 * x + 3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, bits->width, bits->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    backgroundTexture_ = texture;
}

void WaveMeter::clearGL()
{
    if (backgroundTexture_ != 0) {
        const GLuint texture = backgroundTexture_;
        glDeleteTextures(1, &texture);
    }
    backgroundTexture_ = 0;
}

void WaveMeter::drawBackground()
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glBindTexture(GL_TEXTURE_2D, backgroundTexture_);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, kBackgroundDepth);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, -1.0f, kBackgroundDepth);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, -1.0f, kBackgroundDepth);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, kBackgroundDepth);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
}

void WaveMeter::drawGL(const Rect&)
{
    const double processorAtStart = softwareRenderer_ ? processorSeconds_() : 0.0;
    const bool current = makeContextCurrent();
    const double started = Util::Time::GetSeconds();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const auto& clear = look_.clearColour;
    glClearColor(clear[0], clear[1], clear[2], 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    if (look_.background && backgroundTexture_ != 0)
        drawBackground();

    glEnableClientState(GL_VERTEX_ARRAY);
    const unsigned layers = look_.layerCount;
    unsigned slot = ringPosition_;
    for (unsigned k = 0; k < layers; ++k) {
        float x = look_.baseX;
        float y = look_.baseY;
        float z = 0.0f;
        if (k > 0) {
            const float depth = float(k - 1) + phase_;
            x += depth * look_.stepX;
            y += depth * look_.stepY;
            z = kLayerDepth * (float(k) + phase_);
        }
        const WaveMeterVertexArray& positions = traces_[slot];

        glLoadIdentity();
        glTranslatef(x, y, z);
        glTranslatef(0.0f, kShadowDrop, kShadowBehind);
        glColor4f(clear[0], clear[1], clear[2], kShadowAlpha);
        glVertexPointer(3, GL_FLOAT, 0, positions.vertices().data());
        glDrawElements(
            GL_TRIANGLES, static_cast<GLsizei>(shadowIndices_.size()), GL_UNSIGNED_INT, shadowIndices_.data());

        if (k == layers - 1)
            traces_[k].setAlpha(1.0f - phase_);
        glLoadIdentity();
        glTranslatef(x, y, z);
        glLineWidth(kTraceLineWidth);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, traces_[k].colours().data());
        glDrawArrays(GL_LINE_STRIP, 0, traceVertices_);
        glDisableClientState(GL_COLOR_ARRAY);

        slot = slot == 0 ? layers - 1 : slot - 1;
    }
    glDisableClientState(GL_VERTEX_ARRAY);

    statistics_[SecondsPerDrawing].add(Util::Time::GetSeconds() - started);
    swapBuffers();
    if (current)
        doneCurrent();
    // The driver draws the frame by the time the buffers are swapped, on our thread and its own.
    if (softwareRenderer_)
        pacer_.frameDrawn(processorSeconds_() - processorAtStart);
}

} // namespace UI
