/*
 * Checks how ParamTable turns typed text into parameter values and typed names into parameters,
 * and what it answers when it can't. Most tests build a table by hand, from sampleTable or from a
 * short list of names, and compare what ParseValue, find, nearest, filter and resolveAssignments
 * give with literals. Refusals arrive as AdapterError, whose wording is checked along with the
 * fact that it was thrown. The last test goes in through FromRecords instead, from raw records to
 * a table. No test shares a table with another.
 */
#include "ParamTable.h"
#include "AdapterError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using Adapter::AdapterError;
using Adapter::ParamInfo;
using Adapter::ParamTable;

namespace {

// Order matters: tests reach entries by position, as in params()[4] for the delay time, so a new
// parameter belongs at the end. Adding one also changes the counts that the filter test expects, 9
// and 13. A choice's maximum is the index of its last label, 2 for three labels and 11 for twelve
// notes.
ParamTable sampleTable()
{
    ParamInfo gain{0, "Gain Output Gain", "dB", {}, TESSALY_PARAM_FLOAT, 0, -60.0f, 12.0f, 0.0f};
    ParamInfo bypass{1, "Delay Bypass", "", {}, TESSALY_PARAM_SWITCH, 0, 0.0f, 1.0f, 0.0f};
    ParamInfo mode{2, "Vocal Mode", "", {"Vocoder", "Talkbox", "Computer"}, TESSALY_PARAM_CHOICE, 0, 0.0f, 2.0f, 0.0f};
    ParamInfo mix{3, "Delay Mix", "%", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 100.0f, 25.0f};
    ParamInfo time{4, "Delay Time", "ms", {}, TESSALY_PARAM_FLOAT, 0, 0.1f, 1000.0f, 145.0f};
    ParamInfo cutoff{5, "Filter Cutoff", "Hz", {}, TESSALY_PARAM_FLOAT, 0, 20.0f, 20000.0f, 1000.0f};
    ParamInfo root{6, "Voice Root Note", "", {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
        TESSALY_PARAM_CHOICE, 0, 0.0f, 11.0f, 0.0f};
    ParamInfo wet{
        7, "Voice Wet Gain (how much goes to the effects)", "%", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 100.0f, 0.0f};
    // This one and "Delay Is Processing" carry 0 as their sixth value, as ordinary settings do,
    // yet the filter test expects both to be missing from the plain listing. That value alone
    // therefore cannot decide what is listed.
    ParamInfo peak{8, "Level Meter Output Peak Hold Time", "", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 10.0f, 2.0f};
    ParamInfo width{9, "Global Main Window Width", "", {}, TESSALY_PARAM_FLOAT, 1, 0.0f, 4000.0f, 821.0f};
    ParamInfo busy{10, "Delay Is Processing", "", {}, TESSALY_PARAM_SWITCH, 0, 0.0f, 1.0f, 0.0f};
    // Shares the value 2 with "Vocal Attack Time", but only the attack time is expected in the
    // plain listing. The pair catches a filter that hides whatever carries a 2.
    ParamInfo solo{11, "Vocal Solo Carrier For Debugging", "", {}, TESSALY_PARAM_SWITCH, 2, 0.0f, 1.0f, 0.0f};
    ParamInfo attack{12, "Vocal Attack Time", "ms", {}, TESSALY_PARAM_FLOAT, 2, 0.01f, 500.0f, 10.0f};
    return ParamTable({gain, bypass, mode, mix, time, cutoff, root, wet, peak, width, busy, solo, attack});
}

// Gives the text of the AdapterError that ParseValue throws, or an empty string when the value is
// accepted. An accepted value thus fails a caller that looks for a phrase in the message.
// Exceptions of other types pass through and fail the test.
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
        // A reference into the table, so the table has to outlive the cases.
        const ParamInfo& param;
        const char* text;
        float value;
    };
    // A flat lowers the letter's index by one: B is 11, so "Bb" gives 10, the key of A#, and "Cb"
    // wraps from 0 to 11. A larger unit is scaled into the parameter's own, so 0.3 s becomes 300
    // ms. A choice is taken by its label in any case, or by its index.
    const Case cases[] = {
        {gain, "-6.5", -6.5f},
        {gain, " 12 ", 12.0f},
        {gain, "-60", -60.0f},
        {bypass, "on", 1.0f},
        {bypass, "OFF", 0.0f},
        {bypass, "true", 1.0f},
        {mode, "talkbox", 1.0f},
        {mode, "2", 2.0f},
        // A unit may follow the number, the parameter's own or a larger one of the same kind.
        {gain, "-6 dB", -6.0f},
        {gain, "-6dB", -6.0f},
        {gain, "3 db", 3.0f},
        {table.params()[4], "300 ms", 300.0f},
        {table.params()[4], "0.3 s", 300.0f},
        {table.params()[5], "2250 Hz", 2250.0f},
        {table.params()[5], "2.25 kHz", 2250.0f},
        {table.params()[3], "40 %", 40.0f},
        // Notes are named with sharps; a flat names the same key.
        {table.params()[6], "Bb", 10.0f},
        {table.params()[6], "eb", 3.0f},
        {table.params()[6], "A#", 10.0f},
        {table.params()[6], "Cb", 11.0f},
    };
    // EXPECT_EQ compares floats exactly, so a scaled number such as 2.25 kHz has to come out as
    // precisely 2250.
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
    // The range applies after the unit: "1.5 s" reads well as 1500 ms but exceeds 1000. "1e999" is
    // too large for a double and counts as no number, as do "nan" and "inf", which C's own number
    // readers would accept. For a choice, "3" is one past the last index of three labels.
    const Case cases[] = {
        {gain, "loud", "from -60 to 12 dB"},
        {gain, "13", "outside"},
        {gain, "nan", "not a number"},
        {gain, "inf", "not a number"},
        {gain, "", "not a number"},
        {gain, "1e999", "not a number"},
        {mode, "Choir", "Vocoder, Talkbox, Computer"},
        {mode, "3", "one of"},
        {table.params()[1], "maybe", "on or off"},
        {table.params()[4], "300 Hz", "give it in ms, not \"Hz\""},
        {table.params()[4], "1.5 s", "outside"},
        {table.params()[6], "Hb", "one of: C, C#"},
        {table.params()[6], "B#b", "one of"},
        {mode, "1 x", "one of"},
        {gain, "6 dB dB", "not \"dB dB\""},
    };
    for (const Case& c : cases) {
        const std::string message = failureOf(c.param, c.text);
        EXPECT_NE(message.find(c.says), std::string::npos) << c.text << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    }
}

