/*
 * Drives a plugin instance through its C entry point and checks how parameters and latency look
 * from the host's side. Each test builds its own Instance, sends operation blocks to it and
 * compares either the block that comes back or the events its recording host collected. Two index
 * spaces are in play, an automatable list of four entries and an element list of ten, and several
 * tests tie one to the other.
 */
#include "InstanceDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using InstanceTest::Instance;

namespace {
// Positions in the automatable list. The element list numbers the same parameters differently:
// Tone's Shape is 2 here and 9 there.
constexpr std::uint32_t kAmpGain = 0, kAmpMute = 1, kToneShape = 2;
}

TEST(HostParameters, DescribesTheAutomatableListWithPlainRangesAndLabels)
{
    Instance instance;
    TessalyCountBlock count{};
    ASSERT_EQ(instance.call(TESSALY_OP_PARAM_COUNT, 1, &count), TESSALY_OK);
    ASSERT_EQ(count.count, 4u);

    // One record more than the list has, so that the wrong count of 5 below still describes memory
    // the test owns.
    std::vector<TessalyParamInfo> records(5);
    // The fill makes untouched memory recognizable: a 32-bit field that nobody wrote reads
    // 0x5A5A5A5A.
    std::memset(records.data(), 0x5A, records.size() * sizeof(TessalyParamInfo));
    TessalyParamInfoBlock wrong{5, 0, records.data()};
    EXPECT_EQ(instance.call(TESSALY_OP_PARAM_INFO, 1, &wrong), TESSALY_BAD_REQUEST);
    EXPECT_EQ(records[0].kind, 0x5A5A5A5Au) << "a wrong count writes nothing";

    TessalyParamInfoBlock block{4, 0, records.data()};
    ASSERT_EQ(instance.call(TESSALY_OP_PARAM_INFO, 1, &block), TESSALY_OK);
    EXPECT_STREQ(records[0].name, "Amp Gain");
    EXPECT_STREQ(records[0].units, "x");
    EXPECT_EQ(records[0].kind, unsigned(TESSALY_PARAM_FLOAT));
    EXPECT_EQ(records[0].minimum, 0.0f);
    EXPECT_EQ(records[0].maximum, 4.0f);
    EXPECT_EQ(records[0].defaultValue, 1.0f);
    EXPECT_EQ(records[0].reserved[0], 0x5A) << "the reserved bytes stay the caller's";
    EXPECT_EQ(records[1].kind, unsigned(TESSALY_PARAM_SWITCH));
    EXPECT_EQ(records[1].maximum, 1.0f);
    // Four tab-separated labels go with a maximum of 3, so choices count from zero and the default
    // of 1 is Square.
    EXPECT_STREQ(records[2].labels, "Sine\tSquare\tSaw\tNoise");
    EXPECT_EQ(records[2].kind, unsigned(TESSALY_PARAM_CHOICE));
    EXPECT_EQ(records[2].maximum, 3.0f);
    EXPECT_EQ(records[2].defaultValue, 1.0f);
    // Stops at four because the fifth record still holds the fill pattern and would fail these
    // checks.
    for (const TessalyParamInfo& record : std::span(records).first(4)) {
        EXPECT_EQ(record.automatable, 1u);
        EXPECT_EQ(record.zero, 0u);
        EXPECT_EQ(record.infoValue, 25u);
    }
}

TEST(HostParameters, ElementRecordsCarryTheirAutomatableIndex)
{
    Instance instance;
    TessalyCountBlock count{};
    instance.call(TESSALY_OP_ELEMENT_PARAM_COUNT, 1, &count);
    ASSERT_EQ(count.count, 10u); // two elements of five parameters
    std::vector<TessalyElementParamInfo> records(count.count);
    // 77 lies outside the four automatable entries, so a value left alone cannot be mistaken for
    // one the call wrote.
    for (auto& record : records)
        record.automatableIndex = 77;
    TessalyParamInfoBlock block{count.count, 0, records.data()};
    ASSERT_EQ(instance.call(TESSALY_OP_ELEMENT_PARAM_INFO, 1, &block), TESSALY_OK);
    // Elements in key order, parameters in name order: Amp's Gain, Latency, Mute, Remembered, Shape.
    EXPECT_STREQ(records[0].name, "Amp Gain");
    EXPECT_EQ(records[0].automatable, 1u);
    EXPECT_EQ(records[0].automatableIndex, kAmpGain);
    EXPECT_STREQ(records[1].name, "Amp Latency");
    EXPECT_EQ(records[1].automatable, 0u);
    EXPECT_EQ(records[1].automatableIndex, 77u) << "left as the caller had it";
    EXPECT_STREQ(records[3].name, "Amp Remembered");
    EXPECT_EQ(records[3].infoKind, 1u);
    // Each element takes five consecutive records, so Tone's run from 5 to 9 and Shape, last by
    // name, is 9.
    EXPECT_STREQ(records[9].name, "Tone Shape");
    EXPECT_EQ(records[9].automatableIndex, kToneShape);
}

