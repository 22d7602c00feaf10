/*
 * Checks how streams are found by name through a MeterSet. Elements are added by reference and
 * filed under their own names; a key path then names the element, a dot, and the stream. The
 * result is a std::any holding a typed stream pointer, so a caller has to ask for the exact record
 * type.
 */
#include "MeterTestElements.h"

#include "dsp/framework/MeterSet.h"
#include "dsp/meter/Level.h"
#include "dsp/meter/Spectrum.h"

#include <gtest/gtest.h>

using namespace DSP::Meter;

TEST(MeterSet, KeyPathsReachTheTypedStreamOfAnAddedElement)
{
    TestSupport::TestElementHost host;
    // The 10 ms chunk length makes the element create its min/max stream; with the default of 0
    // the "Min/Max" key would not exist.
    MeterTest::StreamElement element(&host, 1, 10.0f);
    MeterSet set;
    set.addElement(element);
    EXPECT_EQ(set.Keys(), (std::set<String>{"Streams"}));

    std::any trace = set.ValueForKeyPath("Streams.Trace");
    ASSERT_NE(std::any_cast<TraceStream*>(&trace), nullptr);
    EXPECT_EQ(std::any_cast<TraceStream*>(trace), &element.trace);
    std::any minMax = set.ValueForKeyPath("Streams.Min/Max");
    // The pointer form of any_cast returns null on a type mismatch, whereas the value form throws.
    // The next line may use the value form because the type is right.
    EXPECT_EQ(std::any_cast<SingleValueStream*>(&minMax), nullptr) << "a view of another record type finds nothing";
    EXPECT_EQ(std::any_cast<MinMaxStream*>(minMax), element.minMax.get());

    EXPECT_FALSE(set.ValueForKeyPath("Streams.Nothing").has_value());
    EXPECT_FALSE(set.ValueForKeyPath("Other.Trace").has_value());
    // The two lookups report a miss differently. A key path gives an empty any, while a single key
    // gives one that holds a null KeyValueCoding pointer; the value cast would throw if it were
    // empty.
    EXPECT_EQ(std::any_cast<Controller::KeyValueCoding*>(set.ValueForKey("Other")), nullptr);
}

TEST(MeterSet, TheMetersAreFiledUnderTheirOwnNames)
{
    TestSupport::TestElementHost host;
    Level::Level level(&host, 1, "Level Meter Output", {}, 48000.0f);
    SpectrumMeter::Spectrum spectrum(&host, 1, {}, 48000.0f);
    MeterSet set;
    set.addElement(level);
    set.addElement(spectrum);
    EXPECT_EQ(set.Keys(), (std::set<String>{"Level Meter Output", "Spectrum Meter"}));
    // One key alone yields the element's own table of streams, which lists the names usable after
    // the dot.
    auto* streams = std::any_cast<Controller::KeyValueCoding*>(set.ValueForKey("Level Meter Output"));
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(streams->Keys(),
        (std::set<String>{"LevelMeter Loudness", "LevelMeter Stream Level 0", "LevelMeter Surround Level"}));
    std::any loudness = set.ValueForKeyPath("Level Meter Output.LevelMeter Loudness");
    EXPECT_EQ(
        std::any_cast<MeterResultDelegate<Level::LoudnessHistoryResult>*>(loudness), &level.GetLoudnessDelegate());
    std::any result = set.ValueForKeyPath("Spectrum Meter.Spectrum meter stream");
    EXPECT_EQ(
        std::any_cast<MeterResultDelegate<SpectrumMeter::SpectrumMeterResult>*>(result), &spectrum.GetResultDelegate());
}
