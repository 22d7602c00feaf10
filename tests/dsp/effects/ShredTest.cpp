#include "dsp/effects/Shred.h"
#include "EffectBlock.h"
#include "dsp/effects/shred/GranularSynth.h"
#include "dsp/effects/shred/RepeatShredder.h"
#include "dsp/effects/shred/RepeatShredderLoopSourceHandler.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace DSP::GranularSynth;
using DSP::Shred;
using DSP::RepeatShredder::RepeatShredderLoopSourceHandler;
using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

/// An extractor that schedules nothing, for driving a player by hand.
class IdleExtractor final : public GrainExtractor {
public:
    void extract(unsigned, float* const*) override { }
    void reset() override { }
};
} // namespace

TEST(GranularSynth, LoopSourceMapsPlaybackThroughRepeatRows)
{
    std::vector<float> samples(1000, 0.0f);
    RepeaterLoopSource source(samples.data());
    source.setLength(1000);
    source.addSegment(3, 0.0, 100.0, 1000.0, 0.0, 400.0);
    EXPECT_EQ(source.mapPosition(250.0), 50.0);
    EXPECT_EQ(source.mapPosition(400.0), 100.0) << "the last repeat includes its end";
    EXPECT_EQ(source.mapPosition(500.0), 500.0) << "outside every row a position maps to itself";
    EXPECT_EQ(source.getSegment(0).srcEnd, 400.0);

    RepeaterLoopSource plain(samples.data());
    plain.setLength(10);
    for (int i = 0; i < 12; ++i)
        plain.advance(1.0);
    EXPECT_EQ(plain.getReadPosition(), 2.0) << "with no rows the read position follows and wraps";

    plain.setPosition(25.0);
    plain.setLength(10);
    EXPECT_EQ(plain.getReadPosition(), 5.0);
    plain.setPosition(20.0);
    plain.setLength(10);
    EXPECT_EQ(plain.getReadPosition(), 10.0);

    for (int i = 0; i < 500; ++i)
        source.addSegment(0, 0.0, 1.0, 1.0, 0.0, 1.0);
    EXPECT_EQ(source.getSegmentCount(), RepeaterLoopSource::kMaxSegments) << "rows past the table are ignored";
}

TEST(GranularSynth, APositionMapsThroughTheFirstRowThatHoldsIt)
{
    // Rows as (source start, segment length, output start, output end), one play each: a position x
    // inside a row's segment maps to x - output start + source start.
    struct Row {
        double srcStart, segLength, outStart, outEnd;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        double x;
        double mapped;
    };
    const std::vector<Row> ascending = {{1000, 100, 0, 100}, {2000, 100, 100, 200}, {3000, 100, 200, 300}};
    const Case cases[] = {
        {"a shared edge belongs to the earlier row", ascending, 100.0, 1100.0},
        {"inside a later row", ascending, 150.0, 2050.0},
        {"the last row's end", ascending, 300.0, 3100.0},
        {"past every row", ascending, 301.0, 301.0},
        {"a row whose segment stops short passes x on", {{1000, 50, 0, 100}, {2000, 100, 50, 200}}, 80.0, 2030.0},
        {"rows out of order", {{1000, 100, 0, 100}, {2000, 50, 0, 50}, {3000, 300, 0, 300}}, 80.0, 1080.0},
    };
    std::vector<float> samples(4000, 0.0f);
    for (const Case& c : cases) {
        RepeaterLoopSource source(samples.data());
        source.setLength(4000);
        for (const Row& row : c.rows)
            source.addSegment(0, row.srcStart, row.segLength, 4000.0, row.outStart, row.outEnd);
        EXPECT_EQ(source.mapPosition(c.x), c.mapped) << c.what;
    }
}

