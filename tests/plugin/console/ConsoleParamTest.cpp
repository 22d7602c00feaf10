/*
 * Checks the commands that scramble, reset, compare, list and dump parameters. The manager works
 * on the real elements of the set, so results are read in three places: the elements' values, the
 * tab-separated table on the clipboard, and the summary message. The summary is deferred, so a
 * test calls TurnRunLoop before reading it, and messages pile up in one list, which is why later
 * checks use higher indexes. The clipboard outlives each test, so tests that expect no copy first
 * put a marker text there.
 */
#include "ConsoleFixture.h"

#include "base/Clipboard.h"

#include <gtest/gtest.h>

#include <string>

using ConsoleCommand::MessageKind;
using ConsoleTest::ClipboardLines;
using ConsoleTest::Console;

namespace {

// Thirteen columns in the same order as the cells of each row. listedParams relies on the element
// name being first and the parameter name third.
const std::string kColumns = "Element Name\tParam Type\tParam Name\tSerialization Type\tMin Value\tMax Value\tDefault "
                             "Value\tOriginal Value\tNew Value\tChange?\tEqual Default?\tSeed Value\tMatch Seed?";

/// The first cell of every row below the two header lines, joined with the third: "Voice.Level".
std::vector<std::string> listedParams()
{
    std::vector<std::string> names;
    const std::vector<std::string> lines = ClipboardLines();
    // Starts at 2 to pass over the filter line and the column line.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::size_t first = lines[i].find('\t');
        const std::size_t second = lines[i].find('\t', first + 1);
        const std::size_t third = lines[i].find('\t', second + 1);
        // In "Aux\tFloat\tSend\tparam" the tabs are at 3, 9 and 14, so the name starts at 10 and
        // is 14 - 9 - 1 = 4 characters long, giving "Aux.Send".
        names.push_back(lines[i].substr(0, first) + "." + lines[i].substr(second + 1, third - second - 1));
    }
    return names;
}

} // namespace

TEST(ConsoleParams, ScrambleWithASeedDrawsTheSeedsSequence)
{
    // Draws for seed 7 from state = state * 214013 + 2531011, k = (state >> 16) & 0x7FFF, r = k / 32767, in the
    // set's order (Aux.Send, then Voice's Enabled, Fixed, Level, Mode), worked out in single precision apart from
    // this code: Send 0.001862, Enabled true, Fixed 2, Level -5.702994, Mode round(4 r) = 2.
    Console console;
    console.manager.execute("scramble 7");
    // The first state is 7 * 214013 + 2531011 = 4029102, its upper part gives k = 61, and 61 /
    // 32767 = 0.0018616.
    EXPECT_NEAR(console.uiFloat("Aux", "Send"), 0.0018616f, 1e-7f);
    // Level takes the fourth draw, k = 7040: -10 + 20 * 7040 / 32767 = -5.702994. Fixed uses up
    // the third draw although it can only be 2; skipping it would shift Level and Mode.
    EXPECT_NEAR(console.uiFloat("Voice", "Level"), -5.702994f, 1e-5f);
    EXPECT_EQ(console.set.GetElement("Voice")->GetEnumParamByName(DSP::kUIThread, "Mode"), 2u);
    EXPECT_TRUE(console.set.GetElement("Voice")->GetBoolParamByName(DSP::kUIThread, "Enabled"));
    EXPECT_EQ(console.uiFloat("Voice", "Trim"), 0.5f) << "configuration parameters are not in the session filter";
    EXPECT_EQ(console.uiFloat("Voice", "Hidden"), 0.0f) << "internal parameters are never touched";
    EXPECT_EQ(console.delegate.paramsChanged, 1);

    const std::vector<std::string> lines = ClipboardLines();
    // Two header lines and one row for each of the five session parameters. The rows start at
    // index 2, so Voice.Fixed, the third parameter, is at index 4.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Param snapshot\tFilter = session\tRandom seed = 7");
    EXPECT_EQ(lines[1], kColumns);
    EXPECT_EQ(lines[2], "Aux\tFloat\tSend\tparam\t0.000000\t1.000000\t0.250000\t0.250000\t0.001862\t1\t0\t0.001862\t1");
    // Minimum, maximum, default, original, new and seed value are all 2, so the row reads as not
    // changed, equal to the default and matching the seed.
    EXPECT_EQ(lines[4], "Voice\tEnum\tFixed\tparam\t2\t2\t2\t2\t2\t0\t1\t2\t1");

    EXPECT_TRUE(console.messages().empty()) << "the summary waits for the run loop";
    ConsoleTest::TurnRunLoop();
    ASSERT_EQ(console.messages().size(), 1u);
    EXPECT_EQ(console.messages()[0].title, "Param Scramble");
    EXPECT_EQ(console.messages()[0].text, "Scrambled params successfully. Paste into Excel for details.");
}

