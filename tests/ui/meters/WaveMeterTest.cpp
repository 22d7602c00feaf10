#include "WaveMeterFixture.h"

#include "support/AllocationCounter.h"

#include <algorithm>

namespace {

using namespace WaveMeterTest;

TEST_F(WaveMeterHost, ShowsAbout100HzTo10kHzInThreeVerticesABin)
{
    struct Case {
        float rate;
        bool wide;
        int first, last, vertices;
    };
    // Bin b stands for b x nyquist / 256 Hz.
    for (const Case& c :
        {Case{44100.0f, false, 1, 116, 348}, {44100.0f, true, 1, 116, 350}, {48000.0f, false, 1, 107, 321},
            {96000.0f, false, 1, 53, 159}, {192000.0f, false, 0, 27, 84}, {16000.0f, false, 3, 256, 762}}) {
        UI::WaveMeter& view = makeMeter(c.rate, c.wide);
        EXPECT_EQ(view.firstBin(), c.first) << c.rate;
        EXPECT_EQ(view.lastBin(), c.last) << c.rate;
        EXPECT_EQ(view.trace(0).vertexCount(), c.vertices) << c.rate;
        EXPECT_EQ(view.shadowIndices().size(), std::size_t(6 * (c.vertices - 1))) << c.rate;
        EXPECT_EQ(view.layerCount(), c.wide ? 60u : 10u);
        meter.reset();
    }
}

TEST_F(WaveMeterHost, VerticesLieEvenlyAcrossTheTraceAndTheWideLookAddsFlatEnds)
{
    UI::WaveMeter& view = makeMeter();
    const std::vector<float>& v = view.trace(3).vertices();
    const int s = view.trace(3).vertexCount();
    // x = 0.85 x 2 x (X + 0.5) / 101 - 0.85 with X running linearly from -0.4999 to 99.4999.
    EXPECT_NEAR(v[0], 1.7 * 0.0001 / 101 - 0.85, 1e-6);
    EXPECT_NEAR(v[3 * (s - 1)], 1.7 * 99.9999 / 101 - 0.85, 1e-6);
    const float spacing = v[3] - v[0];
    for (int i = 1; i < s; ++i)
        ASSERT_NEAR(v[3 * i] - v[3 * (i - 1)], spacing, 1e-5) << i;
    // The shadow's baseline, the doubled half, has the same x positions at height 0.
    EXPECT_EQ(v.size(), std::size_t(6 * s));
    EXPECT_EQ(v[3 * s + 3 * 7], v[3 * 7]);
    // The first triangle pair joins vertex 0 and 1 to their baseline copies.
    const auto& indices = view.shadowIndices();
    EXPECT_EQ((std::vector<unsigned>(indices.begin(), indices.begin() + 6)),
        (std::vector<unsigned>{0, unsigned(s), 1, unsigned(s), unsigned(s) + 1, 1}));

    meter.reset();
    UI::WaveMeter& wide = makeMeter(44100.0f, true);
    const std::vector<float>& w = wide.trace(0).vertices();
    const int n = wide.trace(0).vertexCount();
    EXPECT_FLOAT_EQ(w[0], -0.35f);
    EXPECT_FLOAT_EQ(w[3 * (n - 1)], 0.35f);
    // The first bin's vertex is the second of the trace: 9900 / (n - 1) Hz above 100 Hz on the axis.
    EXPECT_NEAR(w[3], 0.4 * (99.9998 / (n - 1) + 0.0001) / 101 - 0.2, 1e-6);
    // Its traces are flat: the same colour at every vertex and depth.
    for (unsigned layer : {0u, 59u}) {
        const std::vector<float>& colours = wide.trace(layer).colours();
        for (int v : {0, n / 2, n - 1}) {
            EXPECT_FLOAT_EQ(colours[4 * v], 0.8735f) << layer << " " << v;
            EXPECT_FLOAT_EQ(colours[4 * v + 1], 0.872f) << layer << " " << v;
            EXPECT_FLOAT_EQ(colours[4 * v + 2], 0.8784f) << layer << " " << v;
        }
    }
}

TEST_F(WaveMeterHost, ShadedTracesDarkenToTheRightAndWithDepth)
{
    UI::WaveMeter& view = makeMeter();
    const int s = view.trace(0).vertexCount();
    const std::vector<float>& front = view.trace(0).colours();
    EXPECT_FLOAT_EQ(front[0], 0.8735f);
    EXPECT_FLOAT_EQ(front[4 * (s - 1) + 2], 0.8784f - float(s - 1) * 0.38f / float(s));
    EXPECT_FLOAT_EQ(view.trace(5).colours()[1], 0.872f - 5 * 0.35f / 10);
    EXPECT_FLOAT_EQ(view.trace(5).colours()[3], 1.0f);
    EXPECT_TRUE(view.target(0).colours().empty());
}

TEST_F(WaveMeterHost, AKilohertzTonePeaksFourBinsAboveItsOwnBin)
{
    UI::WaveMeter& view = makeMeter();
    EXPECT_EQ(source->subscribers(), 1);
    EXPECT_TRUE(source->spectrum->IsAnalysisEnabled());
    source->playSine(512 * 4, 0.5f, 1000.0f);
    const Peak peak = frontPeak(view);
    // 1 kHz is bin 1000 / 22050 x 256 = 11.6; the trace reads its spectrum four bins low.
    EXPECT_NEAR(peak.bin, 11.61 + 4.0, 0.7);
    EXPECT_GT(peak.height, 0.5f);
    EXPECT_LT(peak.height, 1.3f);
    EXPECT_TRUE(view.isAnimating());
}

TEST_F(WaveMeterHost, HeightsRunFromMinus70DecibelsToTheLooksScaleAt0)
{
    for (bool wide : {false, true}) {
        UI::WaveMeter& view = makeMeter(44100.0f, wide);
        const UI::WaveMeterVertexArray& target = view.target(0);
        const int middle = target.vertexIndexOfBin(60);
        for (auto [db, fraction] : {std::pair{0.0f, 1.0f}, {-35.0f, 0.5f}, {-14.0f, 0.8f}, {-80.0f, 0.0f}}) {
            source->deliverFlat(db);
            EXPECT_NEAR(target.vertexY(middle), fraction * view.heightScale(), 2e-3) << db << " dB";
        }
        EXPECT_FLOAT_EQ(view.heightScale(), wide ? 0.17f : 1.3f);
        // The lowest bins are silent; the wide look also flattens the ten bins under its top one.
        source->deliverFlat(0.0f);
        EXPECT_EQ(target.vertexY(target.vertexIndexOfBin(view.firstBin())), 0.0f);
        const float top = target.vertexY(target.vertexIndexOfBin(view.lastBin()));
        if (wide)
            EXPECT_EQ(top, 0.0f);
        else
            EXPECT_GT(top, 0.9f * view.heightScale());
        meter.reset();
    }
}

TEST_F(WaveMeterHost, TheFrontTraceRisesAtThreeQuartersOfAUnitASecond)
{
    UI::WaveMeter& view = makeMeter();
    const int vertex = view.target(0).vertexIndexOfBin(60);
    double seconds = 0.0;
    float before = 0.0f;
    // Results keep coming, as while music plays; the ring steps forward every half second on the way.
    while (seconds < 1.0) {
        source->deliverFlat(0.0f);
        step();
        seconds += 0.032;
        const float now = view.trace(view.ringPosition()).vertexY(vertex);
        ASSERT_NEAR(now - before, 0.032 * 0.75, 1e-5) << seconds;
        before = now;
    }
    EXPECT_NEAR(before, 0.75 * seconds, 1e-4);
    EXPECT_EQ(view.ringPosition(), 2u);
    // 1.3 units are reached after 1.3 / 0.75 = 1.73 s and held there.
    for (int i = 0; i < 30; ++i) {
        source->deliverFlat(0.0f);
        step();
    }
    EXPECT_FLOAT_EQ(view.trace(view.ringPosition()).vertexY(vertex), view.target(view.ringPosition()).vertexY(vertex));
    // The old slot keeps what it had when the ring left it.
    const unsigned older = (view.ringPosition() + 9) % 10;
    EXPECT_GT(view.trace(older).vertexY(vertex), 0.5f);
}

TEST_F(WaveMeterHost, AnimationStopsOneSecondAfterTheLastResultAndWhileHidden)
{
    UI::WaveMeter& view = makeMeter();
    EXPECT_FALSE(view.isAnimating()) << "idle until the first result";
    source->deliverFlat(0.0f);
    int steps = 0;
    while (view.isAnimating() && steps < 100) {
        step();
        ++steps;
    }
    EXPECT_EQ(steps, 32) << "32 steps of 32 ms reach one second";
    const unsigned ring = view.ringPosition();
    const float phase = view.phase();
    step(500);
    step(500);
    EXPECT_EQ(view.ringPosition(), ring);
    EXPECT_EQ(view.phase(), phase);

    source->deliverFlat(0.0f);
    EXPECT_TRUE(view.isAnimating());
    view.suspendAnimation();
    EXPECT_FALSE(view.isAnimating());
    source->deliverFlat(0.0f);
    view.hide();
    step();
    EXPECT_EQ(view.phase(), phase);
    view.show();
    step();
    EXPECT_GT(view.phase(), phase);
}

TEST_F(WaveMeterHost, AStalledClockGivesNoRateSampleAndLongGapsAreCapped)
{
    UI::WaveMeter& view = makeMeter();
    source->deliverFlat(0.0f);
    // A step with no time passed moves nothing; one after a long stall moves as if 0.1 s had passed.
    step(0);
    EXPECT_EQ(view.phase(), 0.0f);
    step(2000);
    EXPECT_NEAR(view.phase(), 0.2f, 1e-6);
    EXPECT_FALSE(std::isinf(view.getStatistic(UI::WaveMeter::StepsPerSecond)));
    // Means of 31 samples: the first one holds the capped step, the second only regular ones.
    for (int i = 0; i < 30; ++i)
        step();
    EXPECT_NEAR(view.getStatistic(UI::WaveMeter::StepsPerSecond), (10.0 + 30 * 1000.0 / 32.0) / 31, 1e-3);
    for (int i = 0; i < 31; ++i)
        step();
    EXPECT_NEAR(view.getStatistic(UI::WaveMeter::StepsPerSecond), 1000.0 / 32.0, 1e-3);
    EXPECT_EQ(view.getStatistic(7), 0.0f);
}

TEST_F(WaveMeterHost, TheAnalysisRunsWhileEitherViewOfTheElementIsShown)
{
    UI::WaveMeter& editorView = makeMeter();
    UI::WaveMeter waveWindow(frame.get(), nullptr, String("Wave Window Meter"), source->spectrum.get(), true);
    Spectrum& element = *source->spectrum;
    editorView.hide();
    EXPECT_TRUE(element.IsAnalysisEnabled()) << "the wave window still shows it";
    waveWindow.hide();
    EXPECT_FALSE(element.IsAnalysisEnabled());
    editorView.show();
    EXPECT_TRUE(element.IsAnalysisEnabled());
    editorView.show();
    waveWindow.show();
    editorView.hide();
    EXPECT_TRUE(element.IsAnalysisEnabled());
    waveWindow.hide();
    EXPECT_FALSE(element.IsAnalysisEnabled());
}

TEST_F(WaveMeterHost, ResultsAndStepsTouchNoHeap)
{
    // The run loop's pass costs a few allocations of its own; the view must add none to them, however
    // busy it is. A delivery allocates nothing at all: the view's results slot is not a tracked one.
    UI::WaveMeter& view = makeMeter();
    const std::vector<SpectrumMeterResult*> batch{&source->record};
    auto& results = source->spectrum->GetResultDelegate().resultsSignal;
    source->deliverFlat(-10.0f);
    step();
    auto allocationsOf = [](auto&& work) {
        TestSupport::AllocationCounter counter;
        work();
        return counter.allocations();
    };
    const std::size_t idleStep = allocationsOf([&] {
        view.suspendAnimation();
        step();
    });
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(allocationsOf([&] { results.emit(nullptr, batch); }), 0u) << i;
        ASSERT_TRUE(view.isAnimating());
        EXPECT_EQ(allocationsOf([&] { step(); }), idleStep) << i;
    }
}

TEST_F(WaveMeterHost, DestroyingTheViewEndsItsSubscriptionAndAnElementGoingFirstIsForgotten)
{
    makeMeter();
    EXPECT_EQ(source->subscribers(), 1);
    meter.reset();
    EXPECT_EQ(source->subscribers(), 0);
    EXPECT_FALSE(source->spectrum->IsAnalysisEnabled());

    makeMeter();
    source->spectrum.reset();
    meter->hide();
    meter->show();
    step();
    meter.reset();
}

} // namespace