TEST(ParamTable, TakesAnXYPadTargetByTheLabelTheEditorShowsAsWellAsByItsOwn)
{
    // The element's own labels, as states keep them; the editor shows other words for most.
    std::vector<std::string> labels = {"plurina gain", "bytelon gain", "vocoder gain"};
    // Fills up to 33 labels, indices 0 to 32, to match the maximum of 32 below. The three set
    // above keep 0 to 2, so the first filler is "target 3".
    for (std::size_t i = labels.size(); i < 33; ++i)
        labels.push_back("target " + std::to_string(i));
    labels[27] = "transform width";
    std::vector<ParamInfo> params;
    // The size is read before the push, so each entry's index is its position. The third entry has
    // the same labels under an unrelated name and serves as the counterexample.
    for (const char* name : {"Loomcraft XY Pad Target X", "Loomcraft XY Pad Target Y", "Other Target"})
        params.push_back(
            ParamInfo{std::uint32_t(params.size()), name, "", labels, TESSALY_PARAM_CHOICE, 0, 0.0f, 32.0f, 0.0f});
    const ParamTable table(params);
    const ParamInfo& x = *table.find("Loomcraft XY Pad Target X");
    // Only the first pair names its type; the other braces take theirs from it. "plurina gain" is
    // the element's own label and "harmonizer gain" the shown one, and both give 0, just as
    // "transform width" and "space spread" both give 27. A typed index still works beside them.
    for (const auto& [text, index] :
        {std::pair{"plurina gain", 0.0f}, {"harmonizer gain", 0.0f}, {"Computer Gain", 1.0f}, {"vocoder gain", 2.0f},
            {"transform width", 27.0f}, {"space spread", 27.0f}, {"delay mix", 32.0f}, {"5", 5.0f}})
        EXPECT_EQ(ParamTable::ParseValue(x, text), index) << text;
    EXPECT_EQ(ParamTable::ParseValue(*table.find("Loomcraft XY Pad Target Y"), "harmonizer gain"), 0.0f);
    EXPECT_EQ(x.labels, labels) << "what states keep is left as it is";
    EXPECT_TRUE(ParamTable::ShownLabels(*table.find("Other Target")).empty());
    // Equal labels under another name get no second set of words, so text that the pad accepts is
    // refused here.
    EXPECT_NE(failureOf(*table.find("Other Target"), "harmonizer gain"), "");
}