TEST(ConsoleParams, ComparingWithTheSeedOfAScrambleMatchesEveryParameter)
{
    Console console;
    console.manager.execute("scramble all 99");
    ConsoleTest::TurnRunLoop();
    console.manager.execute("comptoseed all 99");
    ConsoleTest::TurnRunLoop();
    ASSERT_EQ(console.messages().size(), 2u);
    EXPECT_EQ(console.messages()[1].title, "Param Comp To Seed");
    // "all" adds Trim to the five session parameters, which makes six; Hidden is not counted. The
    // one that always matches is Fixed, with its range from 2 to 2.
    EXPECT_EQ(console.messages()[1].text,
        "6 of 6 params match random values for the given seed (1 have a range that only allows a single value, "
        "so they'll always match). Paste into Excel for details.");
    EXPECT_EQ(console.delegate.paramsChanged, 1) << "comparing writes nothing";

    // Another seed against the same values. Send is the first parameter in the set's order, so it
    // is the one named as the first mismatch.
    console.manager.execute("comptoseed all 100");
    ConsoleTest::TurnRunLoop();
    ASSERT_EQ(console.messages().size(), 3u);
    EXPECT_NE(console.messages()[2].text.find("First mismatch: Element Aux float param Send value "), std::string::npos)
        << console.messages()[2].text;
}

TEST(ConsoleParams, DefaultRestoresAndComparingToDefaultsCountsMismatches)
{
    Console console;
    console.manager.execute("scramble 7");
    ConsoleTest::TurnRunLoop();
    console.manager.execute("comptodefault");
    ConsoleTest::TurnRunLoop();
    // Send, Level and Mode moved off their defaults; Enabled and Fixed drew theirs.
    EXPECT_EQ(console.messages()[1].text,
        "2 of 5 params match their default values (1 have a range that only allow the default value). First "
        "mismatch: Element Aux float param Send value 0.001862 default 0.250000.  Paste into Excel for details.");

    console.manager.execute("default");
    ConsoleTest::TurnRunLoop();
    EXPECT_EQ(console.messages()[2].title, "Param Set Defaults");
    EXPECT_EQ(console.uiFloat("Aux", "Send"), 0.25f);
    EXPECT_EQ(console.uiFloat("Voice", "Level"), 0.0f);
    console.manager.execute("comptodefault");
    ConsoleTest::TurnRunLoop();
    // Fixed is counted among the five matches and also named as the one that could not differ,
    // here as in the comparison before the reset.
    EXPECT_EQ(console.messages()[3].text,
        "5 of 5 params match their default values (1 have a range that only allow the default value). Paste "
        "into Excel for details.");
}

TEST(ConsoleParams, FiltersChooseOrdinaryOrConfigurationParametersAndNeverInternalOnes)
{
    struct Case {
        const char* line;
        std::vector<std::string> listed;
    };
    // No filter word means session. When "config" follows "all", only the configuration parameter
    // is listed, so the two words do not add up.
    const Case cases[] = {
        {"snapshot", {"Aux.Send", "Voice.Enabled", "Voice.Fixed", "Voice.Level", "Voice.Mode"}},
        {"snapshot session", {"Aux.Send", "Voice.Enabled", "Voice.Fixed", "Voice.Level", "Voice.Mode"}},
        {"snapshot config", {"Voice.Trim"}},
        {"snapshot all config", {"Voice.Trim"}},
        {"snapshot all", {"Aux.Send", "Voice.Enabled", "Voice.Fixed", "Voice.Level", "Voice.Mode", "Voice.Trim"}},
    };
    for (const Case& c : cases) {
        Console console;
        console.manager.execute(c.line);
        EXPECT_EQ(listedParams(), c.listed) << c.line;
    }
}

