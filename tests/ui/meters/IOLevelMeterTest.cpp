/*
 * Drives level meters from hand-made level records, or from audio blocks run through a level
 * element, and checks bar rows, readout texts and painted pixels. A batch of results is emitted on
 * the element's stream signal, the subscribed meter takes the newest one, and drawMeters() turns
 * it into bar levels and readouts; draw() then paints them into a memory context. A test that
 * emits without calling drawMeters() sees no new bar. Parameters are written through the element's
 * controllers, and the meters and the readout panel follow them. Most expected rows rest on a 44
 * by 133 window, whose bar area has 121 rows, numbered from 0 at the bottom.
 */
#include "MeterViewHost.h"

#include "controller/Param.h"
#include "dsp/meter/Level.h"
#include "support/AllocationCounter.h"
#include "support/CommandOutput.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/meters/IOLevelMeter.h"
#include "ui/meters/IOPanelGlyphText.h"
#include "ui/meters/IOReadoutPanel.h"
#include "ui/meters/LCIOLevelMeter.h"
#include "ui/widgets/display/GlyphText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using DSP::Meter::Level::ChannelLevels;
using DSP::Meter::Level::LevelResult;
using UI::IOLevelMeter;
using Setting = IOLevelMeter::Setting;

constexpr float kRate = 48000.0f;
// This range is handed to the meters, yet the linear RMS scale checked below still runs from -60
// to 0 dB.
constexpr float kProductRange[2] = {-96.0f, 0.0f};
const String kDelegateProperty("LevelMeter Stream Level Result Delegate");
// The middle part has to match the name given to the element in the fixture, and the closing 0 is
// the stream whose delegate deliver() emits on.
const char* const kLevelPath = "meter.Level Meter Output.LevelMeter Stream Level 0";

// Turns decibels into an amplitude in double precision, independent of the meter's own conversion:
// -20 dB gives 0.1 and -6.02 dB about 0.5.
double ampOf(double dB) { return std::pow(10.0, dB / 20.0); }

/// A level element as the product builds it (one channel, overs counted), a readout panel like the output
/// panel's and meters subscribed to the element through their key-path property.
class LevelMeterTest : public MeterViewTest::MeterViewHost {
protected:
    LevelMeterTest()
    {
        elementHost.SetAudioRunning(true);
        elementHost.SetHasEditor(true);
        DSP::Meter::Level::LevelOptions options;
        options.countOvers = true;
        options.detectIntersamplePeaks = checked_value<bool>(false);
        level = std::make_unique<DSP::Meter::Level::Level>(&elementHost, 0u, "Level Meter Output", options, kRate);
        // The element has to be registered here before a meter is given the key path, because the
        // path finds it by name.
        meters.addElement(*level);
        panel = new UI::IOReadoutPanel(frame.get(), nullptr, String("I/O Readout Panel"), 0, false,
            {true, true, true, true, true, true, true, true}, 6);
    }
    ~LevelMeterTest() override
    {
        // Views go first, while the element they subscribed to still exists.
        host.reset();
        frame.reset();
    }

    // Builds a meter in the order placement, layout, type, subscription. The path is set last and
    // also when withElement is false, so a meter without an element pointer is still pointed at
    // the stream. The frame is its parent; a test that builds several meters in a loop deletes
    // each one itself.
    IOLevelMeter* meter(unsigned type = IOLevelMeter::kPeak, bool withElement = true, unsigned channels = 1,
        int width = 44, int height = 133)
    {
        auto* made = new IOLevelMeter(frame.get(), nullptr, String("Output IOLevelMeter"),
            DSP::ChannelConfigForCount(channels), nullptr, type, withElement ? level.get() : nullptr, panel,
            kProductRange, 0, false, true);
        made->setRect(0, 0, width, height);
        // As when the enclosing layout has placed it and the owner has chosen the type.
        made->layoutLoaded();
        made->setMeterType(type);
        made->SetValue<String>(kDelegateProperty, String(kLevelPath));
        return made;
    }

    // The name has to be one of the element's controllers, since the pointer looked up is
    // dereferenced at once. The same holds for the two setters below.
    void setEnum(const char* name, unsigned value)
    {
        Controller::SetWithGesture<unsigned>(*level->GetEnumController(String(name)), value);
    }
    void setFloat(const char* name, float value)
    {
        Controller::SetWithGesture<float>(*level->GetFloatController(String(name)), value);
    }
    void setBool(const char* name, bool value)
    {
        Controller::SetWithGesture<bool>(*level->GetBoolController(String(name)), value);
    }

    /// One batch through the element's own stream, as its shuttle hands it to the views.
    void deliver(const std::vector<ChannelLevels>& records)
    {
        // The results are sized before any address is taken, because growing the vector later
        // would leave the pointers in the batch dangling. Both containers are members so that a
        // test can change a result in place and emit the same batch again without allocating.
        results.assign(records.size(), LevelResult());
        batch.clear();
        for (std::size_t i = 0; i < records.size(); ++i) {
            results[i].channels[0] = records[i];
            // Channel 1 gets the same record, so a stereo meter shows two equal bars. Further
            // channels keep their defaults.
            results[i].channels[1] = records[i];
            batch.push_back(&results[i]);
        }
        level->GetLevelDelegate(0).resultsSignal.emit(nullptr, batch);
    }
    void deliver(const ChannelLevels& record) { deliver(std::vector<ChannelLevels>{record}); }

    // In the tests below index 0 is the peak, 12 the RMS value, 24 the loudness and 26 the
    // loudness range.
    std::string readout(unsigned index) const { return panel->getReadout(index)->getReadout().c_str(); }
    unsigned readoutColour(unsigned index) const { return panel->getReadout(index)->getColourIndex(); }