TEST(GranularSynth, ARepeatedRowMapsThroughItsFirstRepeatThatHoldsIt)
{
    // The plain reading: every row in order, every repeat of it in order, the first that holds x wins.
    auto scan = [](const RepeaterLoopSource& source, double x) {
        for (std::uint32_t i = 0; i < source.getSegmentCount(); ++i) {
            const RepeatSegment& row = source.getSegment(i);
            if (!row.active || !(row.outStart <= x && x <= row.outEnd))
                continue;
            for (std::uint32_t j = 0; j <= row.repeats; ++j) {
                const double begin = row.outStart + j * row.segLength;
                if (begin <= x && x <= row.outStart + (j + 1) * row.segLength)
                    return x - begin + row.srcStart;
            }
        }
        return x;
    };
    struct Row {
        std::uint32_t repeats;
        double srcStart, segLength, outStart, outEnd;
    };
    struct Layout {
        const char* what;
        std::vector<Row> rows;
    };
    const Layout layouts[] = {
        {"whole segments", {{15, 1000, 100, 0, 1600}}},
        {"segments that do not divide evenly", {{40, 500, 1.0 / 3.0, 12.7, 26.4}, {9, 50, 0.1, 26.4, 27.4}}},
        {"a long row after short ones", {{0, 10, 5, 0, 5}, {2, 20, 5, 5, 20}, {299, 3000, 7.25, 20, 2195}}},
        {"an output end past the last repeat", {{3, 700, 60, 100, 1000}, {1, 40, 30, 100, 1000}}},
        {"rows out of order", {{5, 800, 90, 300, 840}, {11, 100, 25, 0, 300}}},
    };
    std::vector<float> samples(4000, 0.0f);
    for (const Layout& layout : layouts) {
        RepeaterLoopSource source(samples.data());
        source.setLength(4000);
        for (const Row& row : layout.rows)
            source.addSegment(row.repeats, row.srcStart, row.segLength, 4000.0, row.outStart, row.outEnd);
        // Each repeat's edges, a hair either side of them, and a sweep between, where a look-up that
        // starts one repeat late gives the next repeat's start in place of this one's end.
        std::vector<double> positions;
        for (const Row& row : layout.rows)
            for (std::uint32_t j = 0; j <= row.repeats + 1; ++j) {
                const double edge = row.outStart + j * row.segLength;
                positions.insert(positions.end(),
                    {edge, std::nextafter(edge, -1e9), std::nextafter(edge, 1e9), edge + 0.5 * row.segLength});
            }
        for (double x = -1.0; x < 2200.0; x += 0.37)
            positions.push_back(x);
        // Forward, backward and in a scrambled order: the repeat found last is only a hint to the next.
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 1)
                std::reverse(positions.begin(), positions.end());
            if (pass == 2)
                for (std::size_t i = 0; i < positions.size(); ++i)
                    std::swap(positions[i], positions[(i * 7919) % positions.size()]);
            for (double x : positions)
                ASSERT_EQ(source.mapPosition(x), scan(source, x)) << layout.what << " at " << x << ", pass " << pass;
        }
    }

    RepeaterLoopSource source(samples.data());
    source.setLength(4000);
    source.addSegment(3, 0.0, 100.0, 1000.0, 0.0, 400.0);
    EXPECT_EQ(source.mapPosition(200.0), 100.0) << "a shared edge between repeats belongs to the earlier one";
    EXPECT_EQ(source.mapPosition(std::nextafter(200.0, 300.0)), std::nextafter(200.0, 300.0) - 200.0);
}

TEST(GranularSynth, GrainsStartOnTheirFrameAndEndWhenDue)
{
    std::vector<float> samples(4096, 1.0f);
    RepeaterLoopSource source(samples.data());
    source.setLength(4096);
    HannWindow hann;
    WindowedSincInterpolator interpolator(256, 8.0f);
    IdleExtractor extractor;
    GrainPlayer player(1, 8, &extractor, &interpolator, 0.0f);
    player.setOutputLevel(100.0f);

    auto take = [&](double start, double duration) {
        Grain* g = player.pool().take();
        *g = Grain{100.0, duration, start, duration, &hann, &source, 0, 1.0f, false};
        return g;
    };
    Grain* late = take(3.4, 220.0);
    Grain* never = take(-1.5, 220.0);
    std::vector<float> out(8, 0.0f);
    float* p = out.data();
    player.process(8, &p);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_GT(out[5], 0.0f) << "a grain at 3.4 starts at frame 4";
    EXPECT_TRUE(late->started);
    EXPECT_FALSE(never->started) << "a start before frame 0 that was missed never comes";
    player.pool().dropPending();
    EXPECT_EQ(player.pool().active().size(), 1u);

    // A grain of 220 frames from frame 0 plays frames 0 ... 219, starting at weight 0.
    player.pool().releaseAll();
    take(0.0, 220.0);
    std::vector<float> long_(300, 0.0f);
    p = long_.data();
    player.process(219, &p);
    EXPECT_EQ(long_[0], 0.0f);
    EXPECT_NEAR(long_[110], 1.0f, 1e-3);
    EXPECT_EQ(player.pool().active().size(), 1u);
    float* rest = long_.data() + 219;
    player.process(1, &rest);
    EXPECT_TRUE(player.pool().active().empty()) << "released right after frame 219";

    EXPECT_EQ(hann.value(0.5f), 1.0f);
    EXPECT_EQ(hann.value(-0.01f), 0.0f);
    EXPECT_EQ(hann.value(1.01f), 0.0f);
    LopsidedHannWindow even(10.0f, 10.0f);
    EXPECT_EQ(even.getSplit(), 0.5f);
    EXPECT_NEAR(even.value(0.25f), hann.value(0.25f), 1e-6);
    EXPECT_NEAR(even.value(0.75f), hann.value(0.75f), 1e-6);
}

