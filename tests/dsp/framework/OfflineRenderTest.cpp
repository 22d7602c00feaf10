/*
 * Runs an element offline over a signal in memory and checks which samples change, what is
 * reported and when the run fails. The element scales its input, optionally late by a set number
 * of frames, while the job serves as source, region, destination and progress display at once.
 * ProcessOffline pulls frames through ReadSource and hands them back through WriteResult into the
 * same vector. A frame rendered twice could therefore take the gain twice, which is why the job
 * counts the writes to each frame.
 */
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/OfflineRenderJob.h"
#include "dsp/framework/Region.h"

#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

/// Multiplies its signal by a gain, with a latency it reports but does not impose unless told to.
class GainElement final : public DSP::ElementDispatcher {
public:
    GainElement(DSP::ElementHost* host, float sampleRate, float gain, unsigned latency = 0)
        : DSP::ElementDispatcher(host, "Gain", sampleRate, 1)
        , gain_(gain)
        , latency_(latency)
        , delay_(latency, 0.0f)
    {
        CompleteParamRegistration();
    }

protected:
    unsigned OnGetLatency(DSP::ElementThreadID) const override { return latency_; }
    void processInPlace(unsigned frames, float* const* channels) override
    {
        for (unsigned i = 0; i < frames; ++i) {
            float x = channels[0][i] * gain_;
            // Without latency the ring is empty, so this test also keeps the index and the modulo
            // below from working on zero slots.
            if (latency_ > 0) {
                // The swap stores the new sample and takes out the one stored latency_ frames
                // earlier. With a latency of 300, the sample entering at frame 0 leaves at frame
                // 300, and the first 300 outputs are the zeros of the cleared ring.
                std::swap(x, delay_[position_]);
                position_ = (position_ + 1) % latency_;
            }
            channels[0][i] = x;
        }
    }
    // The position may stay where it is: once the slots are all zero, the ring gives the same
    // output from whichever slot it starts.
    void OnReset() override { std::fill(delay_.begin(), delay_.end(), 0.0f); }

private:
    float gain_;
    unsigned latency_;
    std::vector<float> delay_;
    size_t position_ = 0;
};

/// A job over one channel in memory that writes back into its source.
class MemoryJob final : public DSP::OfflineRenderJob {
public:
    // The parameter is already moved from when the counters are sized, so their length comes from
    // audio, which has to stay declared before writes.
    explicit MemoryJob(std::vector<float> source)
        : audio(std::move(source))
        , writes(audio.size(), 0)
    {
    }

    int64_t GetSourceLength() override { return static_cast<int64_t>(audio.size()); }
    // The selection is independent of the region. Its default length of one frame is enough for a
    // region of 48000 frames to be rendered, and a length of 0 stands for nothing selected.
    void GetSelection(int64_t& start, int64_t& length) override
    {
        start = 0;
        length = selectionLength;
    }
    std::shared_ptr<DSP::Region> GetRegion() override { return region; }
    void Configure(unsigned blockSize, bool) override { configuredBlock = blockSize; }
    // There is no range check here, so the caller has to keep position + frames within the source.
    bool ReadSource(int64_t position, uint32_t frames, float* const* channels) override
    {
        if (failReads)
            return false;
        std::copy_n(audio.begin() + position, frames, channels[0]);
        return true;
    }
    bool WriteResult(int64_t position, uint32_t frames, const float* const* channels) override
    {
        if (failWrites)
            return false;
        EXPECT_LE(position + frames, static_cast<int64_t>(audio.size()));
        std::copy_n(channels[0], frames, audio.begin() + position);
        // Counts per frame rather than per call, so overlapping blocks show up as a 2 wherever
        // they meet.
        for (uint32_t i = 0; i < frames; ++i)
            ++writes[static_cast<size_t>(position) + i];
        return true;
    }
    // Turns true once more reports have come in than the limit: with 2, from the third SetProgress
    // on. A negative limit means the job is not cancelled.
    bool IsCancelled() override { return cancelAfterProgress >= 0 && progress.size() > size_t(cancelAfterProgress); }
    void SetProgress(float fraction) override { progress.push_back(fraction); }
    void SetStatus(const String& text) override { statuses.push_back(text.c_str()); }

    std::vector<float> audio;
    std::vector<int> writes;
    std::shared_ptr<DSP::Region> region = std::make_shared<DSP::Region>();
    int64_t selectionLength = 1;
    bool failReads = false;
    bool failWrites = false;
    int cancelAfterProgress = -1;
    unsigned configuredBlock = 0;
    std::vector<float> progress;
    std::vector<std::string> statuses;
};

constexpr float kRate = 48000.0f;

// Each tone has amplitude 0.5, so the sum stays within -1 to 1. At 48000 Hz the low tone repeats
// every 160 frames and the high one every 9.6.
std::vector<float> twoTones(size_t frames, double lowHz = 300.0, double highHz = 5000.0)
{
    std::vector<float> x(frames);
    for (size_t n = 0; n < frames; ++n)
        x[n] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * lowHz * n / kRate)
            + 0.5 * std::sin(2.0 * std::numbers::pi * highHz * n / kRate));
    return x;
}