    std::unique_ptr<DSP::Meter::Level::Level> level;
    UI::IOReadoutPanel* panel = nullptr;
    std::vector<LevelResult> results;
    std::vector<LevelResult*> batch;
};

// 1e-21 would be -420 dB, but the conversion stops at -400, and a level below that floor turns
// back into an amplitude of exactly 0.
TEST(LevelConversions, FollowTheFixedFactors)
{
    EXPECT_EQ(IOLevelMeter::dB(1.0f), 0.0f);
    EXPECT_NEAR(IOLevelMeter::dB(0.5f), -6.0206f, 1e-4f);
    EXPECT_EQ(IOLevelMeter::dB(1e-21f), -400.0f);
    EXPECT_EQ(IOLevelMeter::amp(-400.5f), 0.0f);
    EXPECT_NEAR(IOLevelMeter::amp(-6.0f), 0.50119f, 1e-5f);
}

// A mono meter gets two columns, like a stereo one: (44 - 2) / 2 = 21 wide, the second starting at
// 21 + 2 = 23. Six channels get (44 - 5 * 2) / 6 = 5 after rounding down, so their columns start 7
// apart and the last four pixels stay free.
TEST_F(LevelMeterTest, ColumnsShareTheWidthWithGapsOfAtMostTwo)
{
    const struct {
        unsigned channels;
        std::vector<unsigned> x;
        unsigned width;
    } cases[] = {{1, {0, 23}, 21}, {2, {0, 23}, 21}, {6, {0, 7, 14, 21, 28, 35}, 5}};
    for (const auto& c : cases) {
        IOLevelMeter* m = meter(IOLevelMeter::kPeak, false, c.channels);
        EXPECT_EQ(m->getColumnX(), c.x) << c.channels << " channels";
        for (unsigned j = 0; j < c.x.size(); ++j) {
            EXPECT_EQ(m->getColumnWidths()[j], c.width);
            // The counter lies over the clip light, centred in its ten rows by the eight of its glyphs.
            EXPECT_EQ(m->getClipText(j)->getRect().left, static_cast<int>(c.x[j]));
            EXPECT_EQ(m->getClipText(j)->getRect().top, 1);
            EXPECT_EQ(m->getClipText(j)->getHeight(), 8);
            EXPECT_EQ(m->getClipText(j)->getWidth(), static_cast<int>(c.width));
        }
        delete m;
    }
}

// With the linear scale, -30 dB lies halfway between -60 and 0, at row 60 of 120. A result of -1
// means there is nothing to show, which differs from row 0, the lowest row that can be lit.
TEST_F(LevelMeterTest, ScalesMapLevelsToRowsOfTheBarArea)
{
    IOLevelMeter* m = meter(IOLevelMeter::kRms);
    // Linear in dB from -60 to 0 over the 120 rows above the bottom one.
    setEnum("Peak/RMS Scale Type", 0);
    m->updateScale();
    EXPECT_EQ(m->pixelOfLevel(static_cast<float>(ampOf(-30.0))), 60);
    EXPECT_EQ(m->pixelOfLevel(1.0f), 120);
    EXPECT_EQ(m->pixelOfLevel(5e-8f), -1);
    EXPECT_EQ(m->pixelOfDb(-401.0f), -1);

    // Non-linear: silence at 0, the top at 120.
    setEnum("Peak/RMS Scale Type", 1);
    m->updateScale();
    EXPECT_EQ(m->pixelOfLevel(1.0f), 120);
    // The curve is ln((a + 0.005) / 0.005) / ln(201). For -12 dB, a = 0.2512 gives 0.7423 of 120
    // rows, so row 89, where the linear scale would give 96.
    EXPECT_EQ(m->pixelOfLevel(static_cast<float>(ampOf(-12.0))),
        static_cast<int>(120.0 * std::log((ampOf(-12.0) + 0.005) / 0.005) / std::log(1.005 / 0.005) + 0.5));

    // The K-System tops its scale at the chosen headroom.
    setEnum("K-System Scale Type", 1);
    m->setMeterType(IOLevelMeter::kKSystem);
    EXPECT_EQ(m->getScaleTop(), 14.0f);
    // A level of +14 dB is an amplitude of about 5, so the K-System scale has to accept values
    // well above 1.
    EXPECT_EQ(m->pixelOfLevel(static_cast<float>(ampOf(14.0))), 120);

    // A window too short for its clip light keeps a 99-row scale.
    m->setMeterType(IOLevelMeter::kRms);
    setEnum("Peak/RMS Scale Type", 0);
    m->setRect(0, 0, 44, 10);
    EXPECT_EQ(m->pixelOfLevel(1.0f), 99);
}

// For scales 2, 3 and 4 the bounds of target type 0 are those of type 1 moved down by 23, as in 9
// - 23 = -14 and -18 - 23 = -41.
TEST_F(LevelMeterTest, LoudnessScalesFollowTheTargetType)
{
    IOLevelMeter* m = meter(IOLevelMeter::kShortTerm);
    const struct {
        unsigned scale;
        unsigned targetType;
        float bottom;
        float top;
    } cases[] = {{3, 1, -18.0f, 9.0f}, {3, 0, -41.0f, -14.0f}, {2, 0, -44.0f, -14.0f}, {2, 1, -21.0f, 9.0f},
        {4, 0, -59.0f, -5.0f}, {4, 1, -36.0f, 18.0f}, {1, 1, -60.0f, 20.0f}, {0, 0, -60.0f, 0.0f}};
    for (const auto& c : cases) {
        // The bounds are read straight after the parameters are written, without a call to
        // updateScale(), so they have to follow the controllers by themselves.
        setEnum("LUFS Scale Type", c.scale);
        setEnum("LUFS Target Type", c.targetType);
        EXPECT_EQ(m->getScaleBottom(), c.bottom) << c.scale << "/" << c.targetType;
        EXPECT_EQ(m->getScaleTop(), c.top) << c.scale << "/" << c.targetType;
    }
    setEnum("LUFS Scale Type", 3);
    setEnum("LUFS Target Type", 1);
    m->updateScale();
    EXPECT_EQ(m->pixelOfDb(9.0f), 120);
    EXPECT_EQ(m->pixelOfDb(-18.0f), 0);
}