namespace {
/// Writes its input into a loop a frame at a time and starts a grain every few frames just behind the
/// write head, at a position between samples, so that half of each read's taps lie on samples not yet
/// written. Several frames at once write them all first and say so through the written run.
class HeadReadingExtractor final : public GrainExtractor {
public:
    static constexpr std::uint32_t kLength = 300;

    HeadReadingExtractor()
        : loop_(kLength, 0.0f)
        , previous_(kLength, 0.0f)
        , source_(loop_.data())
    {
        source_.setLength(kLength);
    }
    void extract(unsigned frames, float* const* channels) override
    {
        run_ = {};
        written_ = 0;
        if (frames > 1) {
            std::copy_n(loop_.begin() + head_, frames, previous_.begin());
            run_ = {&source_, loop_.data(), head_, frames, previous_.data(), frames - 1};
            written_ = 1;
        }
        for (unsigned i = 0; i < frames; ++i) {
            loop_[head_ + i] = channels[0][i];
            if (++count_ % 37 == 0) {
                Grain* grain = player_->pool().take();
                const double duration = 50.0 + count_ % 3;
                *grain = Grain{
                    head_ + i - 0.37, duration, static_cast<double>(i), duration, &hann_, &source_, 0, 1.0f, false};
            }
        }
        head_ += frames;
    }
    std::span<WrittenRun> writtenRuns() override { return {&run_, written_}; }
    void reset() override { }
    std::uint32_t head() const { return head_; }

private:
    std::vector<float> loop_;
    std::vector<float> previous_;
    RepeaterLoopSource source_;
    HannWindow hann_;
    WrittenRun run_;
    std::size_t written_ = 0;
    std::uint32_t head_ = 0;
    unsigned count_ = 0;
};
} // namespace

TEST(GranularSynth, GrainsReadTheLoopAsItWasAtTheirFrameWhenFramesAreWrittenFirst)
{
    WindowedSincInterpolator interpolator(256, 8.0f);
    HeadReadingExtractor alone;
    HeadReadingExtractor together;
    GrainPlayer single(1, 16, &alone, &interpolator, 0.0f);
    GrainPlayer stretched(1, 16, &together, &interpolator, 0.0f);
    for (GrainPlayer* player : {&single, &stretched}) {
        player->setInputLevel(0.0f);
        player->setOutputLevel(100.0f);
    }
    std::uint32_t noise = 99;
    std::vector<float> one;
    std::vector<float> two;
    // Chunks of odd sizes, some longer than a grain, until the loop is nearly full.
    for (unsigned chunk : {1u, 7u, 64u, 13u, 3u, 100u, 2u, 45u, 31u}) {
        one.assign(chunk, 0.0f);
        for (float& v : one) {
            noise = noise * 1664525u + 1013904223u;
            v = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
        }
        two = one;
        for (unsigned i = 0; i < chunk; ++i) {
            float* frame = one.data() + i;
            single.process(1, &frame);
        }
        float* all = two.data();
        stretched.process(chunk, &all);
        for (unsigned i = 0; i < chunk; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(one[i]), std::bit_cast<std::uint32_t>(two[i]))
                << "frame " << together.head() - chunk + i << ": " << one[i] << " vs " << two[i];
    }
}

TEST(RepeatShredderLoopSourceHandler, ChoosesSeamFadesByLoopLength)
{
    for (auto [length, fade] : {std::pair{500u, 96u}, {2000u, 960u}}) {
        RepeatShredderLoopSourceHandler handler(192000, nullptr, 960, 96);
        handler.requestLength(length);
        EXPECT_FALSE(handler.isSwapPending());
        EXPECT_EQ(handler.getFadeLength(), fade) << length;
        EXPECT_EQ(handler.currentSource().getLength(), length);
    }
}