TEST(ParamTable, FindsANameByItsStartOrWithoutItsNoteIgnoringCase)
{
    const ParamTable table = sampleTable();
    struct Case {
        const char* typed;
        const char* found; // null: none, or more than one
    };
    // An ambiguous start gives null rather than the first hit. The note in parentheses may be
    // typed or left off. Empty text begins every name and gives null as well.
    const Case cases[] = {
        {"gain output gain", "Gain Output Gain"},
        {"Gain Output", "Gain Output Gain"}, // the only name that begins so
        {"Delay Time", "Delay Time"},
        {"Delay", nullptr}, // four names begin so
        {"voice wet gain", "Voice Wet Gain (how much goes to the effects)"},
        {"Voice Wet Gain (how much goes to the effects)", "Voice Wet Gain (how much goes to the effects)"},
        {"Output Gain", nullptr}, // inside a name is no start
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const Adapter::ParamInfo* found = table.find(c.typed);
        if (c.found) {
            // Ends the test on null, since the next line reads through the pointer.
            ASSERT_NE(found, nullptr) << c.typed;
            EXPECT_EQ(found->name, c.found) << c.typed;
        } else {
            EXPECT_EQ(found, nullptr) << c.typed;
        }
    }
    // Counts "Delay Is Processing" too, which the plain listing of filter leaves out.
    EXPECT_EQ(table.matching("Delay").size(), 4u);
    // Only the beginning is compared, which leaves open which of the four names comes first.
    EXPECT_EQ(table.nearest("Delay").front().substr(0, 5), "Delay");
    EXPECT_EQ(table.nearest("Vocal Mdoe").front(), "Vocal Mode");
    // The second argument is the number of names wanted; no name begins with "x", and two still
    // come back.
    EXPECT_EQ(table.nearest("x", 2).size(), 2u);
}