// Colour 2 marks a peak above the target of -1 dB and colour 1 one at or below it. The comparison
// uses the unrounded value: -0.99 is shown as -1.0 and still counts as above. From 100 on the
// decimal is dropped, so 105.3 reads +105.
TEST_F(LevelMeterTest, ReadoutsShowSignedValuesWithOneDecimalAndInf)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    setFloat("Peak Target", -1.0f);
    const struct {
        double peakDb;
        const char* text;
        unsigned colour;
    } cases[] = {{-130.0, "-Inf", 1}, {105.3, "+105", 2}, {3.04, "+3.0", 2}, {-0.04, "-0.0", 2}, {-1.0, "-1.0", 1},
        {-0.99, "-1.0", 2}, {-12.0, "-12.0", 1}};
    for (const auto& c : cases) {
        ChannelLevels record;
        record.peakMax = static_cast<float>(ampOf(c.peakDb));
        record.peakHold = 0.5f;
        deliver(record);
        m->drawMeters();
        EXPECT_EQ(readout(0), c.text) << c.peakDb;
        EXPECT_EQ(readoutColour(0), c.colour) << c.peakDb;
        EXPECT_EQ(readout(12), "-6.0") << "the RMS readout shows the held value";
        EXPECT_EQ(readout(24), "");
    }
    // With "Current" the value is the live one and the peak the held one.
    setEnum("Readout Type", 1);
    ChannelLevels record;
    record.peak = 0.25f;
    record.peakHold = 0.5f;
    record.peakMax = 1.0f;
    deliver(record);
    m->drawMeters();
    EXPECT_EQ(readout(12), "-12.0");
    EXPECT_EQ(readout(0), "-6.0");
}

TEST_F(LevelMeterTest, LoudnessReadoutsMarkValuesOutsideTheTolerance)
{
    IOLevelMeter* m = meter(IOLevelMeter::kShortTerm);
    setEnum("LUFS Target Type", 0);
    setFloat("Loudness Target", -23.0f);
    setFloat("Loudness Tolerance", 1.0f);
    const struct {
        bool showTolerance;
        double loudness;
        unsigned colour;
    } cases[] = {{true, -23.5, 0}, {true, -24.5, 1}, {true, -21.9, 1}, {false, -22.9, 1}, {false, -23.01, 0}};
    for (const auto& c : cases) {
        m->SetValue<bool>(String("Show Loudness Tolerance"), c.showTolerance);
        ChannelLevels record;
        record.shortTerm = static_cast<float>(ampOf(c.loudness));
        record.targetGain = 1.0f;
        deliver(record);
        m->drawMeters();
        EXPECT_EQ(readoutColour(24), c.colour) << c.loudness << (c.showTolerance ? " with" : " without");
        EXPECT_EQ(readout(12), "");
        EXPECT_EQ(readout(26), "") << "only the integrated type shows a range";
    }
}

// The counter has room for two digits, so 100 and more show dots and zero shows nothing. The latch
// follows the newest record: it falls back when the count of 0 comes after the 7, and it is set
// while the counter is hidden.
TEST_F(LevelMeterTest, ClipCountersShowUpToNinetyNine)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    const struct {
        bool shown;
        int count;
        const char* text;
    } cases[]
        = {{true, 120, "..."}, {true, 100, "..."}, {true, 99, "99"}, {true, 7, "7"}, {true, 0, ""}, {false, 7, ""}};
    for (const auto& c : cases) {
        m->SetValue<bool>(String("Show Clip Counters"), c.shown);
        ChannelLevels record;
        record.overCount = c.count;
        record.over = c.count > 0;
        deliver(record);
        m->drawMeters();
        EXPECT_EQ(std::string(m->getClipText(0)->getReadout().c_str()), c.text) << c.count;
        EXPECT_EQ(m->getClipLatched()[0], c.count > 0) << c.count;
    }
}

TEST_F(LevelMeterTest, AnUnchangedMeterRepaintsNothingAndAllocatesNothing)
{
    IOLevelMeter* m = meter(IOLevelMeter::kRmsAndPeak);
    ChannelLevels record;
    record.rms = 0.1f;
    record.peak = 0.3f;
    record.peakHold = 0.4f;
    record.peakMax = 0.6f;
    // This first delivery and update let the meter settle, so that the loops below count a steady
    // state rather than first-time work.
    deliver(record);
    m->drawMeters();
    host->invalidations = 0;
    {
        TestSupport::AllocationCounter counter;
        for (int i = 0; i < 10; ++i)
            level->GetLevelDelegate(0).resultsSignal.emit(nullptr, batch);
        EXPECT_EQ(counter.allocations(), 0u) << "deliveries";
        // The second counter starts after the first one has been checked, so a failure tells
        // whether delivering or drawing allocates.
        TestSupport::AllocationCounter drawing;
        for (int i = 0; i < 10; ++i)
            m->drawMeters();
        EXPECT_EQ(drawing.allocations(), 0u) << "updates";
    }
    EXPECT_EQ(host->invalidations, 0);
    record.peak = 0.31f;
    deliver(record);
    m->drawMeters();
    EXPECT_GT(host->invalidations, 0);
    // In this type the RMS of 0.1 sets the main bar and the peak of 0.31 the bar above it.
    EXPECT_GT(m->getPeakLevels()[0], m->getBarLevels()[0]);
}