TEST(RepeatShredderLoopSourceHandler, SwapWaitsForGrainsOnTheIdleLoopAndSurvivesAReset)
{
    HannWindow hann;
    WindowedSincInterpolator interpolator(256, 8.0f);
    IdleExtractor extractor;
    GrainPlayer player(1, 8, &extractor, &interpolator, 0.0f);
    RepeatShredderLoopSourceHandler handler(48000, &player, 960, 96);
    handler.requestLength(2000);
    const unsigned first = handler.getCurrentIndex();

    // A sounding grain on the current source, which becomes the idle one by the next request.
    Grain* grain = player.pool().take();
    *grain = Grain{0.0, 240.0, 0.0, 240.0, &hann, &handler.currentSource(), 0, 1.0f, true};
    handler.requestLength(4000);
    EXPECT_EQ(handler.getCurrentIndex(), 1 - first);
    handler.requestLength(3000);
    EXPECT_TRUE(handler.isSwapPending()) << "the grain still reads the idle loop";
    handler.reset(false);
    EXPECT_TRUE(handler.isSwapPending()) << "a reset keeps the second change";
    player.pool().releaseAll();
    const float one = 1.0f;
    handler.write(1, &one, true);
    EXPECT_FALSE(handler.isSwapPending());
    EXPECT_EQ(handler.currentSource().getLength(), 3000u);

    handler.reset(true);
    EXPECT_EQ(handler.currentSource().getSegmentCount(), 0u);
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned k = 0; k < 3000; ++k)
            ASSERT_EQ(handler.loopBuffer(i)[k], 0.0f);
}

TEST(RepeatShredderLoopSourceHandler, ARestartLeavesNothingOfEarlierCapturesToCopyOrPlay)
{
    constexpr unsigned kMaxLength = 48000;
    RepeatShredderLoopSourceHandler handler(kMaxLength, nullptr, 960, 96);
    // A capture that runs past its loop end (so the seam blends into the start), then a shorter loop
    // swapped in from what was staged, then more material: every buffer and every region gets written.
    const std::vector<float> ones(6000, 1.0f);
    handler.requestLength(5000);
    handler.write(6000, ones.data(), false);
    handler.requestLength(2000);
    handler.write(1500, ones.data(), false);
    handler.reset(false);
    // A swap right after the restart copies the staging area into the new loop.
    handler.requestLength(4000);
    for (unsigned i = 0; i < 2; ++i)
        for (unsigned k = 0; k < kMaxLength; ++k)
            ASSERT_EQ(handler.loopBuffer(i)[k], 0.0f) << "loop " << i << " sample " << k;
}

TEST(RepeatShredderLoopSourceHandler, ASwapTakesOnlyWhatWasCaptured)
{
    // A long loop requested before anything was captured, as on the first block: nothing is copied in
    // or marked as written, so the restart that follows has nothing to clear.
    RepeatShredderLoopSourceHandler handler(192000, nullptr, 960, 96);
    handler.requestLength(150000);
    EXPECT_EQ(handler.getWrittenLength(0), 0u);
    EXPECT_EQ(handler.getWrittenLength(1), 0u);

    // A capture, a restart and a shorter capture, then another length: the loop swapped in holds what
    // the last capture staged and zeros after it, where the first capture had also been.
    const std::vector<float> ones(3000, 1.0f), twos(5000, 2.0f);
    handler.write(5000, twos.data(), false);
    handler.requestLength(100000);
    handler.reset(false);
    handler.write(3000, ones.data(), false);
    handler.requestLength(120000);
    const unsigned current = handler.getCurrentIndex();
    EXPECT_EQ(handler.getWrittenLength(current), 3000u);
    for (unsigned k = 0; k < 120000; ++k)
        ASSERT_EQ(handler.loopBuffer(current)[k], k < 3000 ? 1.0f : 0.0f) << "sample " << k;
}

