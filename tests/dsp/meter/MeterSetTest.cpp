#include "MeterTestElements.h"

#include "dsp/framework/MeterSet.h"

#include <gtest/gtest.h>

using namespace DSP::Meter;

TEST(MeterSet, KeyPathsReachTheTypedStreamOfAnAddedElement)
{
    TestSupport::TestElementHost host;
    MeterTest::StreamElement element(&host, 1, 10.0f);
    MeterSet set;
    set.addElement(element);
    EXPECT_EQ(set.Keys(), (std::set<String>{"Streams"}));

    std::any trace = set.ValueForKeyPath("Streams.Trace");
    ASSERT_NE(std::any_cast<TraceStream*>(&trace), nullptr);
    EXPECT_EQ(std::any_cast<TraceStream*>(trace), &element.trace);
    std::any minMax = set.ValueForKeyPath("Streams.Min/Max");
    EXPECT_EQ(std::any_cast<SingleValueStream*>(&minMax), nullptr) << "a view of another record type finds nothing";
    EXPECT_EQ(std::any_cast<MinMaxStream*>(minMax), element.minMax.get());

    EXPECT_FALSE(set.ValueForKeyPath("Streams.Nothing").has_value());
    EXPECT_FALSE(set.ValueForKeyPath("Other.Trace").has_value());
    EXPECT_EQ(std::any_cast<Controller::KeyValueCoding*>(set.ValueForKey("Other")), nullptr);
}