TEST_F(LevelMeterTest, AMovingMeterOverAHiddenPanelAllocatesNothing)
{
    // As in the product, whose readout panel stays hidden.
    panel->hide();
    IOLevelMeter* m = meter(IOLevelMeter::kPlainPeak);
    ChannelLevels record;
    deliver(record);
    m->drawMeters();
    host->invalidations = 0;
    TestSupport::AllocationCounter counter;
    for (int i = 1; i <= 20; ++i) {
        // The batch already points at this result, so changing it in place feeds a new level
        // without touching the heap. The last step is 0.04 * 20 = 0.8, which is -1.94 dB and reads
        // -1.9.
        results[0].channels[0].peak = results[0].channels[0].peakMax = 0.04f * static_cast<float>(i);
        level->GetLevelDelegate(0).resultsSignal.emit(nullptr, batch);
        m->drawMeters();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(host->invalidations, 0);
    // The text comes from the panel itself, which has to hold the newest value although it is
    // hidden.
    EXPECT_EQ(std::string(panel->readoutText(0).c_str()), "-1.9");
}

TEST_F(LevelMeterTest, OnlyTheNewestResultOfABatchCounts)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    ChannelLevels a, b, c;
    a.peak = 0.1f;
    b.peak = 0.2f;
    c.peak = 0.5f;
    deliver({a, b, c});
    m->drawMeters();
    EXPECT_EQ(m->getBarLevels()[0], m->pixelOfLevel(0.5f));
    EXPECT_EQ(m->getBarLevels()[1], m->pixelOfLevel(0.5f)) << "a mono meter shows its channel twice";
}

// The bar area is the window height less 12 rows, so 133 leaves 121, 13 leaves one and 12 leaves
// none. Without a row the changes of type must not build images, and painting still has to work at
// each of these heights.
TEST_F(LevelMeterTest, ShortWindowsBuildAndPaintNoBars)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak, true, 1, 44, 40);
    const unsigned builds = m->getBarImageBuilds();
    UI::MemoryDrawContext context(String("short"));
    for (int height : {12, 11, 10, 9}) {
        m->setRect(0, 0, 44, height);
        m->setMeterType(IOLevelMeter::kRms);
        m->setMeterType(IOLevelMeter::kPeak);
        EXPECT_EQ(m->getBarImageBuilds(), builds) << height;
        context.resize(UI::Size(44, height), 1.0f);
        m->draw(context);
    }
    m->setRect(0, 0, 44, 13);
    m->setMeterType(IOLevelMeter::kRms);
    EXPECT_GT(m->getBarImageBuilds(), builds) << "one row of bar area is enough";
}

/// Row `y` of a context's pixels.
std::uint32_t pixel(const UI::MemoryDrawContext& context, int x, int y)
{
    // Rows are addressed by the stride, counted in pixels, since a row in memory may be longer
    // than the visible width. Row 0 is the top one.
    const auto* buffer = context.getDIBSection().get();
    return buffer->getPixels()[static_cast<std::ptrdiff_t>(y) * buffer->getStride() + x];
}

TEST_F(LevelMeterTest, KSystemImagesRunGreenYellowRedWithGradients)
{
    setEnum("K-System Scale Type", 1);
    setFloat("Peak Target", 0.0f);
    IOLevelMeter* m = meter(IOLevelMeter::kKSystem);
    ASSERT_TRUE(m->getYellowZoneStart().m_bValid);
    ASSERT_TRUE(m->getRedZoneStart().m_bValid);
    const int yellow = m->getYellowZoneStart().m_val;
    const int red = m->getRedZoneStart().m_val;
    EXPECT_EQ(yellow, m->pixelOfDb(0.0f));
    EXPECT_EQ(red, m->pixelOfDb(4.0f));
    const UI::MemoryDrawContext& image = *m->getBarImage(0);
    const int n = 121;
    // Entries count from the bottom of the scale while image rows count from the top, hence the
    // flip: entry 0 is row 120. The mask removes the alpha byte.
    const auto at = [&](int entry) { return pixel(image, 3, n - 1 - entry) & 0xFFFFFFu; };
    EXPECT_EQ(at(0), 0x00FF00u);
    // Eight rows below the border the colour is still pure green, so the blend has to be narrower
    // than that.
    EXPECT_EQ(at(yellow - 8), 0x00FF00u);
    EXPECT_EQ(at(n - 1), 0xFF0000u);
    const std::uint32_t border = at(yellow);
    EXPECT_NE(border, 0x00FF00u);
    EXPECT_GT(border >> 16, 0u) << "the zone border is a blend";
    // Every row across the width has the same colour.
    for (int x = 0; x < 21; ++x)
        EXPECT_EQ(pixel(image, x, 40), pixel(image, 0, 40));
}