TEST(RepeatShredderLoopSourceHandler, RollingCaptureWrapsAtTheLoopLength)
{
    RepeatShredderLoopSourceHandler handler(48000, nullptr, 960, 96);
    handler.requestLength(1000);
    for (unsigned i = 0; i < 1000; ++i) {
        const auto v = static_cast<float>(i);
        handler.write(1, &v, true);
    }
    EXPECT_EQ(handler.getWritePosition(), 1000u);
    const float next = -5.0f;
    handler.write(1, &next, true);
    EXPECT_EQ(handler.getWritePosition(), 1u);
    EXPECT_EQ(handler.loopBuffer(handler.getCurrentIndex())[0], -5.0f);
}

TEST(RepeatShredder, BuildsItsTimesFromTheSampleRate)
{
    DSP::RepeatShredder::RepeatShredder shredder(2, 512, 4000.0f, kRate);
    EXPECT_EQ(shredder.getCrossfadeLength(), 1200u);
    EXPECT_EQ(shredder.extractor().getGrainLength(), 240.0);
    EXPECT_EQ(shredder.extractor().getHop(), 120.0);
    EXPECT_EQ(shredder.extractor().handlerA(0).getFadeLength(), 960u);

    // Start delay: with blocks of 256 the engine first runs at frame 232 of the fourth block.
    shredder.setDryLevel(50.0f);
    shredder.setWetLevel(50.0f);
    shredder.setStartDelay(1000);
    for (unsigned b = 0; b < 3; ++b) {
        Block block(2, 256, 0.3f);
        shredder.process(256, block.data());
        EXPECT_NEAR(block.samples[0][255], 0.3f, 1e-6) << "dry and wet add to the input before the start";
    }
}

TEST(Shred, TimingFollowsTheTempoAndNoteLengths)
{
    TestSupport::TestElementHost host;
    Shred shred(&host, kStereo, nullptr, kRate);
    EXPECT_TRUE(shred.GetRegistrationProblems().empty());
    EXPECT_NEAR(shred.CaptureMs(), 786.885f, 0.01f) << "four beats of 305 BPM";
    EXPECT_NEAR(shred.CycleMs(), 786.885, 0.01);

    shred.SetBoolParamValue(DSP::kUIThread, Shred::kUseHostTempo, true);
    EXPECT_NEAR(shred.CaptureMs(), 666.667f, 0.01f) << "1/2T at 120 BPM when the host gives no tempo";
    EXPECT_NEAR(shred.CycleMs(), 2000.0, 1e-6);
    shred.SetEnumParamValue(DSP::kUIThread, Shred::kCaptureDivision, 15);
    EXPECT_EQ(shred.CaptureMs(), 4000.0f) << "32 beats at 120 BPM are limited to 4 s";

    for (auto [length, wantMs] : {std::pair{1.0f, 125.0}, {100.0f, 500.0 / 60.0}, {0.5f, 0.0}}) {
        shred.SetFloatParamValue(DSP::kUIThread, Shred::kShredLength, length);
        EXPECT_NEAR(shred.ShredMs(), wantMs, 1e-3) << length;
    }
}

TEST(Shred, RepeatsTheFirstQuarterOfEachTwoSecondStretch)
{
    TestSupport::TestElementHost host;
    Shred shred(&host, kStereo, nullptr, kRate);
    shred.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    shred.SetFloatParamValue(DSP::kUIThread, Shred::kWetDry, 100.0f);
    shred.SetFloatParamValue(DSP::kUIThread, Shred::kManualTempo, 120.0f);
    shred.SetEnumParamValue(DSP::kUIThread, Shred::kRepeatDivision, 2);
    shred.SetFloatParamValue(DSP::kUIThread, Shred::kShredLength, 0.0f);
    shred.Reset();

    constexpr unsigned kStretch = 96000;
    constexpr unsigned kRepeat = 24000;
    constexpr unsigned kTotal = 4 * kStretch;
    std::vector<float> input(kTotal);
    for (unsigned t = 0; t < kTotal; ++t) {
        const double seconds = t / 48000.0;
        input[t] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (220.0 + 15.0 * seconds) * seconds));
    }
    std::vector<float> left(input);
    std::vector<float> right(input);
    for (unsigned at = 0; at < kTotal; at += 512) {
        float* pointers[2] = {left.data() + at, right.data() + at};
        shred.ProcessBlock(std::min(512u, kTotal - at), pointers);
    }
    // Away from the jumps, every output sample is the input at the same place in its stretch's first quarter.
    double worst = 0.0;
    for (unsigned t = kStretch; t < kTotal; ++t) {
        const unsigned inStretch = t % kStretch;
        const unsigned inRepeat = inStretch % kRepeat;
        if (inRepeat < 300 || inRepeat > kRepeat - 300)
            continue;
        const float want = input[t - inStretch + inRepeat];
        worst = std::max(worst, static_cast<double>(std::fabs(left[t] - want)));
    }
    EXPECT_LT(worst, 1e-3);
    // The mix levels step once per channel, so the channels differ by rounding only.
    for (unsigned t = 0; t < kTotal; t += 997)
        ASSERT_NEAR(left[t], right[t], 1e-5) << t;
}