TEST(ParamTable, OffersTheNamesWhoseWordsBeginAsTheTypedWordsBeforeNamesThatAreMerelyShort)
{
    std::vector<ParamInfo> params;
    for (const char* name : {"Filter Enabled", "Distort Drive", "Distort Tone", "Delay Time", "Filter Resonance",
             "Filter Cutoff Frequency", "Loomcraft Harmonizer Mode Gain", "Loomcraft Lead Voice Correction Speed"})
        params.push_back(
            ParamInfo{std::uint32_t(params.size()), name, "", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 1.0f, 0.0f});
    const ParamTable table(params);
    struct Case {
        const char* typed;
        const char* first;
    };
    // "Filter Enabled" shares a word with "Filter Freq" and is shorter, but only "Filter Cutoff
    // Frequency" also has a word that begins with "Freq". Counting edits over whole names would
    // favour the short one, so the comparison has to go word by word.
    const Case cases[] = {
        {"Filter Freq", "Filter Cutoff Frequency"},
        {"filter frequncy", "Filter Cutoff Frequency"}, // a misspelled word still finds its nearest word
        {"cutoff", "Filter Cutoff Frequency"},
        {"Harmoniser Gain", "Loomcraft Harmonizer Mode Gain"},
        {"Correction Spd", "Loomcraft Lead Voice Correction Speed"},
        {"Dleay Time", "Delay Time"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.nearest(c.typed).front(), c.first) << c.typed;
}

TEST(ParamTable, OffersEverydaySettingsBeforeAMetersOrTheModulesOwnUnlessOneOfThoseIsTheClosest)
{
    std::vector<ParamInfo> params;
    for (const char* name : {"Filter Cutoff Frequency", "Filter Enabled", "Filter Resonance", "Filter True Bypass",
             "Level Meter Output Leq Weighting Filter", "Filter Is Processing"})
        params.push_back(
            ParamInfo{std::uint32_t(params.size()), name, "", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 1.0f, 0.0f});
    const ParamTable table(params);
    // Gives the text of the refusal, or an empty string if the assignment is resolved.
    auto failure = [&table](const std::string& assignment) {
        try {
            table.resolveAssignments({assignment});
        } catch (const AdapterError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    using Names = std::vector<std::string>;
    // "Freq" is two letters from the meter's "Leq": that alone must not put a meter among the suggestions.
    EXPECT_EQ(table.nearest("Filter Freq"), (Names{"Filter Cutoff Frequency", "Filter Enabled", "Filter Resonance"}));
    // The names offered are all in the plain listing, so the hint does without --all.
    EXPECT_EQ(failure("Filter Freq=1"),
        "no parameter is named \"Filter Freq\"; nearest: \"Filter Cutoff Frequency\", "
        "\"Filter Enabled\", \"Filter Resonance\" (tessaly params lists them)");
    // A name that only --all lists is offered where it is the closest, and the hint says where it is listed.
    EXPECT_EQ(table.nearest("Filter Bypass").front(), "Filter True Bypass");
    EXPECT_NE(failure("Filter Bypass=1").find("(tessaly params --all lists them)"), std::string::npos)
        << failure("Filter Bypass=1");
    // Five names begin with "Filter", so this start is ambiguous and finds no single parameter.
    EXPECT_NE(failure("Filter=1").find("(tessaly params lists them)"), std::string::npos) << failure("Filter=1");
}

TEST(ParamTable, ListsWhatMatchesEveryWordAndLeavesOutDisplaysAndBookkeepingUnlessAskedForAll)
{
    const ParamTable table = sampleTable();
    // Keeps the order in which filter gives the parameters, so the comparisons below check order
    // as well as content.
    auto names = [&table](const std::vector<std::string>& words, bool everything) {
        std::vector<std::string> found;
        for (const Adapter::ParamInfo* param : table.filter(words, everything))
            found.push_back(param->name);
        return found;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names({"delay"}, false), (Names{"Delay Bypass", "Delay Mix", "Delay Time"}));
    // "Delay Is Processing" comes last because it does so in the table; by alphabet it would be
    // second.
    EXPECT_EQ(names({"delay"}, true), (Names{"Delay Bypass", "Delay Mix", "Delay Time", "Delay Is Processing"}));
    EXPECT_EQ(names({"DELAY", "ms"}, false), (Names{"Delay Time"})) << "units count, every word must match";
    EXPECT_EQ(names({"talk"}, false), (Names{"Vocal Mode"})) << "labels count";
    EXPECT_EQ(names({"delay", "gain"}, true), Names{});
    EXPECT_EQ(names({"peak"}, false), Names{}) << "a meter's setting";
    EXPECT_EQ(names({"window"}, false), Names{}) << "a setting of the settings file";
    EXPECT_EQ(names({"window"}, true), (Names{"Global Main Window Width"}));
    EXPECT_EQ(names({"vocal"}, false), (Names{"Vocal Mode", "Vocal Attack Time"})) << "not stored, yet set by users";
    EXPECT_EQ(names({"vocal", "solo"}, true), (Names{"Vocal Solo Carrier For Debugging"}));
    // No words means no restriction. Of the 13 parameters, the peak hold time, the window width,
    // the processing switch and the solo switch are left out, which gives 9.
    EXPECT_EQ(table.filter({}, false).size(), 9u);
    EXPECT_EQ(table.filter({}, true).size(), 13u);
}

TEST(ParamTable, SplitsAssignmentsAtTheFirstEquals)
{
    EXPECT_EQ(ParamTable::SplitAssignment("Vocal Mode = Talkbox"),
        (std::pair<std::string, std::string>{"Vocal Mode", "Talkbox"}));
    EXPECT_EQ(ParamTable::SplitAssignment("A=b=c").second, "b=c");
    // Spaces around both sides are dropped, so " = " has neither a name nor a value. Either one
    // missing is refused just like a missing equals sign.
    for (const char* bad : {"Gain", "=3", "Gain=", " = "})
        EXPECT_THROW(ParamTable::SplitAssignment(bad), AdapterError) << bad;
}

TEST(ParamTable, ReadsTheModulesRecords)
{
    std::vector<TessalyElementParamInfo> records(2);
    std::snprintf(records[0].name, sizeof records[0].name, "Vocal Mode");
    // Labels are packed into one field with tabs between them. The trailing tab opens a third,
    // empty label, which has to be kept so that the count agrees with a maximum of 2.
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
    // The test writes no index into the record, so the 1 has to come from the record's place in
    // the list.
    EXPECT_EQ(table.params()[1].index, 1u);
    EXPECT_EQ(table.params()[1].units, "dB");
    // A choice is written as its label, a number without its unit or trailing zeros.
    EXPECT_EQ(ParamTable::FormatValue(table.params()[0], 1.0f), "Talkbox");
    EXPECT_EQ(ParamTable::FormatValue(table.params()[1], -3.0f), "-3");
}