TEST_F(LevelMeterTest, BarsPeakBarsAndTheUnlitPartTakeTheirAlphas)
{
    // The hold mark is switched off so that it can't cover one of the sampled rows.
    setBool("Show Peak Hold", false);
    IOLevelMeter* m = meter(IOLevelMeter::kRmsAndPeak);
    m->SetValue<unsigned>(String("Peak Bar Alpha"), 128u);
    ChannelLevels record;
    record.rms = 0.25f;
    record.peak = 0.6f;
    deliver(record);
    m->drawMeters();
    const int b = m->getBarLevels()[0];
    const int p = m->getPeakLevels()[0];
    // The samples at b + 2 and p need a clear gap between the two bar ends; without it they would
    // not measure the peak bar.
    ASSERT_LT(b + 5, p);
    UI::MemoryDrawContext context(String("paint"));
    context.resize(UI::Size(44, 133), 1.0f);
    m->draw(context);
    // The bottom row is 132, so position 0 is sampled there and higher positions lie further up.
    // On this black ground green equals the alpha: 255 for the bar, 128 for the peak bar and about
    // 16 for the unlit part.
    const auto green = [&](int position) { return (pixel(context, 5, 132 - position) >> 8) & 0xFFu; };
    EXPECT_EQ(green(0), 255u);
    EXPECT_EQ(green(b), 255u);
    EXPECT_NEAR(green(b + 2), 128.0, 2.0);
    EXPECT_NEAR(green(p), 128.0, 2.0);
    EXPECT_NEAR(green(p + 3), 255.0 / 16, 2.0);
    // The clip light is the inactive colour at the window's alpha.
    EXPECT_EQ(pixel(context, 5, 3) & 0xFFFFFFu, 0x414346u);
}

/// Whether the bottom row of the bar area is lit at a column of a painted meter.
bool litAt(const UI::MemoryDrawContext& context, int x, int height)
{
    // A bar starts at the bottom, so one sample there tells whether a column carries one. The
    // limit lies between a lit green of 255 and an unlit one of about 16; a bar in another colour
    // counts as lit when its green byte is above 200.
    return ((pixel(context, x, height - 1) >> 8) & 0xFFu) > 200;
}

// A child named after a channel replaces that channel's column, and channels without a child keep
// theirs. Rect takes left, right, top and bottom with the edges included, so (2, 9, 0, 132) covers
// eight columns. Two children of one channel both show it. With four channels the columns are (44
// - 6) / 4 = 9 wide and start 11 apart, which is why 11 and 19 are lit while 4 and 8, beside the
// narrower child, are dark.
TEST_F(LevelMeterTest, LayoutChildrenGiveChannelsTheirBarRectangles)
{
    ChannelLevels loud;
    loud.peak = 0.9f;
    const struct {
        unsigned channels;
        std::vector<std::pair<const char*, UI::Rect>> children;
        std::vector<int> lit;
        std::vector<int> dark;
    } cases[] = {
        // Without children each channel has its column: 0-20 and 23-43.
        {2, {}, {0, 20, 23, 43}, {21, 22}},
        {2, {{"Stereo Left 0", UI::Rect(2, 9, 0, 132)}}, {2, 9, 23}, {0, 10, 20}},
        {2, {{"Stereo Left 0", UI::Rect(2, 9, 0, 132)}, {"Stereo Left 1", UI::Rect(12, 14, 0, 132)}},
            {2, 9, 12, 14, 23}, {10, 11, 15}},
        {4, {{"Channel0 0", UI::Rect(0, 3, 0, 132)}}, {0, 3, 11, 19}, {4, 8}},
        {1, {{"Stereo Right 0", UI::Rect(40, 43, 0, 132)}}, {0, 20, 40, 43}, {30, 35}},
    };
    for (const auto& c : cases) {
        // The children are added after meter() has already run layoutLoaded(), so the meter has to
        // take them into account later on.
        IOLevelMeter* m = meter(IOLevelMeter::kPeak, true, c.channels);
        for (const auto& [name, rect] : c.children)
            (new UI::Window(frame.get(), m, String(name)))->setRect(rect.left, rect.top, rect.width(), rect.height());
        // deliver() fills two channels and the four-channel case needs more, so a local result is
        // filled completely. It is declared before the meter is deleted in the same pass and
        // outlives it.
        LevelResult result;
        for (auto& channel : result.channels)
            channel = loud;
        std::vector<LevelResult*> one{&result};
        level->GetLevelDelegate(0).resultsSignal.emit(nullptr, one);
        m->drawMeters();
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(44, 133), 1.0f);
        m->draw(context);
        for (int x : c.lit)
            EXPECT_TRUE(litAt(context, x, 133)) << c.channels << " channels, x " << x;
        for (int x : c.dark)
            EXPECT_FALSE(litAt(context, x, 133)) << c.channels << " channels, x " << x;
        delete m;
    }
}

TEST_F(LevelMeterTest, AWideLayoutBarIsLitAcrossItsClipLightWithItsCountReadableInIt)
{
    // The output panel's meter: one bar wider than its column, the other channel's bar dropped.
    IOLevelMeter* m = meter(IOLevelMeter::kPeak, true, 2);
    (new UI::Window(frame.get(), m, String("Stereo Left 0")))->setRect(6, 8, 32, 125);
    (new UI::Window(frame.get(), m, String("Stereo Right 0")))->setRect(0, 0, 0, 0);
    // meter() ran these two steps before the children existed, so they are repeated in the same
    // order.
    m->layoutLoaded();
    m->setMeterType(IOLevelMeter::kPeak);
    m->SetValue<bool>(String("Show Clip Counters"), true);
    ChannelLevels clipped;
    clipped.peak = 0.9f;
    clipped.over = true;
    clipped.overCount = 88;
    deliver(clipped);
    m->drawMeters();
    UI::MemoryDrawContext context(String("paint"));
    context.resize(UI::Size(44, 133), 1.0f);
    m->draw(context);
    std::vector<int> barColumns, lightColumns;
    for (int x = 0; x < 44; ++x) {
        if (litAt(context, x, 133))
            barColumns.push_back(x);
        // Row 0 belongs to the clip light. A latched light is bright red there, while the inactive
        // colour has a red byte of just 0x41, or 65.
        if (((pixel(context, x, 0) >> 16) & 0xFFu) > 200)
            lightColumns.push_back(x);
    }
    ASSERT_FALSE(barColumns.empty());
    EXPECT_EQ(barColumns.front(), 6);
    EXPECT_EQ(barColumns.back(), 37);
    EXPECT_EQ(lightColumns, barColumns) << "the clip light is as wide as the bar under it";

    const UI::Window& count = *m->getClipText(0);
    EXPECT_EQ(std::string(m->getClipText(0)->getReadout().c_str()), "88");
    EXPECT_EQ(count.getRect().left, 6);
    EXPECT_EQ(count.getWidth(), 32);
    EXPECT_GE(count.getRect().top, 0);
    // The edges of a rectangle are included, so a bottom of 9 is the last of rows 0 to 9.
    EXPECT_LE(count.getRect().bottom, 9) << "inside the light's ten rows";
    // The digits stand at least six rows tall on the light, enough to read; the finest glyphs, cut to
    // five rows, were not.
    int inkedRows = 0;
    for (int y = 0; y <= 9; ++y) {
        bool dark = false;
        for (int x = 6; x <= 37; ++x)
            dark = dark || ((pixel(context, x, y) >> 16) & 0xFFu) < 100;
        // A row counts once, however many dark pixels it has, so the sum is the height of the
        // digits and not their area.
        inkedRows += dark ? 1 : 0;
    }
    EXPECT_GE(inkedRows, 6);
    delete m;
}