TEST(Shred, HostTempoToggleAtAnEqualTempoStillChangesTheCapture)
{
    TestSupport::TestElementHost host;
    Shred shred(&host, kStereo, nullptr, kRate);
    shred.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    shred.SetFloatParamValue(DSP::kUIThread, Shred::kManualTempo, 120.0f);
    auto captured = [&] {
        for (unsigned b = 0; b < 4; ++b) {
            Block block(2, 256, 0.1f);
            shred.ProcessBlock(256, block.data());
        }
        return shred.GetShredder().extractor().handlerA(0).currentSource().getLength();
    };
    EXPECT_EQ(captured(), 96000u) << "four manual beats";
    // The host has no tempo, so it counts as 120 BPM too: only the capture division differs.
    shred.SetBoolParamValue(DSP::kUIThread, Shred::kUseHostTempo, true);
    EXPECT_EQ(captured(), 32000u) << "1/2T of the host tempo";
    EXPECT_EQ(shred.GetLastTempo(), 120.0f);
}

TEST(RepeatShredder, StretchesThroughTheGrainEngineSoundAsFrameByFrame)
{
    // The same input and settings through a shredder that runs the engine a frame at a time and one that
    // runs whole stretches: short loops wrap often, grains start and end inside stretches and read right
    // at the write head, and settings change between blocks of odd sizes.
    using DSP::RepeatShredder::RepeatShredder;
    RepeatShredder single(2, 512, 4000.0f, kRate);
    RepeatShredder stretched(2, 512, 4000.0f, kRate);
    single.setLongestStretch(1);
    struct Step {
        unsigned block;
        unsigned count;
        void (*change)(RepeatShredder&);
    };
    const Step steps[] = {
        {77, 20,
            [](RepeatShredder& s) {
                s.setDryLevel(0.0f);
                s.setWetLevel(100.0f);
                s.setCaptureLength(30.0f);
                s.setRepeatCycle(1, 30.0);
            }},
        {256, 20,
            [](RepeatShredder& s) {
                s.setShredActive(true);
                s.setShred(2.0, 0.7);
            }},
        {13, 40, [](RepeatShredder& s) { s.setCaptureLength(45.0f); }},
        {500, 6, [](RepeatShredder& s) { s.setRepeatCycle(2, 60.0); }},
        {1, 60, [](RepeatShredder& s) { s.setShredActive(false); }},
        {100, 10, [](RepeatShredder& s) { s.setWetLevel(60.0f); }},
        {333, 10, [](RepeatShredder& s) { s.setMode(1); }},
    };
    std::uint32_t noise = 12345;
    std::size_t t = 0;
    unsigned quiet = 0;
    for (const Step& step : steps) {
        step.change(single);
        step.change(stretched);
        for (unsigned b = 0; b < step.count; ++b) {
            Block one(2, step.block, 0.0f);
            for (unsigned i = 0; i < step.block; ++i, ++t) {
                noise = noise * 1664525u + 1013904223u;
                const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
                one.samples[0][i] = 0.5f * std::sin(0.013f * static_cast<float>(t)) + 0.2f * n;
                one.samples[1][i] = 0.3f * n;
            }
            Block two(2, step.block);
            for (unsigned c = 0; c < 2; ++c)
                std::copy(one.samples[c].begin(), one.samples[c].end(), two.samples[c].begin());
            if (stretched.extractor().quietFrames(step.block) > 1)
                ++quiet;
            single.process(step.block, one.data());
            stretched.process(step.block, two.data());
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < step.block; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(one.samples[c][i]),
                        std::bit_cast<std::uint32_t>(two.samples[c][i]))
                        << "channel " << c << " frame " << t - step.block + i << " (" << one.samples[c][i] << " vs "
                        << two.samples[c][i] << ")";
        }
    }
    EXPECT_GT(quiet, 80u) << "most blocks of more than a frame run as stretches";
}