/// Largest difference between two signals over [from, to).
double worstDifference(const std::vector<float>& a, const std::vector<double>& b, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t n = from; n < to; ++n)
        worst = std::max(worst, std::abs(a[n] - b[n]));
    return worst;
}

} // namespace

TEST(OfflineRender, ChangesOnlyTheRegionsTimeAndBand)
{
    // A muting element over 0.5 s to 1.5 s of two tones. The full-band rectangle silences everything
    // there; the band rectangle (2 kHz up) and the masked shape remove only the 5 kHz tone.
    struct Case {
        const char* form;
        bool band;
        bool masked;
        // The full-band cases must be silent almost exactly. The band and mask cases are compared
        // with an ideal low tone, so they get room for what the filtering leaves behind.
        double insideTolerance;
        unsigned latency;
    };
    const size_t frames = 96000;
    // regionEnd is one past the last frame, while the shapes below take their last frame
    // inclusively, hence the regionEnd - 1 there.
    const size_t regionStart = 24000, regionEnd = 72000;
    const auto source = twoTones(frames);
    std::vector<double> lowTone(frames), silence(frames, 0.0);
    for (size_t n = 0; n < frames; ++n)
        lowTone[n] = 0.5 * std::sin(2.0 * std::numbers::pi * 300.0 * n / kRate);
    // The late cases report 300 frames of latency and really delay by it. In the band-split one
    // the untouched low band has to stay in step: 300 frames are 1.875 periods of the 300 Hz tone,
    // and such a shift would cause errors of up to about 0.38 against a tolerance of 0.02.
    for (const Case& c : {Case{"plain", false, false, 1e-6, 0}, Case{"plain, late element", false, false, 1e-6, 300},
             Case{"band-split", true, false, 0.02, 0}, Case{"band-split, late element", true, false, 0.02, 300},
             Case{"masked", true, true, 0.05, 0}}) {
        TestSupport::TestElementHost host;
        host.SetMaxBlockSize(512);
        GainElement element(&host, kRate, 0.0f, c.latency);
        MemoryJob job(source);
        const double low = c.band ? 2000.0 : 0.0;
        // The vertex at 48000 lies on the straight lower edge, so the outline covers the same area
        // as the rectangle in the other branch. The last point repeats the first to close the
        // loop.
        if (c.masked) {
            // A rectangle drawn with an extra vertex is a general polygon.
            job.region->AddPolygon(
                job.region->AddLoop({{double(regionStart), low}, {48000.0, low}, {double(regionEnd - 1), low},
                    {double(regionEnd - 1), 24000.0}, {double(regionStart), 24000.0}, {double(regionStart), low}}));
        } else {
            job.region->AddRectangle(regionStart, regionEnd - 1, low, 24000.0);
        }
        job.region->SetFadeMilliseconds(10.0f);
        element.Reset();
        ASSERT_TRUE(element.ProcessOffline(job)) << c.form;

        // A 10 ms fade is 480 frames at 48000 Hz and is centred on the region's edge, so it
        // reaches 240 frames to either side.
        const size_t halfFade = 240;
        for (size_t n = 0; n < frames; ++n) {
            // Before frame 23760 and from frame 72240 on, the samples must be identical to the
            // source, not merely close, even when the band is split.
            if (n < regionStart - halfFade || n >= regionEnd + halfFade) {
                ASSERT_EQ(job.audio[n], source[n]) << c.form << " at " << n;
            }
        }
        // Skips the transition at both edges before comparing. The plain cases are checked from
        // 24240 to 71760, the band-split ones from 28000 to 68000 and the masked one from 36000 to
        // 60000.
        const size_t margin = c.masked ? 12000 : c.band ? 4000 : halfFade;
        const auto& wanted = c.band ? lowTone : silence;
        EXPECT_LT(worstDifference(job.audio, wanted, regionStart + margin, regionEnd - margin), c.insideTolerance)
            << c.form;
        // A maximum of exactly 1 says two things: something was written, and no frame was written
        // twice.
        EXPECT_EQ(*std::max_element(job.writes.begin(), job.writes.end()), 1) << c.form;
        EXPECT_FLOAT_EQ(job.progress.back(), 1.0f) << c.form;
        EXPECT_TRUE(std::is_sorted(job.progress.begin(), job.progress.end())) << c.form;
        const bool crossoverStatus = !job.statuses.empty() && job.statuses.front() == "Initializing crossover";
        EXPECT_EQ(crossoverStatus, c.band) << c.form;
        EXPECT_EQ(job.statuses.back(), "Running Gain") << c.form;
        // The job is told 32 frames although the host allows blocks of 512.
        EXPECT_EQ(job.configuredBlock, 32u);
    }
}