TEST_F(LevelMeterTest, MidSideBarsTakeTheirOwnColours)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak, true, 2);
    // The meter is bound to the source controller through this property before the source changes,
    // and the change then has to be announced exactly once.
    m->SetValue<String>(String("Meter Source Controller"), String("bound"));
    std::vector<int> sources;
    m->meterSourceChanged.connect([&](int source) { sources.push_back(source); });
    setEnum("Meter Source", 1);
    EXPECT_EQ(sources, std::vector<int>{1});
    EXPECT_EQ(pixel(*m->getBarImage(0), 0, 60) & 0xFFFFFFu, 0xF2C585u);
    EXPECT_EQ(pixel(*m->getBarImage(1), 0, 60) & 0xFFFFFFu, 0x91CEFAu);
    (new UI::Window(frame.get(), m, String("Side 0")))->setRect(30, 0, 4, 133);
    ChannelLevels loud;
    loud.peak = 0.9f;
    deliver(loud);
    m->drawMeters();
    UI::MemoryDrawContext context(String("paint"));
    context.resize(UI::Size(44, 133), 1.0f);
    m->draw(context);
    // litAt() works here because the Side colour 91CEFA has a green byte of 206. The other bar's
    // F2C585 has 197 and would read as unlit, so it can't be checked this way.
    EXPECT_TRUE(litAt(context, 31, 133));
    EXPECT_FALSE(litAt(context, 40, 133)) << "the Side child replaces the second column";
}

// The range readout is high minus low: -10 + 30 gives 20.0, and -10 + 500 gives 490 without a
// decimal. A low end of -500 lies under the -400 floor, so its level is -1 and no mark is
// expected, while the high mark stays.
TEST_F(LevelMeterTest, TheIntegratedTypeMarksTheLoudnessRange)
{
    setEnum("LUFS Target Type", 1);
    setEnum("LUFS Scale Type", 0);
    IOLevelMeter* m = meter(IOLevelMeter::kIntegrated);
    m->SetValue<unsigned>(String("LRA Indicator"), 0xFFFFFFFFu);
    const struct {
        float low, high;
        bool lowMark;
        const char* range;
    } cases[] = {{-30.0f, -10.0f, true, "20.0"}, {-500.0f, -10.0f, false, "490"}};
    for (const auto& c : cases) {
        ChannelLevels record;
        record.integrated = static_cast<float>(ampOf(-20.0));
        record.targetGain = 1.0f;
        record.lraLow = c.low;
        record.lraHigh = c.high;
        deliver(record);
        m->drawMeters();
        const int low = m->getRangeLowLevels()[0];
        const int high = m->getRangeHighLevels()[0];
        EXPECT_EQ(high, m->pixelOfDb(c.high));
        EXPECT_EQ(low, c.lowMark ? m->pixelOfDb(c.low) : -1);
        EXPECT_EQ(readout(26), c.range) << "range in LU";
        EXPECT_EQ(readout(24), "-20.0");
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(44, 133), 1.0f);
        m->draw(context);
        // Column 20 is the last one of the first bar, and a level converts to a row as 132 -
        // level.
        EXPECT_EQ(pixel(context, 20, 132 - high) & 0xFFFFFFu, 0xFFFFFFu);
        if (c.lowMark) {
            EXPECT_EQ(pixel(context, 20, 132 - low) & 0xFFFFFFu, 0xFFFFFFu);
        }
    }
}

TEST_F(LevelMeterTest, AViewNotKeptLiveShowsABlankAfterAReset)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    ChannelLevels record;
    record.peak = 0.5f;
    record.peakHold = 0.5f;
    record.peakMax = 0.5f;
    deliver(record);
    m->drawMeters();
    ASSERT_GT(m->getBarLevels()[0], 0);
    // The reset blanks the bars at once but leaves the last record in place. No audio block runs
    // here, so the next update shows that same record again.
    m->resetPeaks();
    EXPECT_EQ(m->getBarLevels()[0], -1);
    EXPECT_EQ(m->getHoldLevels()[0], -1);
    EXPECT_EQ(readout(0), "-6.0") << "the idle readouts still show the record";
    m->drawMeters();
    EXPECT_EQ(m->getBarLevels()[0], m->pixelOfLevel(0.5f)) << "the next update shows the meter again";
}