TEST(ConsoleParams, BadOptionsShowAnErrorAndChangeNothing)
{
    struct Case {
        const char* line;
        const char* error; // empty: nothing at all is shown
    };
    // A seed fixes the whole sequence, so repeating with it is refused, and comparing to a seed
    // needs one. Zero repetitions is no error: nothing runs, so there is neither a message nor a
    // copy.
    const Case cases[] = {
        {"comptoseed", "When comparing to a seed, a random seed must be given."},
        {"comptoseed all nondefault", "When comparing to a seed, a random seed must be given."},
        {"scramble 2x 5", "When scrambling params with more than one repetition, don't provide a seed."},
        {"scramble 0x", ""},
    };
    for (const Case& c : cases) {
        Console console;
        // Marks the clipboard, which may still hold a table from an earlier console, so that an
        // unwanted copy shows up.
        Util::Clipboard::SetData({}, {}, "untouched");
        console.manager.execute(c.line);
        ConsoleTest::TurnRunLoop();
        EXPECT_EQ(console.uiFloat("Aux", "Send"), 0.25f) << c.line;
        EXPECT_EQ(Util::Clipboard::GetText(), "untouched") << c.line;
        if (*c.error == '\0') {
            EXPECT_TRUE(console.messages().empty()) << c.line;
            continue;
        }
        ASSERT_EQ(console.messages().size(), 1u) << c.line;
        EXPECT_EQ(console.messages()[0].title, "Error");
        // Finding the text at position 0 means that the message starts with it; more may follow.
        EXPECT_EQ(console.messages()[0].text.rfind(c.error, 0), 0u) << console.messages()[0].text;
    }
}

TEST(ConsoleParams, RepetitionsAndNonDefaultShowInTheSummary)
{
    Console console;
    console.manager.execute("scramble nondefault 3X");
    ConsoleTest::TurnRunLoop();
    ASSERT_EQ(console.messages().size(), 1u);
    EXPECT_EQ(console.messages()[0].text,
        "Scrambled params to non-default values 3 times successfully. Paste into Excel for details.");
    // One notification for each repetition, not one for the whole command. The capital X in "3X"
    // is accepted as well.
    EXPECT_EQ(console.delegate.paramsChanged, 3);
    // Non-default moves every parameter with room off its default.
    EXPECT_NE(console.uiFloat("Aux", "Send"), 0.25f);
    // Enabled defaults to true, so false is its only non-default value whatever is drawn, and the
    // check needs no seed.
    EXPECT_FALSE(console.set.GetElement("Voice")->GetBoolParamByName(DSP::kUIThread, "Enabled"));
    EXPECT_NE(console.set.GetElement("Voice")->GetEnumParamByName(DSP::kUIThread, "Mode"), 0u);
}

TEST(ConsoleParams, DumpParamsCopiesTheOrdinaryParametersOrNothing)
{
    Console console;
    console.manager.execute("dumpparams");
    // Each row holds a combined label, the element and the parameter. Trim and Hidden are absent,
    // being neither of them ordinary parameters.
    EXPECT_EQ(Util::Clipboard::GetText(),
        "Aux: Send\tAux\tSend\nVoice: Enabled\tVoice\tEnabled\n"
        "Voice: Fixed\tVoice\tFixed\nVoice: Level\tVoice\tLevel\n"
        "Voice: Mode\tVoice\tMode\n");
    // Read without turning the run loop: this message is shown directly, unlike the summaries of
    // the other parameter commands.
    ASSERT_EQ(console.messages().size(), 1u);
    EXPECT_EQ(console.messages()[0].title, "Params Dumped!");

    // With no parameters to list, the command must neither clear the clipboard nor claim a dump.
    Console empty(false);
    Util::Clipboard::SetData({}, {}, "untouched");
    empty.manager.execute("dumpparams");
    EXPECT_EQ(Util::Clipboard::GetText(), "untouched");
    EXPECT_TRUE(empty.messages().empty());
}