TEST(HostParameters, WritesArePlainValuesRoundedByKindAndNaNIsIgnored)
{
    Instance instance;
    struct Case {
        std::uint32_t index;
        float written;
        float read;
    };
    // The order of the rows matters: the NaN row expects 0.25 because the row before it stored
    // that value. Otherwise 2.5 rounds up to 3 and 2.49 down to 2, a switch turns on from 0.5, and
    // 9.0 is clamped to the gain's maximum of 4.0.
    const Case cases[] = {
        {kToneShape, 2.5f, 3.0f},
        {kToneShape, 2.49f, 2.0f},
        {kAmpMute, 0.49f, 0.0f},
        {kAmpMute, 0.5f, 1.0f},
        {kAmpGain, 9.0f, 4.0f},
        {kAmpGain, 0.25f, 0.25f},
        {kAmpGain, std::numeric_limits<float>::quiet_NaN(), 0.25f},
    };
    // The whole table runs once per context, and each value is read back on the context that wrote
    // it.
    for (std::uint32_t context : {1u, 0u}) {
        for (const Case& c : cases) {
            EXPECT_EQ(instance.setParam(c.index, c.written, context), TESSALY_OK);
            EXPECT_EQ(instance.getParam(c.index, context), c.read)
                << c.index << " <- " << c.written << " on " << context;
        }
    }
    // One past the end of each list: the four automatable indices stop at 3, the ten element
    // indices at 9.
    EXPECT_EQ(instance.setParam(4, 1.0f), TESSALY_BAD_REQUEST);
    TessalyParamValueBlock element{10, 0.0f};
    EXPECT_EQ(instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &element), TESSALY_BAD_REQUEST);
    element.index = 0;
    element.value = 3.0f;
    EXPECT_EQ(instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &element), TESSALY_OK);
    EXPECT_EQ(instance.getParam(kAmpGain), 3.0f) << "the same parameter through both lists";
}

TEST(HostParameters, GesturesReachTheHostOnlyWithAnEditorButChangesAlways)
{
    Instance instance;
    auto* amp = instance.set().amp();
    // No editor is open here, so the begin and end calls leave no event. Of the two changes only
    // Gain's comes through.
    instance.plugin().onParamBeginEdit(amp, String("Gain"));
    instance.plugin().onParamChanged(amp, String("Gain"));
    instance.plugin().onParamChanged(amp, String("Latency")); // not automatable
    instance.plugin().onParamEndEdit(amp, String("Gain"));
    // Taken only after the last plugin call: the host callback locks the same non-recursive mutex,
    // so a callback on this thread while it is held could not proceed.
    std::lock_guard lock(instance.host.mutex);
    ASSERT_EQ(instance.host.params.size(), 1u);
    EXPECT_EQ(instance.host.params[0].kind, TESSALY_PARAM_CHANGE);
    EXPECT_EQ(instance.host.params[0].index, 0);
    // Gain was never written, so the event carries its default of 1.0 as a plain value.
    EXPECT_EQ(instance.host.params[0].value, 1.0f);
}

TEST(Latency, TheHostHearsOfAChangeOnceAndAFreshResetDoesNotCallIt)
{
    Instance instance;
    // 99 is a marker; finding 0 afterwards shows that the reset wrote the field.
    TessalyLatencyBlock latency{99};
    EXPECT_EQ(instance.call(TESSALY_OP_RESET, 1, &latency), TESSALY_OK);
    EXPECT_EQ(latency.latencyFrames, 0u);
    EXPECT_EQ(instance.host.count(TESSALY_HOST_LATENCY), 0);

    // "Amp Latency" is element parameter 1; Tone's is 6.
    TessalyParamValueBlock amp{1, 64.0f}, tone{6, 36.0f};
    // The two elements' latencies add up: 64 + 36 = 100 frames.
    instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &amp);
    instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &tone);
    instance.plugin().updateLatency(1, true);
    // The repeated call finds the same total, so it must not produce a second report.
    instance.plugin().updateLatency(1, true);
    instance.call(TESSALY_OP_LATENCY, 1, &latency);
    EXPECT_EQ(latency.latencyFrames, 100u);
    std::lock_guard lock(instance.host.mutex);
    // Counts only the report of 100 frames on context 1, so a report of some other total would not
    // disturb the check.
    EXPECT_EQ(std::count(instance.host.latencies.begin(), instance.host.latencies.end(), std::make_pair(1, 100u)), 1);
}