TEST_F(LevelMeterTest, TheReferenceLineMarksTheTarget)
{
    // Finds rows where both red and blue are above 100. No record has been delivered, and neither
    // the green bar colour nor the inactive clip light, 65 red and 70 blue, reaches that, so what
    // remains is the line.
    const auto whiteRows = [](const UI::MemoryDrawContext& context) {
        std::vector<int> rows;
        for (int y = 0; y < 133; ++y)
            if ((pixel(context, 10, y) & 0xFFu) > 100 && ((pixel(context, 10, y) >> 16) & 0xFFu) > 100)
                rows.push_back(y);
        return rows;
    };
    const auto paint = [&](IOLevelMeter& m) {
        UI::MemoryDrawContext context(String("paint"));
        context.resize(UI::Size(44, 133), 1.0f);
        m.draw(context);
        return whiteRows(context);
    };
    setEnum("Peak/RMS Scale Type", 0);
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    m->SetValue<bool>(String("Enable reference line"), true);
    setFloat("Peak Target", 0.0f);
    EXPECT_TRUE(paint(*m).empty()) << "a target of exactly 0 dB draws no line";
    setFloat("Peak Target", -12.0f);
    // On the linear scale -12 dB is level 48 / 60 * 120 = 96, which is row 36.
    EXPECT_EQ(paint(*m), std::vector<int>{132 - m->pixelOfDb(-12.0f)});

    setEnum("LUFS Scale Type", 3);
    setEnum("LUFS Target Type", 1);
    m->setMeterType(IOLevelMeter::kShortTerm);
    // On the scale from -18 to 9, a value of 0 is level 18 / 27 * 120 = 80, which is row 52.
    EXPECT_EQ(paint(*m), std::vector<int>{132 - m->pixelOfDb(0.0f)}) << "relative loudness: the line at 0 LU";
}

TEST_F(LevelMeterTest, LoudnessAndMidSideExcludeEachOther)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    // Both properties are bound first, so that the meter reacts to changes of the source and of
    // the display type.
    m->SetValue<String>(String("Meter Source Controller"), String("bound"));
    m->SetValue<String>(String("Display Type"), String("bound"));
    Controller::EnumParam* source = level->GetEnumController(String("Meter Source"));
    Controller::EnumParam* display = level->GetEnumController(String("Display Type"));
    Controller::BoolParam* lufs = level->GetBoolController(String("Enable LUFS"));

    // Mid/Side is accepted while peaks are shown. Choosing a loudness type afterwards pushes the
    // source back, and the second write below runs the rule the other way round, so whichever was
    // chosen last wins.
    Controller::SetWithGesture<unsigned>(*source, 1u);
    Controller::SetWithGesture<unsigned>(*display, IOLevelMeter::kShortTerm);
    EXPECT_EQ(m->getMeterType(), static_cast<unsigned>(IOLevelMeter::kShortTerm));
    EXPECT_EQ(source->Get(), 0u) << "a loudness type brings the source back to stereo";
    EXPECT_TRUE(lufs->Get());

    Controller::SetWithGesture<unsigned>(*source, 1u);
    EXPECT_EQ(display->Get(), 2u) << "Mid/Side while loudness shows switches to RMS + Peak";
    EXPECT_EQ(m->getMeterType(), 2u);
    EXPECT_FALSE(lufs->Get());
}

// With no element to act on, a click or a reset ends in a signal for the owner. The flag of the
// full reset is true here because a loudness type is shown.
TEST_F(LevelMeterTest, WithoutAnElementResetsAreRequests)
{
    IOLevelMeter* m = meter(IOLevelMeter::kMomentary, false, 1);
    std::vector<bool> resetAll;
    m->resetAllRequested.connect([&](bool loudness) { resetAll.push_back(loudness); });
    std::vector<std::pair<unsigned, unsigned>> clears;
    m->clearClipRequested.connect([&](unsigned stream, unsigned channel) { clears.push_back({stream, channel}); });
    std::vector<int> streams;
    m->resetStreamRequested.connect([&](int stream, unsigned, bool) { streams.push_back(stream); });

    m->resetPeaks();
    EXPECT_EQ(resetAll, std::vector<bool>{true});
    for (bool latched : m->getClipLatched())
        EXPECT_FALSE(latched);
    // The second column of a mono meter repeats channel 0, so a click on its counter must name
    // channel 0 and not 1.
    m->getClipText(1)->mouseDown({}, 0);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the template list.
    EXPECT_EQ(clears, (std::vector<std::pair<unsigned, unsigned>>{{0, 0}})) << "one real channel";
    // Readout 25 belongs to stream 1, one place after the loudness readout of stream 0.
    panel->getReadout(25)->mouseDown({}, 0);
    EXPECT_EQ(streams, std::vector<int>{1});
}

TEST_F(LevelMeterTest, ElementResetsReachTheAudioSideAsRequests)
{
    IOLevelMeter* m = meter(IOLevelMeter::kPeak);
    std::vector<float> block(512, 0.9f);
    float* channels[] = {block.data()};
    level->ProcessBlock(512, channels);
    ASSERT_GT(level->GetStreamState(0).peakMax[0], 0.8f);
    m->resetPeaks();
    EXPECT_GT(level->GetStreamState(0).peakMax[0], 0.8f) << "nothing is touched from the UI thread";
    // The block is silenced before it runs again; at 0.9 it would raise the maximum straight back
    // and hide that the reset took place.
    std::fill(block.begin(), block.end(), 0.0f);
    level->ProcessBlock(512, channels);
    EXPECT_EQ(level->GetStreamState(0).peakMax[0], 0.0f);
}

