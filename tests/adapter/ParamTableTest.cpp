#include "AdapterError.h"
#include "ParamTable.h"

#include <gtest/gtest.h>

#include <cmath>

using Adapter::AdapterError;
using Adapter::ParamInfo;
using Adapter::ParamTable;

namespace {

ParamTable sampleTable()
{
    ParamInfo gain{0, "Gain Output Gain", "dB", {}, TESSALY_PARAM_FLOAT, 0, -60.0f, 12.0f, 0.0f};
    ParamInfo bypass{1, "Delay Bypass", "", {}, TESSALY_PARAM_SWITCH, 0, 0.0f, 1.0f, 0.0f};
    ParamInfo mode{2, "Vocal Mode", "", {"Vocoder", "Talkbox", "Computer"}, TESSALY_PARAM_CHOICE, 0, 0.0f, 2.0f, 0.0f};
    ParamInfo mix{3, "Delay Mix", "%", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 100.0f, 25.0f};
    return ParamTable({gain, bypass, mode, mix});
}

std::string failureOf(const ParamInfo& param, const std::string& text)
{
    try {
        ParamTable::ParseValue(param, text);
    } catch (const AdapterError& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(ParamTable, ReadsValuesAsUsersTypeThem)
{
    const ParamTable table = sampleTable();
    const ParamInfo& gain = table.params()[0];
    const ParamInfo& bypass = table.params()[1];
    const ParamInfo& mode = table.params()[2];
    struct Case {
        const ParamInfo& param;
        const char* text;
        float value;
    };
    const Case cases[] = {
        {gain, "-6.5", -6.5f}, {gain, " 12 ", 12.0f}, {gain, "-60", -60.0f}, {bypass, "on", 1.0f},
        {bypass, "OFF", 0.0f}, {bypass, "true", 1.0f}, {mode, "talkbox", 1.0f}, {mode, "2", 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParamTable::ParseValue(c.param, c.text), c.value) << c.param.name << " = " << c.text;
}

TEST(ParamTable, RefusesValuesWithAMessageThatSaysWhatIsTaken)
{
    const ParamTable table = sampleTable();
    const ParamInfo& gain = table.params()[0];
    const ParamInfo& mode = table.params()[2];
    struct Case {
        const ParamInfo& param;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {gain, "loud", "from -60 to 12 dB"}, {gain, "13", "outside"},     {gain, "nan", "not a number"},
        {gain, "inf", "not a number"},      {gain, "", "not a number"},  {gain, "1e999", "not a number"},
        {mode, "Choir", "Vocoder, Talkbox, Computer"}, {mode, "3", "one of"},
        {table.params()[1], "maybe", "on or off"},
    };
    for (const Case& c : cases) {
        const std::string message = failureOf(c.param, c.text);
        EXPECT_NE(message.find(c.says), std::string::npos) << c.text << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
}

TEST(ParamTable, FindsNamesIgnoringCaseAndSuggestsTheNearest)
{
    const ParamTable table = sampleTable();
    ASSERT_NE(table.find("gain output gain"), nullptr);
    EXPECT_EQ(table.find("Gain Output"), nullptr);
    EXPECT_EQ(table.nearest("Delay").front().substr(0, 5), "Delay");
    EXPECT_EQ(table.nearest("Vocal Mdoe").front(), "Vocal Mode");
    EXPECT_EQ(table.nearest("x", 2).size(), 2u);
    EXPECT_EQ(table.filter("delay").size(), 2u);
    EXPECT_EQ(table.filter("talk").size(), 1u) << "labels count";
    EXPECT_EQ(table.filter("").size(), 4u);
}

TEST(ParamTable, SplitsAssignmentsAtTheFirstEquals)
{
    EXPECT_EQ(ParamTable::SplitAssignment("Vocal Mode = Talkbox"), (std::pair<std::string, std::string>{"Vocal Mode", "Talkbox"}));
    EXPECT_EQ(ParamTable::SplitAssignment("A=b=c").second, "b=c");
    for (const char* bad : {"Gain", "=3", "Gain=", " = "})
        EXPECT_THROW(ParamTable::SplitAssignment(bad), AdapterError) << bad;
}

TEST(ParamTable, ReadsTheModulesRecords)
{
    std::vector<TessalyElementParamInfo> records(2);
    std::snprintf(records[0].name, sizeof records[0].name, "Vocal Mode");
    std::snprintf(records[0].labels, sizeof records[0].labels, "Vocoder\tTalkbox\t");
    records[0].kind = TESSALY_PARAM_CHOICE;
    records[0].maximum = 2.0f;
    std::snprintf(records[1].name, sizeof records[1].name, "Gain Output Gain");
    std::snprintf(records[1].units, sizeof records[1].units, "dB");
    records[1].minimum = -60.0f;
    records[1].defaultValue = -3.0f;
    const ParamTable table = ParamTable::FromRecords(records);
    ASSERT_EQ(table.params().size(), 2u);
    EXPECT_EQ(table.params()[0].labels, (std::vector<std::string>{"Vocoder", "Talkbox", ""}));
    EXPECT_EQ(table.params()[1].index, 1u);
    EXPECT_EQ(table.params()[1].units, "dB");
    EXPECT_EQ(ParamTable::FormatValue(table.params()[0], 1.0f), "Talkbox");
    EXPECT_EQ(ParamTable::FormatValue(table.params()[1], -3.0f), "-3");
}