TEST(OfflineRender, GroupsNearbyPolygonsByTheFurthestEnd)
{
    // At 1000 Hz two seconds is 2000 samples. The constant signal lies at 0 Hz; where polygons overlap
    // they cut holes into each other, so its level is checked where only the first one lies.
    struct Polygon {
        double from;
        double to;
        double highHz;
    };
    struct Case {
        std::vector<Polygon> polygons;
        std::vector<std::string> runs;
    };
    // The gap is measured from the furthest end so far. From 99 to 1600 is 1501 samples, within
    // 2000, so one run covers both; from 99 to 2600 is 2501, so there are two. In the last case
    // 5000 is 3901 past the second polygon's end at 1099 but still before the first one's at 9999,
    // so all three share a run.
    const std::vector<Case> cases = {
        {{{0, 99, 500}, {1600, 1699, 500}}, {"Running Gain"}},
        {{{0, 99, 500}, {2600, 2699, 500}}, {"Running Gain (region 1/2)", "Running Gain (region 2/2)"}},
        // The third polygon starts long after the second ends, but inside the first.
        {{{0, 9999, 200}, {1000, 1099, 100}, {5000, 5999, 100}}, {"Running Gain"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        TestSupport::TestElementHost host;
        GainElement element(&host, 1000.0f, 0.5f);
        MemoryJob job(std::vector<float>(12000, 1.0f));
        for (const Polygon& p : cases[i].polygons) {
            // 500 Hz is half the sample rate, so these polygons span the full band and can be
            // plain rectangles. Lower ones get an extra vertex on their top edge, which makes them
            // general polygons of the same area.
            if (p.highHz >= 500.0) {
                job.region->AddRectangle(p.from, p.to, 0.0, p.highHz);
            } else {
                const int32_t loop = job.region->AddLoop({{p.from, 0.0}, {p.to, 0.0}, {p.to, p.highHz},
                    {0.5 * (p.from + p.to), p.highHz}, {p.from, p.highHz}, {p.from, 0.0}});
                job.region->AddPolygon(loop);
            }
        }
        element.Reset();
        ASSERT_TRUE(element.ProcessOffline(job)) << i;
        std::vector<std::string> runs;
        // Keeps just the statuses that start with "Running", as others, such as the crossover's,
        // say nothing about grouping.
        for (const auto& status : job.statuses)
            if (status.rfind("Running", 0) == 0)
                runs.push_back(status);
        EXPECT_EQ(runs, cases[i].runs) << i;
        // Every frame is rendered at most once, and nothing beyond the polygons changes.
        EXPECT_EQ(*std::max_element(job.writes.begin(), job.writes.end()), 1) << i;
        // The last polygon in the list need not end last: in the third case the maximum is 9999,
        // not 5999. The end is inclusive, so the untouched part begins one sample later, at 10000.
        double lastEnd = 0.0;
        for (const Polygon& p : cases[i].polygons)
            lastEnd = std::max(lastEnd, p.to);
        for (size_t n = static_cast<size_t>(lastEnd) + 1; n < job.audio.size(); ++n)
            ASSERT_EQ(job.audio[n], 1.0f) << i << " at " << n;
        // Sample 50 lies in the first polygon alone in each case, and a level of 1 with a gain of
        // 0.5 gives 0.5.
        EXPECT_NEAR(job.audio[50], 0.5f, 0.05f) << i;
    }
}

TEST(OfflineRender, ReportsFailuresAndCancellation)
{
    struct Case {
        const char* name;
        std::function<void(MemoryJob&)> setUp;
        bool result;
    };
    // An empty selection counts as success with nothing to do, whereas an empty or null region is
    // a failure, as are a refused read, a refused write and a cancellation.
    const std::vector<Case> cases = {
        {"nothing selected", [](MemoryJob& job) { job.selectionLength = 0; }, true},
        {"no polygons", [](MemoryJob& job) { job.region = std::make_shared<DSP::Region>(); }, false},
        {"no region", [](MemoryJob& job) { job.region.reset(); }, false},
        {"source read fails", [](MemoryJob& job) { job.failReads = true; }, false},
        {"result write fails", [](MemoryJob& job) { job.failWrites = true; }, false},
        {"cancelled", [](MemoryJob& job) { job.cancelAfterProgress = 2; }, false},
        {"region reaches the source's end",
            [](MemoryJob& job) {
                // The rectangle runs to frame 5000 of a 4000-frame source. The run must still
                // succeed, and the bounds expectation in WriteResult checks that nothing is
                // written past the end.
                job.region = std::make_shared<DSP::Region>();
                job.region->AddRectangle(3000, 5000, 0, 24000);
            },
            true},
    };
    for (const Case& c : cases) {
        TestSupport::TestElementHost host;
        host.SetMaxBlockSize(256);
        GainElement element(&host, kRate, 0.5f);
        MemoryJob job(std::vector<float>(4000, 1.0f));
        job.region->AddRectangle(1000, 2999, 0, 24000);
        // Runs after the default rectangle is added, so a case can replace or drop the whole
        // region.
        c.setUp(job);
        EXPECT_EQ(element.ProcessOffline(job), c.result) << c.name;
    }
}