// With config 1 the record with the larger rmsHold is shown in display channel 0. Channel 1 has to
// be strictly louder, so a tie keeps channel 0, and so does NaN, which compares false. Configs 0
// and 2 keep channel 0 whatever the levels are.
TEST_F(LevelMeterTest, TheProductMeterFollowsTheLouderOfAStereoPair)
{
    const auto product = [&](DSP::ChannelConfig config) {
        auto* made = new UI::LCIOLevelMeter(frame.get(), nullptr, String("Output IOLevelMeter"), nullptr,
            IOLevelMeter::kPeak, level.get(), panel, kProductRange, 0, config);
        made->setRect(0, 0, 44, 133);
        made->SetValue<String>(kDelegateProperty, String(kLevelPath));
        return made;
    };
    const struct {
        DSP::ChannelConfig config;
        float rmsHold0, rmsHold1;
        unsigned shown;
    } cases[] = {{1, 0.2f, 0.5f, 1}, {1, 0.5f, 0.5f, 0}, {1, 0.5f, 0.2f, 0}, {1, 0.2f, NAN, 0}, {0, 0.2f, 0.5f, 0},
        {2, 0.2f, 0.5f, 0}};
    for (const auto& c : cases) {
        UI::LCIOLevelMeter* m = product(c.config);
        LevelResult result;
        result.channels[0].rmsHold = c.rmsHold0;
        // The peaks serve as labels: 0.9 tells that channel 0 was taken and 0.1 that channel 1
        // was. They run against rmsHold in the first case, so choosing by peak would fail.
        result.channels[0].peak = 0.9f;
        result.channels[1].rmsHold = c.rmsHold1;
        result.channels[1].peak = 0.1f;
        std::vector<LevelResult*> one{&result};
        level->GetLevelDelegate(0).resultsSignal.emit(nullptr, one);
        EXPECT_EQ(m->getChannelRecord(0).peak, c.shown == 1 ? 0.1f : 0.9f) << c.config << " " << c.rmsHold1;
        EXPECT_EQ(m->getChannelRecord(1).peak, 0.0f) << "the second display channel keeps its first record";
        delete m;
    }
}

} // namespace

namespace {

/// A sine of the given level in dB full scale from sox, as 32-bit floats.
std::vector<float> soxSine(double dBFS, double seconds)
{
    // Error output is discarded, so a missing sox yields no bytes and an empty vector, which the
    // caller's size check reports. The rate equals kRate, and the raw little-endian floats are
    // copied as they are, which needs a little-endian host.
    const std::string bytes
        = TestSupport::commandOutput("sox -n -r 48000 -c 1 -b 32 -e floating-point -L -t raw - synth "
            + std::to_string(seconds) + " sine 1000 gain " + std::to_string(dBFS) + " 2>/dev/null");
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Runs the whole path: samples go into ProcessBlock(), ProcessUICommands() hands the results to
// the views, and drawMeters() turns them into a bar and a text. Rows follow (dB + 60) * 2, so -12
// gives 96 and -6.02 gives 107.96, rounded to 108.
TEST_F(LevelMeterTest, ASoxSineMovesTheOutputMeterThroughItsDelegateProperty)
{
    // The product's settings of its output meter: linear scales, the plain peak type, always live.
    setEnum("Peak/RMS Scale Type", 0);
    setEnum("LUFS Scale Type", 0);
    auto* m = new UI::LCIOLevelMeter(frame.get(), nullptr, String("Output IOLevelMeter"), nullptr, IOLevelMeter::kRms,
        level.get(), panel, kProductRange, 0, 0);
    m->setRect(0, 0, 44, 133);
    m->layoutLoaded();
    m->setMeterType(IOLevelMeter::kPlainPeak);
    m->liveDisplay = true;
    m->SetValue<String>(kDelegateProperty, String(kLevelPath));
    // Setting the property has to subscribe the meter exactly once.
    ASSERT_EQ(level->GetLevelDelegate(0).subscriberCount.load(), 1);

    const struct {
        double dBFS;
        bool highClock;
        int bar;
        const char* readout;
    } cases[] = {{-12.0, false, 96, "-12.0"}, {-6.02, false, 108, "-6.0"}, {-12.0, true, 96, "-12.0"},
        {-6.02, true, 108, "-6.0"}};
    for (const auto& c : cases) {
        const std::vector<float> sine = soxSine(c.dBFS, 0.5);
        ASSERT_EQ(sine.size(), 24000u) << "sox is needed";
        // The late cases start beyond 2^31 frames, past the range of a signed 32-bit counter, and
        // have to give the same results. The 1 is widened before the shift because shifting a
        // 32-bit int that far would not fit.
        const std::int64_t start = c.highClock ? (std::int64_t(1) << 31) + 4096 : 4096;
        elementHost.SetProcessedFrames(start);
        elementHost.SetTransportPosition(checked_value<std::int64_t>(start, true));
        // The quieter third case follows a louder one, so without a reset its maximum would still
        // read -6.0.
        m->resetPeaks();
        std::vector<float> block(512);
        float* channels[] = {block.data()};
        // Whole blocks are fed: 46 * 512 = 23552 of the 24000 samples, with the last 448 left out.
        for (std::size_t done = 0; done + 512 <= sine.size(); done += 512) {
            std::copy(sine.begin() + done, sine.begin() + done + 512, block.begin());
            level->ProcessBlock(512, channels);
            // The clock moves on by the block just processed, before its results are handed over.
            elementHost.AddProcessedFrames(512);
            level->ProcessUICommands();
        }
        m->drawMeters();
        EXPECT_EQ(m->getBarLevels()[0], c.bar) << c.dBFS << (c.highClock ? " late" : "");
        EXPECT_EQ(readout(0), c.readout) << c.dBFS << (c.highClock ? " late" : "");
    }
}

} // namespace
